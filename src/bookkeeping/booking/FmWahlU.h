#pragma once

#include "bookkeeping/ledger/BuchRec.h"

#include <QDialog>
#include <QRect>
#include <QStringList>
#include <memory>

class QTableView;
namespace db {
class Connection;
class DataSetModel;
class Query;
} // namespace db

// The booking pick list: drops down below an edit, lists bookings of a bookings table that meet a
// condition with a few of their columns, and gives back the whole chosen booking. A click, a double click
// and Enter choose; Escape and a click elsewhere cancel.
class TFmWahlU : public QDialog {
    Q_OBJECT
public:
    // Opens the list below `control` over the bookings file `fileName` (folder and name). `fields` names
    // the columns shown beside CHRON, the first of them the sort order; `condition` with or without
    // "WHERE". A query with exactly one row answers it at once without a window. False when nothing was
    // chosen, the file is missing or `control` is no edit. `textField` is not used.
    static bool ShowWahlU(QWidget* control, const QString& fileName, const QString& fields, TBuchRec& buch,
                          const QString& textField, const QString& condition);

    ~TFmWahlU() override;

    QTableView* Gr() const { return gr_; }
    db::Query* Qu() const { return qu_.get(); }
    int ChosenRow() const;

    static constexpr int kMaxVisibleRows = 8;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    TFmWahlU(const QRect& control, const QString& folder);
    void Arrange();

    QRect control_;
    std::unique_ptr<db::Connection> adsCo_;
    std::unique_ptr<db::Query> qu_;
    db::DataSetModel* model_ = nullptr;
    QTableView* gr_ = nullptr;
    int minWidth_ = 0;
};
