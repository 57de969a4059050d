#pragma once

#include <QDialog>
#include <QList>
#include <QRect>
#include <QSize>
#include <memory>

class QTableView;
namespace db {
class Connection;
class DataSetModel;
class Query;
} // namespace db

// Least width and heading alignment of a pick-list column by its field; width 0 means the grid's default.
// A column is widened where its values or heading need more.
struct WahlColumn {
    int width = 0;
    Qt::Alignment heading = Qt::AlignLeft;
};
WahlColumn WahlColumnOf(const QString& field);

// Where the pick list goes on the screen: below the edit (`edit` in screen coordinates), above it when
// it would reach below the screen height less 28, aligned to the right screen edge when it would reach
// beyond it; never at a negative position.
QRect WahlGeometry(const QRect& edit, const QSize& list, const QSize& screen);

// The keys of a dropped-down list, shared by every pick list: Enter chooses, Escape cancels, Home and
// End go to the first and last row. True when `key` was one of them.
bool WahlListKey(QDialog& list, QTableView& grid, int key);
// A click outside closes a dropped-down list: that is a cancel.
void WahlListEvent(QDialog& list, const QEvent& e);
// Drops the list down with the keyboard in its grid, so that the arrow and page keys move the chosen row,
// and waits until it is closed (without blocking the caller's window); true when a row was chosen.
bool WahlListRun(QDialog& list, QTableView& grid);

// The generic pick list: drops down below an edit like the list of a combo box, shows some fields of a
// table and gives back one field of the chosen row. A click, a double click and Enter choose, Escape and
// a click outside cancel.
class TFmWahl : public QDialog {
    Q_OBJECT
public:
    // Opens the list below `edit` on the rows of the table file `fileName` (folder and name). `fields` is a
    // comma-separated field list whose first field is the sort order; `condition` with or without
    // "WHERE" (empty: all rows); the text of `resultField` of the chosen row comes back in `value`.
    // A query with exactly one row answers at once without a window. False when nothing was chosen, the
    // file is missing or `edit` is no edit control.
    static bool ShowWahl(QWidget* edit, const QString& fileName, const QString& fields,
                         const QString& condition, const QString& resultField, QString& value);

    ~TFmWahl() override;

    QTableView* Gr() const { return gr_; }
    // The row chosen; -1 when there is none.
    int ChosenRow() const;

    static constexpr int kMaxVisibleRows = 8;
    static constexpr int kRowHeight = 18;
    static constexpr int kHeadingHeight = 18;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    TFmWahl(const QRect& editRect, const QString& folder);
    bool OpenQuery(const QString& sql);
    void Arrange();

    QRect editRect_;                        // the edit in screen coordinates
    std::unique_ptr<db::Connection> adsCo_; // on the table's folder
    std::unique_ptr<db::Query> qu_;         // the rows
    db::DataSetModel* model_ = nullptr;     // over the query
    QTableView* gr_ = nullptr;              // the grid
    QList<int> widths_;                     // column widths
};
