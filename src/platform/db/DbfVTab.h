#pragma once

#include "platform/db/DbfFile.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct sqlite3;

// The SQLite virtual-table module "dbf": one DBF file as a table.
//
//   CREATE VIRTUAL TABLE temp."dbf_1" USING dbf('/data/001/A001Y24U.DBF')
//
// Columns are the file's fields: C as TEXT (trailing blanks trimmed, blank = ''), N as NUMERIC (integers
// when the field has no decimals), F as REAL, D as DATE holding ISO text 'YYYY-MM-DD', L as LOGICAL
// holding 1/0; a blank number, date or logical is NULL. The rowid is the record number; deleted records
// are invisible. INSERT appends, UPDATE rewrites the changed fields in place, DELETE sets the deletion
// flag. Equality and range conditions on the table's key columns are answered from the key order.
namespace db {

// The key column of a table by its bare file name ("A001Y24U.DBF" -> "KNR"); empty for none. Core code
// installs the program's rule; the default knows no keys. The answer may name several columns,
// separated by commas.
using IndexTagResolver = std::function<QString(const QString& bareFileName)>;
void SetIndexTagResolver(IndexTagResolver resolver);
QString IndexTagFor(const QString& bareFileName);

// What the module did, for tests and benchmarks: records looked at (deleted ones included), scans started,
// how many of them went by a key order, and how often a whole table was read into memory.
struct VTabCounters {
    std::atomic<uint64_t> rowsRead{0};
    std::atomic<uint64_t> scans{0};
    std::atomic<uint64_t> keyScans{0};
    std::atomic<uint64_t> tableReads{0};
    void Reset() {
        rowsRead = 0;
        scans = 0;
        keyScans = 0;
        tableReads = 0;
    }
};
VTabCounters& VTabStats();

struct DbfVTab;

// The module as registered on one database handle: it knows the tables attached there, and a
// connection hands it the open file of each for the statements it runs.
class DbfModule {
public:
    // Registers "dbf" on `db`; SQLite owns the answer and frees it when the handle closes.
    static DbfModule* Register(sqlite3* db);

    // The file a table should use from now on, instead of opening one itself; also used by the
    // table's creation when given before it.
    void Provide(const QString& table, std::shared_ptr<DbfFile> file);
    // Forgets every provided file and cached record (the statement is over).
    void ReleaseFiles();
    // Whether a scan may read a whole large table into memory and keep it for later statements (on by
    // default). A caller that reads a large table once, front to back, turns it off to keep memory small.
    void SetTableImages(bool on) { tableImages_ = on; }
    bool TableImages() const { return tableImages_; }
    // The fields the table was declared with; nullptr when no such table is attached.
    const std::vector<FieldDef>* Fields(const QString& table) const;

    // For the module's own functions.
    std::shared_ptr<DbfFile> TakeProvided(const QString& table);
    void Add(const QString& table, DbfVTab* vtab) { tables_.insert(table.toLower(), vtab); }
    void Remove(const QString& table, DbfVTab* vtab);

private:
    QHash<QString, DbfVTab*> tables_;                   // lower-case name -> attached table
    QHash<QString, std::shared_ptr<DbfFile>> provided_; // lower-case name -> file for a table yet to come
    bool tableImages_ = true;                           // large tables may be read whole
};

} // namespace db
