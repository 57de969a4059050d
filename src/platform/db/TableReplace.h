#pragma once

#include "platform/db/DbfFile.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Putting a freshly built file in a table's place: the one way every rebuild, repair, rollover, restore and
// move replaces a whole table.
//
//   1. The table is opened exclusively; while another workstation has it open the replacement is refused
//      with the table's name and nothing is changed.
//   2. The builder writes the new rows into an empty file of the new fields under a private name in the
//      table's own folder (with the table's code-page mark) and answers how many rows it meant to write;
//      a file that holds another number is refused.
//   3. The new file is synced; when asked, the old one is kept beside it as ".OLD" (a hard link, a copy
//      where the file system has none), an older ".OLD" of that name going only once the new table is in.
//   4. The new file is renamed over the table's name and the folder synced; then its index file is built
//      and the index flag set, still under exclusive use.
//
// Until the rename the table stays exactly as it was: any failure on the way (the builder's refusal, a full
// disk, a count that does not add up) removes the private files and raises an AppException naming the
// table and the cause, of the cause's kind. A process killed at any moment leaves the old table or the
// complete new one under the name; its private files go with the next replacement of the table, or with
// the next opening of the client's years.
//
// Once the new file has the table's name, nothing undoes that: a folder that cannot be synced, or an old
// file that cannot take the name ".OLD", raises an AppException that says the table is replaced (and sets
// `placed`, so that the caller can say what its job changed).
namespace db {

struct ReplaceOptions {
    bool keepOld = true; // the old file stays beside the new one as ".OLD"
    // Told once the new file is under the table's name: a failure raised after it (the folder not synced)
    // leaves the new table in place.
    std::function<void()> replaced = {};
};

// Writes the rows of the new table into `built` (empty, of the new fields, open exclusively) from `old`
// (the table, open exclusively) and answers how many rows it meant to write.
using TableBuilder = std::function<uint32_t(DbfFile& old, DbfFile& built)>;

void ReplaceTable(const QString& path, const std::vector<FieldDef>& fields, const TableBuilder& build,
                  const ReplaceOptions& options = {});
// The same for a table the caller has open exclusively already (step 1 done): it is closed on the way,
// replaced or not.
void ReplaceTable(std::unique_ptr<DbfFile> old, const std::vector<FieldDef>& fields,
                  const TableBuilder& build, const ReplaceOptions& options = {});

// A builder's copy of a table: the live records of `from` appended to `to` (of the same fields), each value
// as stored. Answers the records copied.
uint32_t CopyLiveRows(DbfFile& from, DbfFile& to);

// The name of a table's old copy: the table's name with the extension ".OLD", in its folder.
QString OldCopyPath(const QString& tablePath);

} // namespace db
