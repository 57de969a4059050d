#pragma once

#include "platform/base/SystemErrorText.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfField.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One DBF table file (dBASE/FoxPro layout), read and written in place.
//
// Values inside the program: QString (C, UTF-8 inside, on disk in the code page the table's mark names:
// 850 for the program's own tables; trailing blanks trimmed),
// double (N, F; a null QVariant when blank), QDate (D; null when blank), bool (L; null when blank).
// Record numbers are 1-based, as in every xBase tool.
namespace db {

enum class OpenMode {
    Shared,    // normal use: other processes may read and write too
    Exclusive, // maintenance (pack, reindex, replace, delete): fails at once while anyone else has it open
};

class DbfFile {
public:
    // Opens an existing table. Throws AppException naming the file when it is missing, damaged
    // (truncated, counts that lie, unknown field type) or, for Exclusive, in use elsewhere.
    // The path is looked up without regard to case. A read-only open cannot hold an exclusive lock (Linux
    // wants write access for it): Exclusive then holds a shared one and fails while anyone else has the file.
    static std::unique_ptr<DbfFile> Open(const QString& path, OpenMode mode = OpenMode::Shared,
                                         bool readOnly = false);

    // Writes a new empty table (version 0x03, code page 850 mark, index flag clear), which appears under its
    // name complete. Throws when the file exists already or a field definition is invalid.
    static void Create(const QString& path, const std::vector<FieldDef>& fields);

    // Puts a complete table, built under another name in the same folder, under `path` unless a file of that
    // name (in any spelling) is there already: of several workstations making one table at once exactly one
    // puts its file there, and nobody ever sees a table half made. `built` is gone afterwards either way.
    // Its bytes are synced before it has the name, the folder after; a failed sync raises (after the name
    // is given, with the table in place). Answers whether this call put its file there.
    static bool Publish(const QString& built, const QString& path);

    // Rewrites the table without its deleted records: exclusive use, new complete file in the same folder,
    // fsync, rename over the old name, fsync of the folder. Throws when exclusive use cannot be had.
    static void Pack(const QString& path);

    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    const QString& path() const;          // as spelt on disk
    const QString& canonicalPath() const; // symbolic links resolved: the key of caches
    bool readOnly() const;
    OpenMode mode() const;
    const std::vector<FieldDef>& fields() const;
    int FieldIndex(const QString& name) const; // case-insensitive; -1 when missing
    int recordLength() const;
    int headerLength() const;
    int signature() const; // field count + record length
    uint8_t versionByte() const;
    uint8_t tableFlags() const; // header byte 28
    void SetTableFlags(uint8_t flags);
    uint8_t codePageMark() const; // header byte 29
    // The code page of the table's text, as its mark names it (Open refuses a mark it cannot convert).
    CodePage codePage() const;
    QString DecodeText(const char* data, qsizetype size) const;
    QByteArray EncodeText(const QString& text) const;

    // The record count as the header says now (re-read from the file, so other writers are seen).
    uint32_t RecordCount();

    // Reads one record (deletion byte included). False when recno is out of range. Reads see the records up
    // to the count last read by RecordCount() (or grown by this object's appends), so one statement sees
    // one state of the table.
    bool ReadRecord(uint32_t recno, QByteArray& raw);
    // Reads `count` consecutive records into one buffer (count * recordLength bytes); answers how many were
    // read. The buffer's memory is reused from call to call.
    uint32_t ReadRecords(uint32_t first, uint32_t count, QByteArray& buffer);

    // Decoding of a record read above.
    static bool IsDeleted(const char* record) { return record[0] == '*'; }
    QVariant Value(const char* record, int field) const;
    // The same from the field's own bytes (its width of them, wherever a caller keeps them).
    QVariant FieldValue(const char* bytes, int field) const;
    // The field's bytes as stored, trailing blanks removed (exact decimal text of numeric fields); the
    // leading blanks of right-aligned types (N, F, D, L) go too, those of text stay.
    QByteArray RawValue(const char* record, int field) const;
    QByteArrayView RawView(const char* record, int field) const; // the same without a copy
    // The value of an N or F field without a QVariant; nullopt when blank or not a number.
    std::optional<double> Number(const char* record, int field) const;
    bool IsBlank(const char* record, int field) const;

    // Whether a field's bytes are exactly those Encode writes for the value read from them (numbers by their
    // exact decimal text): a copy of the record value by value gives the same bytes. False also for a number
    // that is not in the usual plain form, which the caller then copies to see.
    bool AsWritten(const char* record, int field) const;

    // Encodes a value for a field: numbers round to the field's decimals and throw AppException when they
    // do not fit the width; a text longer than the field is cut. A null QVariant gives a blank field.
    QByteArray Encode(int field, const QVariant& value) const;

    // Writing. Every change is written whole under a short write lock; appends write the record and the end
    // mark before the new record count.
    uint32_t Append(const std::vector<QVariant>& values); // by field index; missing trailing values are blank
    // Appends whole records as stored (recordLength() bytes each, deletion flag first) in one write under
    // one change lock, the index kept as Append keeps it: a rebuild's many rows. Answers the new count.
    uint32_t AppendRecords(const QByteArray& records);
    void Update(uint32_t recno, const std::vector<std::pair<int, QVariant>>& changes);
    // The same changes in many records under one change lock, records close together read and written as
    // one block, so a pass that marks thousands of rows costs about one read and write of those blocks.
    // Every record number is checked before anything is written; each record's changed bytes go in one
    // write, as Update writes them.
    void UpdateRecords(std::vector<uint32_t> recnos, const std::vector<std::pair<int, QVariant>>& changes);
    // Each record its own value of one field (`values[i]` into record `recnos[i]`, record numbers ascending
    // and without repeats), written as UpdateRecords writes: under one change lock, every value encoded and
    // every record number checked before anything is written.
    void UpdateFieldOfRecords(int field, const std::vector<uint32_t>& recnos,
                              const std::vector<QVariant>& values);
    void SetDeleted(uint32_t recno, bool deleted);
    // Removes whatever lies beyond the counted records and their end mark: the row of an append killed
    // before its record count, which the program never saw and nobody was told of, but which other xBase
    // readers (reading up to the end mark) would take for a record. For the repair after a killed writer.
    // Answers whether anything went.
    bool TrimToRecordCount();

