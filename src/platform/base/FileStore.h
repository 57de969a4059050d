#pragma once

#include "platform/base/PrivateOwner.h"
#include "platform/base/AppException.h"
#include "platform/base/SystemErrorText.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

// The one way a file that must survive a crash reaches the disk: a table is replaced through ReplaceTable
// (TableReplace.h); every other file is copied, written or published here. A file is always made complete
// under a private name beside its place, synced, renamed over its name, and the folder synced: a reader
// and a process killed at any moment see the old file or the complete new one, never a part. A sync that
// fails is an error (AppException with the file's or folder's name), never skipped.
//
// Private names carry their owner: the workstation and the process that made them (PrivateOwner.h), so
// two workstations never share one, and what a killed or failed process left is known as its own. Every
// way of writing here holds its folder while its private file lives (PrivateHold).
namespace store {

// Flushes a folder's entries (names made, renamed or removed) to the disk.
void SyncFolder(const QString& dir);

// What the functions below that put a file in its place raise when only the folder's sync after it failed:
// the new file is in its place and stays there; the message is the sync's.
class FolderNotSynced : public AppException {
public:
    using AppException::AppException;
};

// A caller's message for the failure `e` of putting the file `path` in its place, with the store's cause:
// `failed`, its own text for a file that was not written, or that the file was written where only the
// folder's sync failed.
QString PlacingFailure(const AppException& e, const QString& path, const QString& failed);

// Flushes a file's content to the disk. A failure names `shown` where given (the place a privately named
// file is made for), else `path`.
void SyncFile(const QString& path, const QString& shown = {});

// The steps of a checked copy, in their order.
enum class CopyStep {
    Written = 1,  // the private file written
    Compared = 2, // the private file compared with the source
    Published = 3 // renamed over the target
};

// Copies `from` to `to`: under a private name beside `to`, compared with `from`, given `from`'s time of
// change, synced, renamed over `to` and the folder synced. `step`, where given, is told each step as it is
// done. On any failure before the rename `to` stays as it was and the private file goes.
void CopyFileChecked(const QString& from, const QString& to,
                     const std::function<void(CopyStep step)>& step = {});

// Writes `bytes` as the whole new content of `path` and publishes it; the mode of a file it replaces is
// kept.
void WriteFileWhole(const QString& path, const QByteArray& bytes);

// Who may read a file written here.
enum class FileAccess {
    AsUsual,  // as the user's file mode mask allows; a file it replaces keeps its mode
    OwnerOnly // the user alone (0600), from the moment the private file is made
};

// The same for a content made piece by piece: `write` writes it into the file it is given (open for
// writing under a private name beside `path`). It answers false to give up: the private file goes, `path`
// stays as it was, and so does the call. A write the file refused raises as a failed sync does.
bool WriteFileThrough(const QString& path, const std::function<bool(QIODevice& file)>& write,
                      FileAccess access = FileAccess::AsUsual);

// Puts a file the caller has written completely under a private name in `path`'s folder in `path`'s
// place: synced, renamed, folder synced. On a failure before the rename `built` is removed.
void PublishFile(const QString& built, const QString& path);

// Keeps the file at `path` also under `keep` (a table's ".OLD"): a second name of the same file, or a checked
// copy where the file system has no hard links, made under a private name and renamed over `keep`, so an
// older file there goes only once this one is whole. The folder is synced.
void KeepAs(const QString& path, const QString& keep);

// A private name beside `path` for a file that `PublishFile` puts there; `what` tells its use ("export"):
// "$$<name>.<owner>.<what>~".
QString PrivateNameBeside(const QString& path, const QString& what);

// The name a message gives a file: a private name of the program's (a file in the making, a copy kept on
// the way, a table staged for a restore) as the file it stands for, the file the user knows; in native
// separators.
QString ShownPath(const QString& path);

// While it lives, messages name `live` for the file `built`: a table made under a temporary name of its
// own before it takes its place, which ShownPath cannot tell from its name.
class ShownAs {
public:
    ShownAs(const QString& built, const QString& live);
    ~ShownAs();
    ShownAs(const ShownAs&) = delete;
    ShownAs& operator=(const ShownAs&) = delete;

private:
    QString built_;
};

// For tests: false makes every hard link fail, as on a file system that has none.
void SetHardLinksForTest(bool available);

// For tests: every sync of a file or folder whose path starts with `under` fails as a disk failing to
// write would; an empty text ends it.
void SetFailingSyncForTest(const QString& under);

// For tests: told the path of every file or folder about to be synced, before the sync (a kill test stops
// the process there); null removes it.
void SetSyncHookForTest(std::function<void(const QString& path)> hook);

} // namespace store
