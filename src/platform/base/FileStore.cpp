/*
 * Puts files in place so that their name leads to either the old or the complete new content. The
 * writers fill a private file beside the target, sync it, rename it over the target and then sync
 * the folder; a failure before the rename removes the private file and leaves the target alone.
 * Errors carry German text in which ShownPath turns private names back into those the user knows.
 * A folder sync that fails after a writer's rename is raised as FolderNotSynced, which
 * PlacingFailure reports as written. The table of shown names and the test switches are shared
 * between threads.
 */
#include "platform/base/FileStore.h"

#include "platform/base/AppException.h"
#include "platform/base/WholeIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {
namespace {

constexpr qint64 kChunk = 1 << 20; // bytes per read of a copy and of its comparison

std::atomic<bool> g_hardLinks{true}; // off in tests: every link fails

QMutex g_shownMutex;
QHash<QString, QString> g_shownAs; // temporary files by their clean path: the file each stands for

QMutex g_failingMutex;
QString g_failingUnder;                              // tests: syncs under this path fail
std::function<void(const QString& path)> g_syncHook; // tests: told every sync before it is done

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

QString Shown(const QString& path) {
    return ShownPath(path);
}

[[noreturn]] void Fail(const QString& what, int err) {
    RaiseError(QStringLiteral("%1: %2").arg(what, SystemErrorText(err)));
}

bool SyncFails(const QString& path) {
    const QMutexLocker lock(&g_failingMutex);
    // Runs with the mutex held, so a hook that itself syncs through the store or sets the hook
    // anew would deadlock.
    if (g_syncHook)
        g_syncHook(path);
    // a folder is named without its closing slash
    return !g_failingUnder.isEmpty() && (path + QLatin1Char('/')).startsWith(g_failingUnder);
}

// fsync of an open file or folder: 0, or the errno of the failure.
int SyncFd(int fd, const QString& path) {
    if (SyncFails(path))
        return EIO;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Closes `fd` and raises `what` with the first failure of the two.
void CloseOrFail(int fd, int err, const QString& what) {
    // The descriptor is closed even after a failed sync, and the earlier error is the one
    // reported.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        Fail(what, err);
}

QString Folder(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// The two open files hold the same bytes.
bool SameContent(int a, int b) {
    QByteArray left(kChunk, Qt::Uninitialized), right(kChunk, Qt::Uninitialized);
    for (qint64 at = 0;; at += kChunk) {
        const qint64 l = io::ReadAt(a, left.data(), kChunk, at);
        const qint64 r = io::ReadAt(b, right.data(), kChunk, at);
        // A read error counts as a difference, and unequal lengths are caught before memcmp looks
        // at the bytes.
        if (l < 0 || r < 0 || l != r || std::memcmp(left.constData(), right.constData(), size_t(l)) != 0)
            return false;
        if (l < kChunk)
            return true;
    }
}

void Rename(const QString& from, const QString& to) {
    if (::rename(Native(from).constData(), Native(to).constData()) != 0)
        Fail(QStringLiteral("Die Datei '%1' kann nicht an ihre Stelle gesetzt werden").arg(Shown(to)), errno);
}

} // namespace

// cleanPath gives one key for different spellings, so ShownPath finds "/a//b" under "/a/b".
ShownAs::ShownAs(const QString& built, const QString& live) : built_(QDir::cleanPath(built)) {
    const QMutexLocker lock(&g_shownMutex);
    g_shownAs.insert(built_, live);
}

ShownAs::~ShownAs() {
    const QMutexLocker lock(&g_shownMutex);
    g_shownAs.remove(built_);
}

QString ShownPath(const QString& file) {
    // A table made under a temporary name of its own shows as the table it is made for, also while it is in
    // the making itself (a private name around the temporary one); that table may be in the making too (a
    // restore's staged table), and its private name comes off as well.
    const auto liveOf = [](const QString& path) -> std::optional<QString> {
        // The result is a copy and the lock ends with the lambda, because ShownPath calls itself
        // and this QMutex is not recursive.
        const QMutexLocker lock(&g_shownMutex);
        const auto live = g_shownAs.constFind(QDir::cleanPath(path));
        return live != g_shownAs.constEnd() ? std::optional<QString>(*live) : std::nullopt;
    };
    const QString path = liveOf(file).value_or(file);
    // Each private name wraps the name it stands for; they may nest ("$$" around ".old-", ".new-" around
    // "$$REST_"), so they come off one after another.
    static const QRegularExpression kPrivate[] = {
        QRegularExpression(
            QStringLiteral(R"(^\$\$(.+)\.\d+-\d+(?:@[A-Za-z0-9-]*)?\.\w+~$)")), // PrivateNameBeside
        QRegularExpression(
            QStringLiteral(R"(^\.{1,2}(.+?)\.(?:new|replace|old|pack)-.*$)")), // beside a table
        QRegularExpression(QStringLiteral(R"(^\$\$(?:REST|SAFE)_(?:\d+@[0-9a-fA-F]+_)?(.+)$)")), // staged
    };
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString name = path.mid(slash + 1);
    // Rounds go on until no pattern matches; each match shortens the name, so they end.
    // "$$.KNR.DB.old-7.12-3.copy~" becomes ".KNR.DB.old-7", then "KNR.DB".
    for (bool found = true; found;) {
        found = false;
        for (const QRegularExpression& pattern : kPrivate) {
            const QRegularExpressionMatch m = pattern.match(name);
            if (m.hasMatch() && !m.captured(1).isEmpty()) {
                name = m.captured(1);
                found = true;
            }
        }
    }
    const QString shown = path.left(slash + 1) + name;
    if (shown != path)
        if (const std::optional<QString> live = liveOf(shown))
            return ShownPath(*live);
    return QDir::toNativeSeparators(shown);
}

// The entry a rename makes belongs to the folder; syncing the file alone does not cover it.
void SyncFolder(const QString& dir) {
    const int fd = ::open(Native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QString what = QStringLiteral("Der Ordner '%1' kann nicht auf den Datenträger geschrieben werden");
    if (fd < 0)
        Fail(what.arg(Shown(dir)), errno);
    CloseOrFail(fd, SyncFd(fd, dir), what.arg(Shown(dir)));
}

void SyncFile(const QString& path, const QString& shown) {
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    const QString what = QStringLiteral("Die Datei '%1' kann nicht auf den Datenträger geschrieben werden")
                             .arg(Shown(shown.isEmpty() ? path : shown));
    if (fd < 0)
        Fail(what, errno);
    CloseOrFail(fd, SyncFd(fd, path), what);
}

namespace {

// The folder of a file just put in its place: a failure leaves the file there.
void SyncFolderOfPlaced(const QString& path) {
    // A type of its own tells callers that the new content is already in place, although the call
    // failed.
    try {
        SyncFolder(Folder(path));
    } catch (const AppException& e) {
        throw FolderNotSynced(e.message(), e.kind());
    }
}

} // namespace

// FolderNotSynced comes after the rename, so `failed` would be untrue for it and the text says
// that the file was written.
QString PlacingFailure(const AppException& e, const QString& path, const QString& failed) {
    if (dynamic_cast<const FolderNotSynced*>(&e))
        return QStringLiteral("Die Datei '%1' wurde geschrieben.\n%2").arg(Shown(path), e.message());
    // the store's message may be the caller's text with its cause already
    return e.message().startsWith(failed) ? e.message() : failed + QStringLiteral(":\n") + e.message();
}

// The name stays in the target's folder, so the later rename stays within one file system. Its
// shape must match the first pattern in ShownPath, which needs `what` to be word characters;
// "KNR.DB" gives a name like "$$KNR.DB.12-3.copy~".
QString PrivateNameBeside(const QString& path, const QString& what) {
    const QFileInfo info(path);
    return QStringLiteral("%1/$$%2.%3.%4~").arg(info.absolutePath(), info.fileName(), PrivateTag(), what);
}

// Takes over `built`: it is renamed or, on failure, deleted. The sync comes before the rename, or
// a crash could leave the final name on content that never reached the disk.
void PublishFile(const QString& built, const QString& path) {
    try {
        SyncFile(built, path);
        Rename(built, path);
    } catch (...) {
        ::unlink(Native(built).constData());
        throw;
    }
    SyncFolderOfPlaced(path);
}

void CopyFileChecked(const QString& from, const QString& to, const std::function<void(CopyStep step)>& step) {
    const PrivateHold hold(Folder(to));
    const QString temp = PrivateNameBeside(to, QStringLiteral("copy"));
    const int in = ::open(Native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        Fail(QStringLiteral("Die Datei '%1' kann nicht gelesen werden").arg(Shown(from)), errno);
    // O_EXCL refuses a name that exists instead of overwriting it, and O_RDWR lets SameContent
    // read the copy back.
    const int out = ::open(Native(temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        Fail(QStringLiteral("Die Datei '%1' kann nicht angelegt werden").arg(Shown(temp)), err);
    }
    try {
        const QString failedWrite =
            QStringLiteral("Die Kopie '%1' kann nicht geschrieben werden").arg(Shown(to));
        int err = 0;
        QByteArray buffer(kChunk, Qt::Uninitialized);
        for (qint64 at = 0; err == 0;) {
            const qint64 got = io::ReadAt(in, buffer.data(), kChunk, at);
            if (got < 0) {
                const int readErr = errno;
                ::close(out);
                ::close(in);
                Fail(QStringLiteral("Die Datei '%1' kann nicht gelesen werden").arg(Shown(from)), readErr);
            }
            if (got > 0 && !io::WriteAt(out, buffer.constData(), got, at))
                err = errno;
            at += got;
            if (got < kChunk)
                break;
        }
        struct stat st;
        if (err == 0 && ::fstat(in, &st) == 0) {
            // Set after the last write, which would renew the modification time, and before the
            // sync so that it covers them.
            const timespec times[2] = {st.st_atim, st.st_mtim};
            if (::futimens(out, times) != 0)
                err = errno;
        }
        if (err == 0)
            err = SyncFd(out, temp);
        if (err != 0) {
            ::close(out);
            ::close(in);
            Fail(failedWrite, err);
        }
        if (step)
            step(CopyStep::Written);
        // The answer is kept until both descriptors are closed, as either error below leaves the
        // function. A source whose copied bytes have changed since fails here too.
        const bool same = SameContent(in, out);
        ::close(in);
        CloseOrFail(out, 0, failedWrite);
        if (!same)
            RaiseError(
                QStringLiteral("Die Kopie '%1' gleicht der Datei '%2' nicht").arg(Shown(to), Shown(from)));
        if (step)
            step(CopyStep::Compared);
        Rename(temp, to);
    } catch (...) {
        ::unlink(Native(temp).constData());
        throw;
    }
    // The copy is in place by now: a failure here keeps it, and Published is not told.
    SyncFolderOfPlaced(to);
    if (step)
        step(CopyStep::Published);
}

void WriteFileWhole(const QString& path, const QByteArray& bytes) {
    const PrivateHold hold(Folder(path));
    const QString temp = PrivateNameBeside(path, QStringLiteral("write"));
    const int out = ::open(Native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        Fail(QStringLiteral("Die Datei '%1' kann nicht angelegt werden").arg(Shown(path)), errno);
    try {
        int err = io::WriteAt(out, bytes.constData(), bytes.size(), 0) ? 0 : errno;
        struct stat st;
        // An existing target passes its permission bits on, since the rename puts a new file in
        // its place; for a new one stat fails and 0666 less the umask stays.
        if (err == 0 && ::stat(Native(path).constData(), &st) == 0 && ::fchmod(out, st.st_mode & 07777) != 0)
            err = errno;
        if (err == 0)
            err = SyncFd(out, temp);
        CloseOrFail(out, err,
                    QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(Shown(path)));
        Rename(temp, path);
    } catch (...) {
        ::unlink(Native(temp).constData());
        throw;
    }
    SyncFolderOfPlaced(path);
}

// The callback streams into the private file; if it returns false, that file is deleted, the
// target stays as it was and the result is false, with no exception.
bool WriteFileThrough(const QString& path, const std::function<bool(QIODevice& file)>& write,
                      FileAccess access) {
    const bool ownerOnly = access == FileAccess::OwnerOnly;
    const PrivateHold hold(Folder(path));
    const QString temp = PrivateNameBeside(path, QStringLiteral("write"));
    // OwnerOnly applies from creation on; narrowing the rights afterwards would leave a moment
    // with wider ones.
    const int fd =
        ::open(Native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0)
        Fail(QStringLiteral("Die Datei '%1' kann nicht angelegt werden").arg(Shown(path)), errno);
    QFile file;
    // Once open succeeds the QFile owns the descriptor and closes it; until then it is closed by
    // hand.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(Native(temp).constData());
        RaiseError(QStringLiteral("Die Datei '%1' kann nicht angelegt werden").arg(Shown(path)));
    }
    try {
        if (!write(file)) {
            file.close();
            ::unlink(Native(temp).constData());
            return false;
        }
        const QString failed =
            QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(Shown(path));
        // A write the disk refused shows in the flush at the latest.
        if (!file.flush() || file.error() != QFileDevice::NoError) {
            // the refused write's errno gives the cause in the program's language
            const int writeError = errno;
            if (writeError != 0)
                Fail(failed, writeError);
            RaiseError(QStringLiteral("%1: %2").arg(failed, file.errorString()));
        }
        struct stat st;
        int err = 0;
        // OwnerOnly skips this: copying a wider mode from the old file would undo the 0600.
        if (!ownerOnly && ::stat(Native(path).constData(), &st) == 0 &&
            ::fchmod(file.handle(), st.st_mode & 07777) != 0)
            err = errno;
        // Follows the flush, because fsync does not see bytes still in QFile's buffer.
        if (err == 0)
            err = SyncFd(file.handle(), temp);
        if (err != 0)
            Fail(failed, err);
        file.close();
        Rename(temp, path);
    } catch (...) {
        // Also reached when the callback throws; closing a file that is already closed does
        // nothing.
        file.close();
        ::unlink(Native(temp).constData());
        throw;
    }
    SyncFolderOfPlaced(path);
    return true;
}

// link() does not replace an existing file, so the link gets a private name first and is then
// renamed to `keep`.
void KeepAs(const QString& path, const QString& keep) {
    const PrivateHold hold(Folder(keep));
    const QString temp = PrivateNameBeside(keep, QStringLiteral("keep"));
    // A linked `keep` shares its data with `path`: replacing `path` by rename leaves it alone, but
    // writing into `path` in place would change it too. Where no link can be made, for instance
    // across file systems, a checked copy is used.
    if (!g_hardLinks || ::link(Native(path).constData(), Native(temp).constData()) != 0)
        CopyFileChecked(path, temp);
    try {
        Rename(temp, keep);
    } catch (...) {
        ::unlink(Native(temp).constData());
        throw;
    }
    SyncFolder(Folder(keep));
}

void SetHardLinksForTest(bool available) {
    g_hardLinks = available;
}

// `under` is compared as a plain prefix: "/a/b" also hits "/a/bc", "/a/b/" does not. An empty text
// ends the failures.
void SetFailingSyncForTest(const QString& under) {
    const QMutexLocker lock(&g_failingMutex);
    g_failingUnder = under;
}

void SetSyncHookForTest(std::function<void(const QString& path)> hook) {
    const QMutexLocker lock(&g_failingMutex);
    g_syncHook = std::move(hook);
}

} // namespace store
