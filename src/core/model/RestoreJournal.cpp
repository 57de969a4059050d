/*
 * Puts a set of staged files over their targets so that a restore interrupted after its journal is
 * in place can be completed later. The TRestoreJournal constructor checks the staged files and
 * writes the list of renames under an exclusive lock; Apply then does the renames, and Finish
 * builds the indexes and removes the journal, in this order. RollForwardRestores takes up journals
 * whose lock is free and runs the same helpers, which therefore have to cope with steps already
 * done. The open descriptor holds the lock and so marks a restore as running.
 */
#include "core/model/RestoreJournal.h"

#include "core/model/ClientYearTables.h"
#include "core/model/OlderUtils.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfFile.h"
#include "platform/db/DbfLock.h"
#include "platform/db/TableReplace.h"
#include "platform/system/PathLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Staged files and journals share this prefix, and only the extension tells a journal apart. The
// names and marks here are also found in files left by an interrupted run, so changing them would
// leave those unrecognised.
const QString kPrefix = QStringLiteral("$$REST_");
const QString kJournalExt = QStringLiteral(".JNL");
const QByteArray kHeader = "AZU-RESTORE";
const QByteArray kTrailer = "END";

void Done(const TJournalStepHook& hook, TJournalStep step) {
    if (hook)
        hook(step);
}

// The journal is the program's own file: the message names the folder the user knows.
[[noreturn]] void JournalFailed(const QString& path, int err) {
    throw AppException(
        QStringLiteral("In den Ordner '%1' kann nicht geschrieben werden: %2")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), SystemErrorText(err)));
}

// A plain file name without any folder part, in either slash style, so that a rename stays within
// the journal's folder.
bool IsBareName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

// `staged` is the name a process staged `target` under (one without its owner too, as older runs named it).
bool IsStagedFor(const QString& staged, const QString& target) {
    // The length test is needed because prefix and target may overlap: "$$REST_" both starts with
    // the prefix and ends with a target "REST_", yet its 7 characters are fewer than 7 + 5.
    if (!staged.startsWith(kPrefix) || !staged.endsWith(target) ||
        staged.size() < kPrefix.size() + target.size())
        return false;
    const QString owner = staged.mid(kPrefix.size(), staged.size() - kPrefix.size() - target.size());
    static const QRegularExpression tag(QStringLiteral("^(\\d+@[0-9a-fA-F]+_)?$"));
    return tag.match(owner).hasMatch();
}

bool IsTableName(const QString& name) {
    return name.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive);
}

bool IsYearTableName(const QString& name) {
    return IsTableName(name) && (IsClientYearFile(name) || IsAssetYearFile(name));
}

// One header line, one line per rename with a tab between staged name and target, then the trailer
// with the count, such as "END 2". The count lets Decode notice a text that lost lines.
QByteArray Encode(const TRenameList& renames) {
    QByteArray text = kHeader + '\n';
    for (const auto& [staged, target] : renames)
        text += staged.toUtf8() + '\t' + target.toUtf8() + '\n';
    text += kTrailer + ' ' + QByteArray::number(renames.size()) + '\n';
    return text;
}

// The renames of a journal's text; false for a text that is not a whole journal or names anything but a
// staged file and its own target in the journal's folder.
bool Decode(const QByteArray& text, TRenameList& renames) {
    // On false the list may already hold the lines read before the bad one, so callers must use it
    // only after true.
    renames.clear();
    QList<QByteArray> lines = text.split('\n');
    // The closing line break makes split give an empty last item; header, trailer and that item
    // make three even without a rename.
    if (lines.size() < 3 || lines.first() != kHeader || !lines.last().isEmpty())
        return false;
    lines.removeLast();
    const QByteArray trailer = lines.takeLast();
    lines.removeFirst();
    // Blank item, trailer and header are gone by now, so what is left must be as many lines as the
    // trailer says.
    if (trailer != kTrailer + ' ' + QByteArray::number(lines.size()))
        return false;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 2)
            return false;
        const QString staged = QString::fromUtf8(parts[0]);
        const QString target = QString::fromUtf8(parts[1]);
        if (!IsBareName(staged) || !IsBareName(target) || !IsStagedFor(staged, target))
            return false;
        renames.append({staged, target});
    }
    return true;
}

// Keeps the table at `path` as ".OLD", an older one going only once the copy is whole.
void KeepOld(const QString& path) {
    store::KeepAs(path, sys::FindPathNoCase(db::OldCopyPath(path)));
}

