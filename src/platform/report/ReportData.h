#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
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
};

// Over a query of the database layer. The query stays the form's: it sets the SQL and the named parameters
// (at once or in beforeOpen); Open runs it unless it is open already.
class QueryDataSource : public DataSource {
public:
    explicit QueryDataSource(db::Query& query) : query_(&query) {}
    std::function<void(db::Query& query)> beforeOpen;

    void Open() override;
    void Close() override;
    int RecordCount() const override;
    int FieldIndex(const QString& field) const override;
    QVariant Value(int row, int column) const override;
    db::Query& query() const { return *query_; }

private:
    db::Query* query_;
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
