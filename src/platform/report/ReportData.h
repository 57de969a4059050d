#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace db {
class Query;
}

namespace rpt {

// The records a report section runs over. The engine opens the source when the report is prepared, as the
// designs leave opening their data set to the report.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual void Open() {}
    virtual void Close() {}
    virtual int RecordCount() const = 0;
    // Column of a field name without regard to case; -1 when missing.
    virtual int FieldIndex(const QString& field) const = 0;
    virtual QVariant Value(int row, int column) const = 0;
    // The engine asks for the records in order and tells the source before it reads a record; a source
    // that reads its records one after another fetches it here.
    virtual void MoveTo(int row) { (void)row; }
};

// Over a query of the database layer. The query stays the form's: it sets the SQL and the named parameters
// (at once or in beforeOpen); Open runs it unless it is open already.
//
// With `forwardOnly` the source runs the query's statement itself and holds only the record the report is
// at and the one before (a group footer's); the query object stays closed. The count comes from a count of
// the same statement first. A long report over many records then needs memory for two records.
class QueryDataSource : public DataSource {
public:
    explicit QueryDataSource(db::Query& query);
    ~QueryDataSource() override;
    std::function<void(db::Query& query)> beforeOpen;
    bool forwardOnly = false;
    // The columns that hold amounts: their numbers come as Money, each to the nearest 1/10000 (exact for
    // the four decimals of a DBF amount), so the report formats and adds them without a double.
    QStringList moneyFields;

    void Open() override;
    void Close() override;
    int RecordCount() const override;
    int FieldIndex(const QString& field) const override;
    QVariant Value(int row, int column) const override;
    void MoveTo(int row) override;
    db::Query& query() const { return *query_; }

private:
    struct Cursor;
    void Run();
    bool IsMoneyColumn(int column) const;
    db::Query* query_;
    std::unique_ptr<Cursor> cursor_;         // forward only, while open
    mutable std::vector<bool> moneyColumns_; // by column, found on the first value after opening
};

// Rows held in memory, for reports built from computed values.
class MemoryDataSource : public DataSource {
public:
    explicit MemoryDataSource(QStringList fields) : fields_(std::move(fields)) {}
    void AddRow(QVariantList values);
    void Clear() { rows_.clear(); }

    int RecordCount() const override { return int(rows_.size()); }
    int FieldIndex(const QString& field) const override;
    QVariant Value(int row, int column) const override;

private:
    QStringList fields_;
    std::vector<QVariantList> rows_;
};

} // namespace rpt
