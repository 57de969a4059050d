#pragma once

#include "platform/base/Money.h"
#include "platform/db/DbfFile.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

// An SQL statement on a connection and, after Open, its result rows in memory in the order delivered.
//
//   db::Query q(connection);
//   q.SetSql("SELECT SUM(bbr) AS bbr FROM \"A001Y24U.DBF\" WHERE (knr = :Knr)");
//   q.SetParam("Knr", "1000");
//   q.Open();
//   double sum = q.AsFloat("BBR");
//
// Values: text as QString, numbers as qlonglong or double, columns of DBF date fields as QDate, of
// logical fields as bool; NULL as a null QVariant.
struct sqlite3_stmt;

namespace db {

class Connection;

// A value as the data sets' AsString gives it: numbers in the shortest form and dates in the short date
// format, both in the user's settings; logicals "True"/"False"; NULL empty.
QString ValueAsString(const QVariant& value);

// A column of a stepped statement's current row as Open reads it (`declType` upper case, from
// sqlite3_column_decltype: DATE columns as QDate, LOGICAL as bool).
QVariant ReadColumnValue(sqlite3_stmt* stmt, int column, const QString& declType);

class Query {
public:
    explicit Query(Connection& connection);
    Query(Connection& connection, const QString& sql);

    Connection& connection() const { return *connection_; }
    void SetSql(const QString& sql); // closes the query; parameters stay
    const QString& sql() const { return sql_; }

    // :name parameters; the name with or without its colon, any case. Dates bind as ISO text.
    void SetParam(const QString& name, const QVariant& value);
    QVariant Param(const QString& name) const;
    // All parameters: lower-case name without ':' -> value.
    const QHash<QString, QVariant>& Params() const { return params_; }
    void ClearParams() { params_.clear(); }

    // Runs a SELECT and reads all rows; the current row is the first. Throws AppException with the
    // message and the SQL.
    void Open();
    void Close();
    bool active() const { return active_; }
    // Runs INSERT, UPDATE, DELETE, CREATE TABLE, DROP TABLE; answers the rows changed.
    int ExecSQL();

    // The result.
    int FieldCount() const { return int(columns_.size()); }
    QString FieldName(int column) const { return columns_.at(size_t(column)).name; }
    QStringList FieldNames() const;
    int FieldIndex(const QString& name) const; // without regard to case; -1 when missing
    int RecordCount() const { return int(rows_.size()); }
    bool IsEmpty() const { return rows_.empty(); }
    QVariant Value(int row, int column) const { return rows_.at(size_t(row)).at(size_t(column)); }
    // The DBF field a column comes from unchanged, when it does (for SaveToTable and the grids).
    const std::optional<FieldDef>& SourceField(int column) const {
        return columns_.at(size_t(column)).source;
    }

    // Navigation over the rows. First sets Bof, Last sets Eof; Next on the last row sets Eof and stays.
    void First();
    void Last();
    void Next();
    void Prior();
    void MoveTo(int row);
    int RecNo() const { return row_; } // 0-based; -1 when empty
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }

    // The current row's values. FieldByName throws AppException when the column is missing.
    QVariant FieldByName(const QString& name) const;
    bool IsNull(const QString& name) const { return FieldByName(name).isNull(); }
    QString AsString(const QString& name) const { return ValueAsString(FieldByName(name)); }
    double AsFloat(const QString& name) const;   // 0 for NULL
    Money AsMoney(const QString& name) const;    // AsFloat to the nearest 1/10000 (Money::FromDouble)
    qint64 AsInteger(const QString& name) const; // 0 for NULL; rounds numbers, reads text like xBase
    bool AsBool(const QString& name) const;
    QDate AsDate(const QString& name) const; // invalid for NULL

    // Writes the result into a new DBF table at `path` (a file there is replaced, unless in use).
    // Columns taken unchanged from a table keep its field type and size; others get theirs from
    // the values. Relative paths are in the connection's folder.
    void SaveToTable(const QString& path) const;

private:
    struct Column {
        QString name;                   // as SQLite names it (the alias or the field name)
        std::optional<FieldDef> source; // the DBF field it comes from unchanged
        QString declType;               // declared type of that column, if any
    };
    void RequireActive() const;

    Connection* connection_;
    QString sql_;
    QHash<QString, QVariant> params_; // lower-case name without ':' -> value
    std::vector<Column> columns_;
    std::vector<std::vector<QVariant>> rows_;
    bool active_ = false;
    int row_ = -1;
    bool eof_ = true;
    bool bof_ = true;
};

} // namespace db
