#pragma once

#include "platform/db/DbfFile.h"

#include <QString>
#include <optional>
#include <vector>

// The CREATE TABLE and DROP TABLE texts the program writes for its DBF files. They never reach SQLite: the
// connection makes or removes the file itself.
namespace db {

struct SqlCreateTable {
    QString table;                // the name as written, quotes undone ("A001Y24U.DBF", a path, ...)
    std::vector<FieldDef> fields; // in the order written; names upper case
};

// Answers nothing when `sql` is not a CREATE TABLE statement. Understands
//   CREATE TABLE "file" (name char(n), name numeric(w[,d]), name date, name logical, ...)
// with keywords in any case and any blanks ("char( 2)"); also character/varchar, decimal, float(w,d),
// integer (numeric(11,0)) and boolean. Throws AppException naming the statement when it is malformed.
std::optional<SqlCreateTable> ParseCreateTable(const QString& sql);

// The table of "DROP TABLE [IF EXISTS] "file"", with whether IF EXISTS was given; nothing for other
// statements.
struct SqlDropTable {
    QString table;
    bool ifExists = false;
};
std::optional<SqlDropTable> ParseDropTable(const QString& sql);

} // namespace db
