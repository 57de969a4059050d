/*
 * Supplies report records either from a database query or from rows in memory. A query source has
 * two modes: without a cursor its calls pass to the query object, and with one Run has prepared
 * the statement itself and MoveTo steps it forward. In that second mode Open comes first, then
 * MoveTo for a record before Value reads it. Both modes share the conversion of amount columns to
 * Money in Value.
 */
#include "platform/report/ReportData.h"

#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlError.h"

#include <sqlite3.h>

#include <algorithm>

namespace rpt {

namespace {

// The statement without its closing ORDER BY, which changes no count: the count then needs no sort. Only a
// clause at the very end is taken off, with no parenthesis, quote or LIMIT after it.
QString WithoutOrder(const QString& sql) {
    const qsizetype at = sql.lastIndexOf(QStringLiteral("ORDER BY"), -1, Qt::CaseInsensitive);
    if (at <= 0)
        return sql;
    const QString tail = sql.mid(at);
    // Any of these after the clause keeps the statement whole. A parenthesis may mean the ORDER BY
    // sits in a subquery, where cutting would break the syntax, and without its LIMIT the count
    // would be too high. A needless match, such as a column name containing "limit", costs only
    // the sort.
    for (const char* stop : {")", "'", "\"", "LIMIT", "OFFSET", ";"})
        if (tail.contains(QString::fromLatin1(stop), Qt::CaseInsensitive))
            return sql;
    return sql.left(at);
}

} // namespace

// The running statement of a forward-only source with its two records.
struct QueryDataSource::Cursor {
    std::unique_ptr<db::Connection::Statement> statement;
    QStringList names;     // column names as SQLite gives them
    QStringList declTypes; // their declared types, upper case
    int count = 0;         // records of the statement
    // Stays -1 until the first MoveTo, which tells Open that a cursor is still unread and need not
    // run again.
    int row = -1;          // the record in `current`
    std::vector<QVariant> current;
    std::vector<QVariant> previous;
};

QueryDataSource::QueryDataSource(db::Query& query) : query_(&query) {}
// Defined here because the unique_ptr can delete a Cursor only where that type is complete.
QueryDataSource::~QueryDataSource() = default;

void QueryDataSource::Open() {
    moneyColumns_.clear();
    if (cursor_) {
        // A report laid out again reads its records again.
        if (cursor_->row >= 0)
            Run();
        return;
    }
    // A query that is already open is used as it stands, even with forwardOnly set: beforeOpen is
    // not called and no cursor is made.
    if (query_->active())
        return;
    if (beforeOpen)
        beforeOpen(*query_);
    if (forwardOnly)
        Run();
    else
        query_->Open();
}

void QueryDataSource::Run() {
    cursor_.reset();
    db::Connection& co = query_->connection();
    // The records pass once: the table is read in batches, not taken into memory whole.
    co.SetTableImages(false);
    auto cursor = std::make_unique<Cursor>();
    {
        const QString counting = QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(WithoutOrder(query_->sql()));
        std::unique_ptr<db::Connection::Statement> st = co.Prepare(counting);
        st->Bind(query_->Params());
        if (st->Step())
            cursor->count = sqlite3_column_int(st->handle(), 0);
    }
    cursor->statement = co.Prepare(query_->sql());
    cursor->statement->Bind(query_->Params());
    sqlite3_stmt* stmt = cursor->statement->handle();
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        cursor->names << QString::fromUtf8(sqlite3_column_name(stmt, i));
        // SQLite gives no declared type for an expression such as a sum, hence the null check.
        const char* decl = sqlite3_column_decltype(stmt, i);
        cursor->declTypes << (decl ? QString::fromUtf8(decl).toUpper() : QString());
    }
    // Stored only when complete, so a statement that throws above leaves no half-filled cursor
    // behind.
    cursor_ = std::move(cursor);
}

