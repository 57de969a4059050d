#pragma once

#include "core/model/RestoreJournal.h"
#include "platform/base/FileStore.h"
#include "platform/db/DbfFile.h"
#include "platform/ui/MessageService.h"
#include "yearend/SafeList.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// What the backup and the restore of a client's files share: the listing of a set of files, the held
// tables of the set and the checked copy of one file.

struct TListedFile {
    QString name; // as spelt on disk
    qint64 size = 0;
    QDateTime time; // modification time
};

// The files of `folder` whose names match `mask` and whose upper-cased names do not contain `exclude`
// (when given), hidden and read-only ones included, by name. A table of the set brings its index file
// (".CDX") along; a set of all of a client's year tables brings the client's settings file ("DAT001.INI").
std::vector<TListedFile> ListSetFiles(const QString& folder, const QString& mask,
                                      const QString& exclude = {});

// The year coded in a client-year or depreciation-year mask or name ("A001Y05?.DBF" gives 2005); 0 for a
// mask of all years or any other name.
int YearOfMask(const QString& mask);

// Whether `target` is the folder `source` or lies inside it (both folders, compared as absolute paths).
bool IsSameOrInside(const QString& target, const QString& source);
// Whether the folder lies on a file system mounted read-only (an optical disc, say).
bool IsOnReadOnlyMedium(const QString& folder);
// The folder the backup falls back to: "ZARN_SAFE" in the program's drive folder, with a trailing slash.
QString SafeFallbackFolder();
// The removable-media folder the diskette commands use, with a trailing slash; empty when none is set.
QString DisketteFolder();
// Whether two modification times are the same for a copy (FAT media keep them to 2 seconds).
bool SameFileTime(const QDateTime& a, const QDateTime& b);

// The tables of a set held against change while they are copied: every client-year table is opened
// shared (a table another workstation holds exclusively refuses the whole set with its name, before
// anything is copied), and every year's bookings table is held under its writers' lock, a year a killed
// writer left marked being repaired first. The client master table is held shared as well. A year a
// restore left half put back is completed first.
class TSetHold {
public:
    TSetHold(const QString& folder, const std::vector<TListedFile>& files, int waitMs = db::kWritersWaitMs);
    ~TSetHold();
    TSetHold(const TSetHold&) = delete;
    TSetHold& operator=(const TSetHold&) = delete;

private:
    std::vector<std::unique_ptr<db::DbfFile>> tables_;
    std::vector<std::unique_ptr<db::WritersLock>> locks_;
};

// For tests: told each step of a copy as it is done; what it throws stops the work there.
using TCopyStepHook = std::function<void(store::CopyStep step)>;

// Copies `source` to `target` without ever leaving a cut target: the copy is written under a private name
// beside the target, synced, compared with the source byte by byte and given the source's modification
// time, then renamed over the target and the folder synced. A failure removes the private file, leaves an
// existing target as it was and raises an AppException naming the source.
void CopyFileChecked(const QString& source, const QString& target, const TCopyStepHook& step = {});

// The steps of a backup's replacement of the files in its folder, in their order.
enum class TBackupStep {
    Listed, // the list naming the replacement written
    Kept,   // a file there kept aside
    Renamed // a new file renamed into place
};

// For tests: what a backup tells of its steps.
struct TBackupSteps {
    TCopyStepHook copy; // each step of each file's copy
    // each step of the replacement, with the index of its move (-1 for the list); what it throws stops there
    std::function<void(TBackupStep step, int index)> moved;
};

// Puts copies of the files `names` of `source` into `target` as one backup (the folder's list:
// yearend/SafeList.h). Each is copied and checked under a private name beside its target; only when every
// copy is complete does the list name the replacement and do they take the places of the files there, the
// earlier files kept aside until all are in place, each year of a client (with its index files) one unit
// that the new backup replaces whole. A failure (a full medium, say) stops there, puts every earlier file
// back and raises naming the file; a backup killed or failing beyond that leaves each year in the list as
// under way, which the next backup or restore ends (SettleBackups): the folder keeps every year whole from
// the earlier backup or the new one. First a replacement an earlier backup left under way is ended, and
// the private files of backups that run no more go. `progress` is told the index of each file before it
// is copied.
void BackupFiles(const QString& source, const QString& target, const QStringList& names,
                 const std::function<void(int index)>& progress = {}, const TBackupSteps& steps = {});

// Whether `target` holds the same bytes as `source`.
bool SameContent(const QString& source, const QString& target);

// Puts the files `names` of `source` into `target`, each year of a client as one unit, all or nothing
// (core/model/RestoreJournal.h): every existing table of the year is held exclusively (another
// workstation holding one refuses the year with the table's name), every file is staged beside its target
// and checked, made writable for its owner and detached from its index, keeping the code-page mark of the
// table it replaces; only then is the unit's journal written and each new file renamed into place, the
// replaced table kept as ".OLD". Where `source` keeps a backup's list (BackupFiles), a replacement a backup
// left under way is ended first, and a year whose files are not one backup's whole set by that list is
// refused, naming the year; a year the list does not name (a backup made before backups kept one) is taken
// as it is. A year refused before its journal stays as
// it was; one that fails or is killed after it is completed at its next opening. Answers the names put in
// place; `errors` gets the message of each year refused.
// For tests: what a restore tells of its steps.
struct TRestoreSteps {
    TCopyStepHook copy;       // each step of each file's copy
    TJournalStepHook journal; // each step of each year's journal
};
QStringList RestoreFiles(const QString& source, const QString& target, const QStringList& names,
                         QStringList* errors = nullptr, const TRestoreSteps& steps = {});

// Raises, naming the file, when the table at `path` is not one of the kind its name gives: a header and
// record length the table layer accepts, the key fields of its letter, and for booking types and bookings
// no field the current layout has no place for.
void CheckRestoreTable(const QString& path);

// Asks (Yes / No / Yes to all) whether the file there already is replaced by the source.
ui::Button AskOverwrite(const QString& target, const QString& source);

// Recomputes every sum and balance of the client's years in `clientFolder` from their bookings, each
// under the writers' lock of its bookings table.
void RecomputeYears(const QString& clientFolder, const QString& fnr, const QList<int>& years);

// The reorganisation of the years a restore put back, each of the years whose four tables are there (the
// others recomputed as above). The ".OLD" the restore left of each table it replaced stays: the
// reorganisation makes none of its own over it.
void ReorganiseRestoredYears(const QString& clientFolder, const QString& fnr, const QList<int>& years);

// Syncs a folder's entries to the disk.
void SyncFolder(const QString& folder);
