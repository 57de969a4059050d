#pragma once

#include "platform/db/DbfFile.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// A connection to a data folder: an in-memory SQLite database that sees the folder's DBF files as tables.
//
// Statements name their tables by the quoted file names or paths the program uses ("A001Y24U.DBF",
// "001\A001Y24U.DBF", "/data/001/A001Y24U.DBF", or "EAFSTAXY" where the file is "EAFSTAXY.DBF"). Each is
// looked up in the folder without regard to case and attached on first use; the statement then runs with
// the xBase dialect mapped (SqlDialect.h). CREATE TABLE and DROP TABLE make and remove DBF files.
namespace db {

class DbfModule;

class Connection {
public:
    explicit Connection(const QString& folder);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& folder() const { return folder_; }
    // Points the connection at another folder; every attached table is let go.
    void SetFolder(const QString& folder);
    sqlite3* handle() const { return db_; }

    // A statement ready to run: its tables attached, their files open (shared) until it is gone.
    class Statement {
    public:
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        sqlite3_stmt* handle() const { return stmt_; }
        const QString& sql() const { return sql_; }       // as the caller wrote it
        const QString& mapped() const { return mapped_; } // as SQLite got it
        // Binds :name parameters (names without regard to case); a parameter without value is an error.
        void Bind(const QHash<QString, QVariant>& params);
        // One step: true while a row is there. Throws AppException naming the SQL.
        bool Step();
        // Throws AppException with the database's last message and the SQL.
        [[noreturn]] void Fail() const;

    private:
        friend class Connection;
        Statement(Connection& connection, QString sql);
        Connection& connection_;
        sqlite3_stmt* stmt_ = nullptr;
        QString sql_;
        QString mapped_;
    };

    // Prepares one statement (not CREATE TABLE / DROP TABLE: see Execute). Throws AppException naming
    // the SQL when a table cannot be found or SQLite refuses the text.
    std::unique_ptr<Statement> Prepare(const QString& sql);

    // Runs a statement that delivers no rows, CREATE TABLE and DROP TABLE included; answers the rows
    // changed.
    int Execute(const QString& sql, const QHash<QString, QVariant>& params = {});

    // The statement as SQLite gets it (tables attached and renamed, dialect mapped).
    QString Translate(const QString& sql);

    // The file a table name of a statement stands for, looked up without regard to case; empty when
    // there is none.
    QString ResolveTable(const QString& name) const;
    // Where a new table of that name goes: its folder looked up without regard to case, the file name
    // spelt as given.
    QString TargetPath(const QString& name) const;

    // Whether scans may read a whole large table into memory and keep it (on by default); off for a
    // statement that reads a large table once, front to back, in little memory.
    void SetTableImages(bool on);

    // The attached table of a file (its name in the database) and its fields; for Query::SaveToTable.
    const std::vector<FieldDef>* FieldsOf(const QString& vtabName) const;

private:
    struct Attached {
        QString vtab;                 // name in the database
        std::vector<FieldDef> fields; // as attached
    };
    QString Prepared(const QString& sql, bool forWriting);
    QString Attach(const QString& path, bool forWriting);
    void ExecRaw(const QString& sql);
    void Release();
    int CreateTable(const QString& sql);
    int DropTable(const QString& sql);

    QString folder_;                    // the data folder tables are looked up in
    sqlite3* db_ = nullptr;             // the in-memory database
    DbfModule* module_ = nullptr;       // the dbf module of db_ (owned by SQLite)
    QHash<QString, Attached> attached_; // file path -> attached table
    int nextTable_ = 1;                 // number of the next attached table's name
    int running_ = 0;                   // statements alive; files are let go when none is
};

} // namespace db