void QueryDataSource::Close() {
    moneyColumns_.clear();
    if (cursor_) {
        cursor_.reset();
        query_->connection().SetTableImages(true);
    }
    query_->Close();
}

int QueryDataSource::RecordCount() const {
    if (cursor_)
        return cursor_->count;
    return query_->active() ? query_->RecordCount() : 0;
}

int QueryDataSource::FieldIndex(const QString& field) const {
    if (cursor_) {
        for (int i = 0; i < cursor_->names.size(); ++i)
            if (cursor_->names[i].compare(field, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    return query_->active() ? query_->FieldIndex(field) : -1;
}

void QueryDataSource::MoveTo(int row) {
    Cursor* c = cursor_.get();
    if (!c)
        return;
    // Going back has no effect, and going ahead reads the records in between. With a count of 3,
    // reading row 2 releases the statement, so MoveTo(3) raises the error that record 4 is missing
    // and only 3 came.
    while (c->row < row) {
        if (!c->statement || !c->statement->Step())
            RaiseError(db::SqlErrorText(QStringLiteral("Datensatz %1 fehlt: die Abfrage liefert nur %2.")
                                            .arg(row + 1)
                                            .arg(c->row + 1),
                                        query_->sql()));
        // The current record becomes the previous one, and the older buffer is reused for the new
        // values. After the first step previous is still empty, which Value checks.
        std::swap(c->previous, c->current);
        c->current.resize(size_t(c->names.size()));
        for (int i = 0; i < c->names.size(); ++i)
            c->current[size_t(i)] = db::ReadColumnValue(c->statement->handle(), i, c->declTypes[i]);
        ++c->row;
        // After the last record the statement goes, and with it its sorter and open files.
        if (c->row + 1 >= c->count)
            c->statement.reset();
    }
}

bool QueryDataSource::IsMoneyColumn(int column) const {
    if (moneyFields.isEmpty() || column < 0)
        return false;
    // Built once and kept until Open or Close clears it, so moneyFields must be set before the
    // first value is read. Amounts at columns 2 and 5 give seven flags, the last one spare; if no
    // name is found, a single false remains and the search is not repeated.
    if (moneyColumns_.empty()) {
        int columns = 0;
        for (const QString& field : moneyFields)
            columns = std::max(columns, FieldIndex(field) + 1);
        moneyColumns_.assign(size_t(columns) + 1, false); // never empty once found
        for (const QString& field : moneyFields)
            if (const int at = FieldIndex(field); at >= 0)
                moneyColumns_[size_t(at)] = true;
    }
    return size_t(column) < moneyColumns_.size() && moneyColumns_[size_t(column)];
}

QVariant QueryDataSource::Value(int row, int column) const {
    QVariant value;
    if (const Cursor* c = cursor_.get()) {
        if (row == c->row)
            value = c->current.at(size_t(column));
        else if (row == c->row - 1 && !c->previous.empty())
            value = c->previous.at(size_t(column));
        else
            RaiseError(
                QStringLiteral("Datensatz %1 ist nicht mehr verfügbar: die Abfrage wird nur vorwärts gelesen")
                    .arg(row + 1));
    } else {
        value = query_->Value(row, column);
    }
    // NULL stays NULL instead of becoming a zero amount, and text that is no number passes
    // unchanged.
    if (value.isNull() || !IsMoneyColumn(column))
        return value;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return value;
    return Money::FromDouble(number).ToVariant();
}

void MemoryDataSource::AddRow(QVariantList values) {
    // Equal lengths guarantee that an index found by FieldIndex exists in each row.
    if (values.size() != fields_.size())
        RaiseError(
            QStringLiteral("Datenzeile mit %1 statt %2 Werten").arg(values.size()).arg(fields_.size()));
    rows_.push_back(std::move(values));
}

int MemoryDataSource::FieldIndex(const QString& field) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant MemoryDataSource::Value(int row, int column) const {
    return rows_.at(size_t(row)).at(column);
}

} // namespace rpt
