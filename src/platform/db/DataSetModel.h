#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <vector>

// A read-only Qt table model over a query's result or a table cursor, for the grids. Columns are the
// data set's fields (or those chosen with SetColumns), headed by their names unless a caption is set.
// The model reads the data set when asked; after the data set changed, call Refresh.
namespace db {

class Query;
class Table;

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(Query& query, QObject* parent = nullptr);
    explicit DataSetModel(Table& table, QObject* parent = nullptr);

    // The fields to show, in order (names without regard to case); empty: all.
    void SetColumns(const QStringList& fields);
    void SetHeader(int column, const QString& caption);
    // A number pattern for a column ("#,##0.00"); without one, numbers show as AsString gives them.
    void SetDisplayFormat(int column, const QString& pattern);
    QString FieldOf(int column) const;

    // Reads the data set again: a query runs again, a table lists its records again.
    void Refresh();
    // Answers the model again without touching the data set (after the caller re-ran or moved it).
    void Reset();

    // The row of the data set's current record; -1 when there is none.
    int CurrentRow() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList SourceFields() const;
    int SourceIndex(int column) const;
    QVariant Raw(int row, int column) const;

    Query* query_ = nullptr;                         // the data set: a query ...
    Table* table_ = nullptr;                         // ... or a table
    QStringList columns_;                            // chosen fields; empty: all
    QHash<int, QString> headers_;                    // captions set for columns
    QHash<int, QString> formats_;                    // number patterns set for columns
    mutable QHash<int, std::vector<QVariant>> rows_; // table rows read for display
};

} // namespace db
