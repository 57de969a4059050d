#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <vector>

namespace db {
class Table;
}

// The journal of the booking form over the year's bookings table: the booking columns plus the computed
// document reference "Beleg" (BBA + BZZ + BBN) and the account name "oKBE". Rows are read only when the
// grid asks for them, and a small cache keeps the rows last shown, so a year of 99 999 bookings scrolls
// as quickly as ten.
class TJournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TJournalModel(db::Table& table, QObject* parent = nullptr);

    // The account names looked up for "oKBE", by KNR as stored.
    void SetAccountNames(QHash<QString, QString> names);
    // The columns shown: field names, "Beleg" and "oKBE".
    const QStringList& Columns() const { return columns_; }
    // Answers the table's rows again (after a posting, a correction or a new filter).
    void Reload();

    // The stored value of a field in a row.
    QVariant FieldValue(int row, const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // How many table rows were read for display since the last Reload (for the tests of the lazy read).
    int RowsRead() const { return rowsRead_; }

private:
    const std::vector<QVariant>& Row(int row) const;

    db::Table& table_;
    QStringList columns_;
    QStringList heads_;
    QHash<QString, QString> names_;
    QHash<QString, int> fieldIndex_;
    mutable QHash<int, std::vector<QVariant>> cache_;
    mutable int rowsRead_ = 0;
};
