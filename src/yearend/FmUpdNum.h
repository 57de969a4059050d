/*
 * Declares the modal dialog that renumbers one year's bookings; its controls are public members,
 * and the chosen kind of numbering is read and set by index.
 */
#pragma once

#include "yearend/Renumber.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class TFrBELEG;

// The dialog "Neue Belegnummer".
class TFmUpdNum : public QDialog {
    Q_OBJECT
public:
    TFmUpdNum(const TYearFiles& files, const QString& clientFolder, const QString& fullMandYear,
              QWidget* parent = nullptr);

    // The widgets are created with the dialog or one of its children as parent, so Qt deletes
    // them; these pointers do not own them.
    QLabel* PnFNr = nullptr;
    QSpinBox* edMinMon = nullptr;
    QSpinBox* edMaxMon = nullptr;
    TFrBELEG* FrBBA = nullptr;
    QGroupBox* RgArt = nullptr;
    QSpinBox* edNum = nullptr;
    QPushButton* BnOK = nullptr;
    QPushButton* BnCls = nullptr;
    QStatusBar* StatusBar = nullptr;
    QProgressBar* ProgressBar = nullptr;

    // The chosen kind of numbering (0 continuous, 1 daily, 2 monthly).
    int ItemIndex() const;
    // Checks the button with this id; other values change nothing.
    void SetItemIndex(int index);
    void BnOKClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // A copy, so the dialog does not depend on the caller's object.
    TYearFiles files_;
    QButtonGroup* kinds_ = nullptr;
};

// Shows the dialog modally for the selected year.
void ShowUpdNum(QWidget* parent, const TYearFiles& files, const QString& clientFolder,
                const QString& fullMandYear);
