#pragma once

#include "platform/db/DbfField.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Compound index files (.CDX, the compact layout of the xBase tools) beside a table: a 1024-byte header
// whose root leaf lists the tags, and per tag a 1024-byte header and 512-byte nodes. Leaves store their keys
// compressed (a bit-packed record number, count of bytes shared with the key before and count of trailing
// blanks per entry, the remaining key bytes packed from the end of the node); interior nodes store each
// child's highest key with its record number and the child's file offset. Every tag we write has one
// column of the table as its expression, not unique, ascending, without condition; equal keys are in
// record order. A file written by another tool may hold other tags too: they are read, not used.
//
// This module only reads and writes the file. Locking, the table's index flag and the decision to rebuild
// are the table's (DbfFile): every change of the index happens under the table's exclusive change lock,
// every read of it under the shared one.
namespace db::cdx {

// What the index needs of its table. Records are read raw: the caller holds the lock it needs.
struct TableView {
    QString path;                                  // the table, for messages
    const std::vector<FieldDef>* fields = nullptr; // its columns
    int recordLength = 0;                          // bytes of one record
    uint32_t count = 0;                            // records the index must hold
    uint32_t signature = 0;                        // header length << 16 | record length
    std::function<uint32_t(uint32_t first, uint32_t n, QByteArray& buffer)> read; // raw records
};

// The index tags a table should have, by its bare file name (empty: none); set by the application.
using TagResolver = std::function<QStringList(const QString& bareFileName)>;
void SetTagResolver(TagResolver resolver);
// The resolver's tags of the table that name one of its columns.
QStringList TagsFor(const QString& tablePath, const std::vector<FieldDef>& fields);
// Whether the resolver names any tag for the table.
bool WantsIndex(const QString& tablePath);

// The index file of a table: the existing one in any spelling, else the table's name with ".CDX".
QString PathFor(const QString& tablePath);
// The same name as the program writes it, without a look at the disk for another spelling.
QString PathBeside(const QString& tablePath);

// A file that cannot be trusted; `why` says in German what is wrong with it.
struct Invalid {
    QString why;
};

// The key a tag stores for a column: the field's bytes for text (blanks kept), an 8-byte value ordered
// bytewise for numbers and dates (the Julian day; blank is 0).
int KeyLength(const FieldDef& field);
QByteArray KeyOf(const FieldDef& field, const char* record);
// The key of a value as the program holds it (QString, number, QDate), for lookups.
QByteArray KeyOfValue(const FieldDef& field, const QVariant& value);

// Writes the index of `tags` (column names) for the table anew: built complete under a private name in the
// same folder, then renamed over `path` (the caller syncs the folder). Throws AppException on write errors.
void Build(const QString& path, const TableView& table, const QStringList& tags);

// A tag as the file describes it.
struct TagInfo {
    QString name;       // upper case
    QString expression; // the key expression as stored
    QString condition;  // the FOR condition; empty: none
    int keyLength = 0;
    char keyType = 0; // of a key that is one column: 'C' (text, logical), 'N' (number), 'D' (date); else 0
    bool descending = false;
    bool unique = false;
    QString unusable; // why the program neither reads nor keeps the tag; empty: it does
};

class Index {
public:
    // Opens and checks the file against the table: its layout, its tags and its stamp of the table's record
    // count and layout. A file without our stamp (written by another tool) is compared entry by entry with
    // the table, and stamped when `stampForeign` (a writable index under the exclusive change lock). Tags
    // the program cannot read or keep (a key that is not one column, a FOR condition, descending or unique)
    // are read node by node and marked unusable; a file that has them is not changed (Insert and Change
    // throw Invalid, so it is rebuilt). Throws Invalid when anything does not add up. With `readWhole` the
    // file is read in one go and the header, tags and Holds take their pages from that read.
    Index(const QString& path, const TableView& table, bool writable, bool stampForeign = true,
          bool readWhole = false);
    ~Index();
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;

    // Whether the file is still the one opened, as this object left it, on the state of a table of `count`
    // records: then nothing needs checking again. Under the table's change lock, so no other process changes
    // the file meanwhile; each change raises a count in the file's stamp, which tells another process's
    // open index that its nodes may be out of date.
    bool Current(uint32_t count);

    // Every tag of the file in the order of its directory, usable or not; a tag's number below is its place
    // here.
    QStringList tags() const;
    std::vector<TagInfo> Describe() const;
    // The tag of that name the program reads: one of the column of that name, ascending, without
    // condition. -1 when there is none; `why` then says in German what is missing.
    int TagOf(const QString& name, QString* why = nullptr) const;

    // Keeps the index current for a new record / a changed one (all tags whose key changed), then stamps
    // the table's new record count. Throws Invalid when the file turns out damaged on the way or has a tag
    // it cannot keep.
    void Insert(const char* record, uint32_t recno, uint32_t newCount);
    void Change(const char* oldRecord, const char* newRecord, uint32_t recno);
    // Called before a changed record is written to the table: when the change moves a key of any tag,
    // marks the file out of date until Change has moved the keys, so that a writer killed between the
    // record and its keys leaves a file known to be stale. Answers whether it marked. Throws like Change.
    bool BeginChange(const char* oldRecord, const char* newRecord);

    // Whether the file is what Build would write of `tags` in its entries: exactly those tags, each usable
    // and holding exactly the table's keys in key order, equal keys in record order. Reads the index and
    // the table, writes nothing. Throws Invalid when the file turns out damaged on the way. `records`: the
    // table's records when the caller has them all in memory, taken instead of reading the table.
    bool Holds(const QStringList& tags, const char* records = nullptr);
    // The same of the file at `path` without opening it as an Index: one read of the file, its header, tags
    // and nodes checked as the constructor checks them (Invalid when anything does not add up), then its
    // leaves compared with the table's keys; the file is closed again. nullopt for a file without our stamp,
    // which only the constructor's comparison entry by entry may trust. `writable`: opened for writing, as
    // the constructor would open it.
    static std::optional<bool> FileHolds(const QString& path, const TableView& table, bool writable,
                                         const QStringList& tags, const char* records = nullptr);

    // Marks the file out of date (its stamp names no record count), so the next use rebuilds it: after a
    // change of the table the index could not follow.
    void Invalidate();

    // Record numbers of the tag's entries whose key equals `key`, in index order; entries beyond the
    // table's record count are left out. Stops once it has more than `limit`: a caller that reads a
    // frequent key another way need not decode all of its entries.
    std::vector<uint32_t> Equal(int tag, const QByteArray& key, size_t limit = SIZE_MAX);
    // Walks the entries from the highest key down until `fn` answers false.
    void Descending(int tag, const std::function<bool(const QByteArray& key, uint32_t recno)>& fn);
    // The record numbers of a tag in key order.
    std::vector<uint32_t> Order(int tag);
    // Every entry of a tag as stored: key and record number; those of a usable tag must ascend.
    std::vector<std::pair<QByteArray, uint32_t>> Entries(int tag);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace db::cdx