// The target's path as spelt on disk where it exists (a data folder made elsewhere may spell it otherwise).
QString TargetPath(const QString& folder, const QString& target) {
    return sys::FindPathNoCase(folder + target);
}

// The renames of a journal, each staged file still there going over its target. Answers the targets.
QStringList ApplyRenames(const QString& folder, const TRenameList& renames, const TJournalStepHook& step) {
    QStringList placed;
    for (const auto& [staged, target] : renames) {
        const QString path = TargetPath(folder, target);
        // Listed even when the file was renamed in an earlier run, because that run may have
        // stopped before building its index.
        placed << path;
        const QString from = folder + staged;
        if (!QFileInfo::exists(from))
            continue; // renamed before
        // Reached only while the staged file is still waiting. A repeated run therefore cannot
        // replace the ".OLD" copy of the former table with the newly placed one.
        if (IsTableName(target) && QFileInfo::exists(path))
            KeepOld(path);
        // The rename replaces an existing target in one step. A failure raises and leaves the
        // journal, so the remaining renames can be done later.
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(path).constData()) != 0)
            JournalFailed(path, errno);
        Done(step, TJournalStep::Renamed);
    }
    // The renames must have reached the disk before a caller removes the journal, or a crash could
    // lose both.
    store::SyncFolder(folder);
    Done(step, TJournalStep::Synced);
    return placed;
}

void BuildIndexes(const QStringList& placed, const TJournalStepHook& step) {
    for (const QString& path : placed) {
        if (!IsYearTableName(QFileInfo(path).fileName()) || !QFileInfo::exists(path))
            continue;
        // The old index files belong to the replaced table. They go first, so a failed rebuild
        // leaves no index instead of one that does not match.
        DeleteIndexFiles(path);
        try {
            RebuildIndexFile(path);
        } catch (const AppException&) {
            // held elsewhere: the table is detached from its index, and its next writer builds one
        }
    }
    Done(step, TJournalStep::Indexed);
}

// Has to come last, since nothing points to unfinished work once the journal is gone. Should the
// file stay, a later run finds no staged files, skips the renames and builds the indexes again.
void RemoveJournal(const QString& folder, const QString& path, const TJournalStepHook& step) {
    QFile::remove(path);
    store::SyncFolder(folder);
    Done(step, TJournalStep::Removed);
}

// Reads through the locked descriptor and not by path, so the text comes from the very file whose
// lock is held.
QByteArray ReadAll(int fd) {
    QByteArray text;
    char buf[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, int(n));
    }
    return text;
}