    // The index file beside the table (.CDX, see CdxIndex.h): written anew from the table with the tags the
    // program names for it, the index flag (header byte 28) set; with no tags named, any index file goes
    // and the flag is cleared. Appends and updates keep it current under the same change lock; deleted
    // records keep their keys. An update that moves keys marks the file out of date before it writes its
    // record, so a writer killed on the way never leaves a file that looks current and is not.
    void RebuildIndex();
    // Whether the index file is as RebuildIndex would leave it: the index flag set and the file holding
    // exactly the tags the program names, each with exactly the table's keys (with no tags named: flag clear
    // and no index file). Only reads; false for a file that is missing, damaged or out of date. `records`:
    // every record of the table as a caller holding it exclusively has just read them (count x record length
    // bytes), so that the check need not read them again.
    bool IndexMatches(const QByteArray* records = nullptr);
    // Tells an exclusively open file that its holder renamed it to `path` (a new file put in a table's
    // place, TableReplace.h): messages, the index file and its tags follow the new name from now on.
    void Renamed(const QString& path);
    // The records whose value of the tag's column equals `key`, found through the index file, deleted ones
    // left out; `fn` answers false to stop. An index file that is missing, damaged or not on the table's
    // state is rebuilt first, with a message. False when the table has no such tag, or when the key holds
    // more than an eighth of the records and 4 096 of them (one pass over the table is faster then): the
    // caller reads the table instead.
    bool ForEachByTag(const QString& tag, const QVariant& key,
                      const std::function<bool(uint32_t recno, const char* record)>& fn);
    // Every record number of the table (deleted ones too) in the key order of the tag. False as above.
    bool TagOrder(const QString& tag, std::vector<uint32_t>& recnos);
    // The record numbers of the tag's entries whose key equals `key` (deleted records too), in record order;
    // only index pages are read, no record, so a caller that wants the last few records of a frequent key
    // reads just those. An index file is rebuilt first as above. False when the table has no such tag.
    bool TagEqual(const QString& tag, const QVariant& key, std::vector<uint32_t>& recnos);
    // The record of the highest key of the tag that is not deleted (empty when there is none). False as
    // above.
    bool LastByTag(const QString& tag, QByteArray& record);

    // Grows with every change made through any DbfFile of this process, and lets caches see changes by
    // other processes too (file identity, size and modification time).
    struct Stamp {
        uint64_t inode = 0, size = 0, mtimeNs = 0, localGeneration = 0;
        bool operator==(const Stamp&) const = default;
        // Unchanged for long enough that any later change, also by another program within the same tick
        // of the file clock, shows in the stamp: only then may a copy or key order of the file be kept.
        bool Settled() const;
    };
    Stamp CurrentStamp();

private:
    friend class WritersLock;
    static void IndexPublished(const QString& path);
    bool LockWriters(int timeoutMs);
    void UnlockWriters();
    // Writes records `recnos` (ascending, checked, without repeats) with `patch(k, record)` applied to the
    // k-th, each record's bytes [lo, hi) in one write.
    void WriteRecords(const std::vector<uint32_t>& recnos, int lo, int hi,
                      const std::function<void(size_t k, char* record)>& patch);

    DbfFile();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Where the notices of index files rebuilt on the way go ("Der Index '...' wurde neu aufgebaut (...)."):
// the storage shows nothing itself; the program hands them to its message service. Called once the
// change's locks are off, on the thread of the change. Without a handler they go to the log. Answers the
// handler it replaces.
using NoticeHandler = std::function<void(const QString& text)>;
NoticeHandler SetNoticeHandler(NoticeHandler handler);

// For tests: the moments of a change at which a writer killed there leaves the table in a state of its
// own. A hook, when set, is called at each with the table's path, under the change lock; it stands for the
// kill (raising SIGKILL, say). Null removes it.
enum class ChangeStep {
    AppendRowWritten, // the new record and the end mark are written, the record count not yet
    UpdateRowWritten, // the changed record is written, the keys of its index not yet moved
};
using ChangeStepHook = void (*)(ChangeStep step, const QString& path);
void SetChangeStepHook(ChangeStepHook hook);

// How long a change of the bookings waits for the writers' lock another workstation holds (a posting of
// its own to end) before it gives up.
inline constexpr int kWritersWaitMs = 10000;

// The writers' lock of a file for one scope: one writer at a time (across processes and workstations)
// between reading what it derives a new record from and appending that record. Readers and other changes
// are not held up. It waits up to `timeoutMs`; held() is false when another writer still holds the lock
// then. Throws on a read-only open. An exclusive open has the lock already.
class WritersLock {
public:
    WritersLock(DbfFile& file, int timeoutMs) : file_(file), held_(file.LockWriters(timeoutMs)) {}
    ~WritersLock() {
        if (held_)
            file_.UnlockWriters();
    }
    WritersLock(const WritersLock&) = delete;
    WritersLock& operator=(const WritersLock&) = delete;

    bool held() const { return held_; }

private:
    DbfFile& file_;
    bool held_;
};

} // namespace db
