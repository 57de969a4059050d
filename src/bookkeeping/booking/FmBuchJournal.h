#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <vector>

class TFilterResult;

namespace db {
class Table;
} // namespace db

// The journal's columns in their data order; a column's number is its index plus one.
enum JournalColumn : int {
    JcBDA,    // 1 "Datum"
    JcBMO,    // 2 "UM"
    JcBBD,    // 3 "Rech.Datum"
    JcBeleg,  // 4 "Beleg": BBA + BZZ + BBN
    JcKNR,    // 5 "KtoNr"
    JcBBR,    // 6 "brutto"
    JcBBR_H2, // 7 "Ausgaben"
    JcBBR_H1, // 8 "Einnahmen"
    JcBNE,    // 9 "netto"
    JcPROZ,   // 10 "USt-%"
    JcBSZ,    // 11 (no heading)
    JcBST,    // 12 "Steuer"
    JcBTE,    // 13 "Buchungstext"
    JcBTE_2,  // 14
    JcUID,    // 15
    JcBSA,    // 16 running balance of a booking type
    JcBART,   // 17
    JcBM1,    // 18
    JcBMM,    // 19
    kJournalColumns
};

// The field, heading and width (pixels at 96 per inch) of a column, and whether the journal starts with
// it shown.
struct JournalColumnDef {
    const char* field;
    const char* head;
    int width;
    bool shown;
};
const JournalColumnDef& JournalColumnAt(int column);

// The journal of the booking form: the year's bookings table, or the result of a journal filter, shown
// in the journal's columns. Rows are read only when the grid asks for them, and a small cache keeps the
// rows last shown, so a year of 99 999 bookings scrolls as quickly as ten.
class TJournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TJournalModel(db::Table& table, QObject* parent = nullptr);

    // The account names by KNR as stored (for the panel above the grid).
    void SetAccountNames(QHash<QString, QString> names);
    QString AccountName(int row) const;
    // The field names of the columns ("Beleg" for the document reference).
    const QStringList& Columns() const { return columns_; }
    // Answers the rows again (after a posting, a correction or a new filter).
    void Reload();
    // Shows a filter result instead of the table; nullptr shows the table again.
    void ShowFilter(const TFilterResult* result);
    bool ShowsFilter() const { return filter_ != nullptr; }
    // Rows higher than 27 pixels show the second text line below the first.
    void SetTwoLineText(bool on);
    // A heading other than the column's own (empty: its own again).
    void SetHeading(int column, const QString& text);

    // The stored value of a field in a row; null when the source lacks the field.
    QVariant FieldValue(int row, const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // How many rows were read for display since the last Reload (for the tests of the lazy read).
    int RowsRead() const { return rowsRead_; }

private:
    const std::vector<QVariant>& Row(int row) const;
    QString CellText(int row, int column) const;
    void IndexFields();

    db::Table& table_;
    const TFilterResult* filter_ = nullptr;
    QStringList columns_;
    QHash<int, QString> heads_; // headings set in place of the column's own
    QHash<QString, QString> names_;
    QHash<QString, int> fieldIndex_;
    bool twoLines_ = false;
    mutable QHash<int, std::vector<QVariant>> cache_;
    mutable int rowsRead_ = 0;
};