QString Folder(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

// The process tag keeps two processes that stage the same target apart. IsStagedFor must accept
// the names built here.
QString RestoreStagedName(const QString& name) {
    return kPrefix + store::ProcessTag() + u'_' + name;
}

QString RestoreJournalName(const QString& unit) {
    return kPrefix + unit + kJournalExt;
}

TRestoreJournal::TRestoreJournal(const QString& folder, const QString& unit, const TRenameList& renames,
                                 TJournalStepHook step)
    : folder_(Folder(folder)), path_(folder_ + RestoreJournalName(unit)), renames_(renames),
      step_(std::move(step)) {
    // Checked before anything is created, so an incomplete set of staged files leaves no journal
    // behind.
    for (const auto& [staged, target] : renames)
        if (!IsBareName(target) || !IsStagedFor(staged, target) || !QFileInfo::exists(folder_ + staged))
            throw AppException(QStringLiteral("Die Datei '%1' ist nicht vollständig bereitgestellt")
                                   .arg(QDir::toNativeSeparators(folder_ + target)));
    // Written under a private name and put in place whole, so a journal found is always complete.
    const QString writing = path_ + u'~';
    // The added "~" also keeps the unfinished file out of the searches for names ending in ".JNL".
    const QByteArray name = QFile::encodeName(writing);
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
        JournalFailed(writing, errno);
    // A constructor that throws gets no destructor call, so the handler below closes the
    // descriptor and deletes the private file itself.
    try {
        // Locked before the rename: the lock belongs to the file and not to its name, so the
        // journal is already locked when others first see it.
        if (!db::lock::TryLock(fd_, db::lock::kOpenByte, db::lock::Kind::Exclusive, writing))
            JournalFailed(writing, EAGAIN);
        const QByteArray text = Encode(renames);
        // The content is forced to disk before the rename, or a crash could leave the final name
        // on an incomplete text.
        if (::write(fd_, text.constData(), size_t(text.size())) != ssize_t(text.size()) || ::fsync(fd_) != 0)
            JournalFailed(writing, errno);
        if (::rename(name.constData(), QFile::encodeName(path_).constData()) != 0)
            JournalFailed(path_, errno);
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(name.constData());
        throw;
    }
    store::SyncFolder(folder_);
    Done(step_, TJournalStep::Written);
}

// Without Finish this only releases the lock; the journal stays on disk for RollForwardRestores.
TRestoreJournal::~TRestoreJournal() {
    if (fd_ >= 0)
        ::close(fd_);
}

QStringList TRestoreJournal::Apply() {
    return ApplyRenames(folder_, renames_, step_);
}

void TRestoreJournal::Finish() {
    QStringList placed;
    for (const auto& [staged, target] : renames_)
        placed << TargetPath(folder_, target);
    // The indexes come before the removal, so an interruption while building them still leaves a
    // journal to repeat from.
    BuildIndexes(placed, step_);
    RemoveJournal(folder_, path_, step_);
    ::close(fd_);
    // Keeps the destructor from closing the number again, which may by then belong to another
    // file.
    fd_ = -1;
}

// Completes interrupted restores whose unit starts with unitPrefix and answers the units done.
// Journals that are locked or whose tables are in use are left for a later call. A failed rename
// raises and ends the loop.
QStringList RollForwardRestores(const QString& folder, const QString& unitPrefix,
                                const TJournalStepHook& step) {
    const QString dir = Folder(folder);
    QStringList done;
    const QStringList journals =
        QDir(dir).entryList({kPrefix + unitPrefix + QStringLiteral("*") + kJournalExt},
                            QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : journals) {
        const QString path = dir + name;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ScopeGuard closer([fd] { ::close(fd); });
        try {
            if (!db::lock::TryLock(fd, db::lock::kOpenByte, db::lock::Kind::Exclusive, path))
                continue; // its restore is running
        } catch (const AppException&) {
            continue;
        }
        struct stat info {};
        // The owner may have finished between the open and the lock. A link count of 0 shows that
        // the file opened here has already been deleted.
        if (::fstat(fd, &info) != 0 || info.st_nlink == 0)
            continue; // finished meanwhile
        TRenameList renames;
        if (!Decode(ReadAll(fd), renames)) {
            RemoveJournal(dir, path, step); // never written by a restore: it names nothing to put in place
            continue;
        }
        // Nobody may have a table open while it is replaced.
        std::vector<std::unique_ptr<db::DbfFile>> held;
        bool busy = false;
        for (const auto& [staged, target] : renames) {
            const QString existing = TargetPath(dir, target);
            // Only a table about to be replaced needs to be held; one whose staged file is gone is
            // already in place.
            if (!IsTableName(target) || !QFileInfo::exists(existing) || !QFileInfo::exists(dir + staged))
                continue;
            try {
                held.push_back(db::DbfFile::Open(existing, db::OpenMode::Exclusive));
            } catch (const AppException& e) {
                // Only a table in use puts the journal off. One that cannot be opened for another
                // reason does not block its own replacement.
                busy = busy || e.kind() == ErrorKind::InUse;
            }
        }
        if (busy)
            continue;
        const QStringList placed = ApplyRenames(dir, renames, step);
        // These handles belong to the replaced tables and are closed before the indexes of the new
        // ones are built.
        held.clear();
        BuildIndexes(placed, step);
        RemoveJournal(dir, path, step);
        // Cuts the unit out of the name, undoing RestoreJournalName: "$$REST_K1.JNL" has 13
        // characters, and 13 - 7 - 4 leaves the 2 of "K1".
        done << name.mid(kPrefix.size(), name.size() - kPrefix.size() - kJournalExt.size());
    }
    return done;
}

// The names of whole journals and of the staged files they list, without the targets. No lock is
// tried, so journals of running restores count too.
QSet<QString> FilesOfRestoreJournals(const QString& folder) {
    const QString dir = Folder(folder);
    QSet<QString> names;
    const QStringList journals = QDir(dir).entryList({kPrefix + QStringLiteral("*") + kJournalExt},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : journals) {
        QFile file(dir + name);
        TRenameList renames;
        if (!file.open(QIODevice::ReadOnly) || !Decode(file.readAll(), renames))
            continue;
        names.insert(name);
        for (const auto& [staged, target] : renames)
            names.insert(staged);
    }
    return names;
}
