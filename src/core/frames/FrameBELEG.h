#pragma once

#include "core/frames/FrameYEAR.h"

#include <QFrame>
#include <QString>
#include <memory>

class QLabel;
class TClrComboBox;

namespace db {
class Connection;
}

// Chooser of one booking type ("Belegkreis") of a client's year, or of all of them. It lists the booking
// types that have bookings with a split sum in the year. The owner sets the connect path, WithAll,
// BuchTable, BelegTable and DefBBA, then calls Fill.
class TFrBELEG : public QFrame {
    Q_OBJECT
public:
    explicit TFrBELEG(QWidget* parent = nullptr);
    ~TFrBELEG() override;

    bool WithAll = false;
    QString BuchTable;  // the year's bookings table ("U"), file name without folder
    QString BelegTable; // the year's booking-type table ("R"), file name without folder
    // What to select after a fill: a code; "*" the all item; "0" the first item; "1" the last; empty the
    // first.
    QString DefBBA;

    // The client folder of the chooser's own connection.
    void SetConnectPath(const QString& folder);
    QString ConnectPath() const;

    // Rebuilds the list (see the class comment). Raises "Datei '%s' nicht vorhanden" when the bookings
    // table is missing; query errors reach the caller after the combo is set up.
    void Fill();

    QString BelegArt() const;    // code of the chosen type; empty for all and for nothing chosen
    QString BelegSQL() const;    // "(bba = '%s')"
    QString NOTBelegSQL() const; // "(u.bba <> '%s')"
    QString BelegTxt() const;    // the type's name
    int GetItemCount() const;

    // The owner's change handler: called with the combo when the user chooses, and once with the frame
    // after a fill that gave at least one item; never during a fill.
    void SetOnChange(FrameChangeHandler handler) { onChange_ = std::move(handler); }

    QLabel* LbBBA = nullptr;
    TClrComboBox* cbxBBA = nullptr;

    // Its designed size, so that a layout gives the label and combo their room.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceCombo();

    std::unique_ptr<db::Connection> adsCo_;
    QString connectPath_;
    FrameChangeHandler onChange_;
    int selIndex_ = -1;
    bool filling_ = false;
};
