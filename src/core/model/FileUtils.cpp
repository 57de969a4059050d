/*
 * Reads, measures, dates and deletes files, clears away empty folders and looks for running
 * programs. The size, date and mask deletion helpers share MatchingFiles, so they agree on which
 * files a mask means. Given paths are matched to the spelling on disk through sys::FindPathNoCase
 * before use. No state is kept between calls.
 */
#include "core/model/FileUtils.h"

#include "platform/settings/Cp1252.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

namespace {

const QDate kNoFileDate(2000, 1, 1);

QString Slashed(const QString& path) {
    return QString(path).replace('\\', '/');
}

// The files matching a mask, in name order.
QFileInfoList MatchingFiles(const QString& mask) {
    const QString m = Slashed(mask);
    const qsizetype slash = m.lastIndexOf('/');
    // "/data/001/A*.DBF" splits into "/data/001/" and "A*.DBF". A mask without a separator
    // searches the current folder; one that ends with a separator matches nothing.
    QString folder = slash < 0 ? QStringLiteral(".") : m.left(slash + 1);
    QString pattern = slash < 0 ? m : m.mid(slash + 1);
    if (pattern.isEmpty())
        return {};
    // To QDir "*.*" demands a point in the name, so files without an extension would be left out.
    if (pattern == "*.*")
        pattern = "*";
    folder = sys::FindPathNoCase(folder);
    QDir dir(folder);
    // Name filters of QDir ignore case unless told otherwise.
    return dir.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool PathExists(const QString& path) {
    const QFileInfo info(path);
    // exists() follows a link, so a link whose target is gone would count as missing without the
    // second test.
    return info.exists() || info.isSymLink();
}

} // namespace

QString LoadFileText(const QString& file) {
    QFile f(sys::FindPathNoCase(file));
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
        ui::ShowErrorBox("Datei nicht vorhanden");
        return {};
    }
    QByteArray bytes = f.readAll();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call. A Windows-1252 text ending in "ä" (0xE4) therefore reaches the fallback below.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return settings::FromCp1252(bytes);
}

qint64 GetFilesSize(const QString& mask) {
    qint64 total = 0;
    for (const QFileInfo& info : MatchingFiles(mask))
        total += info.size();
    return total;
}

QDateTime GetFileDateTime(const QString& file) {
    const QFileInfoList files = MatchingFiles(QFileInfo(Slashed(file)).absoluteFilePath());
    if (files.isEmpty())
        return QDateTime(kNoFileDate, QTime(0, 0));
    // For a mask this is the first file in name order, not the newest.
    return files.first().lastModified();
}

QString GetFileDateStr(const QString& file, const QString& format) {
    return txt::FormatDateTime(format, GetFileDateTime(file));
}

bool DeleteFiles(const QString& mask) {
    bool all = true;
    for (const QFileInfo& info : MatchingFiles(mask)) {
        if (QFile::remove(info.filePath()))
            continue;
        // One file that stays makes the answer False, but the loop still tries the rest.
        all = false;
        ui::ShowErrorBox(QString("Datei '%1' konnte nicht gelöscht werden")
                             .arg(QDir::toNativeSeparators(info.filePath())));
    }
    return all;
}

bool ShellDelete(const QString& path, bool confirm) {
    QString p = Slashed(path);
    // Noted before the separators are cut off, since it alone allows a folder to be deleted. The
    // loop leaves a single "/" so that the root is still recognised below.
    const bool isFolder = p.endsWith('/');
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    if (p.isEmpty())
        return false;
    p = sys::FindPathNoCase(p);
    if (!PathExists(p))
        return false;
    // The canonical path resolves links and "..", so the root and the home folder are recognised
    // in any spelling.
    const QString canonical = QFileInfo(p).canonicalFilePath();
    if (canonical == "/" || canonical == QDir(QDir::homePath()).canonicalPath())
        return false;
    if (confirm && !ui::AskYesNo(QString("Soll '%1' endgültig gelöscht werden?").arg(p)))
        return !PathExists(p);
    {
        ui::WaitCursor wait;
        const QFileInfo info(p);
        // Only a real folder is emptied. A link is removed itself and its target stays; a folder
        // given without a trailing separator fits neither branch and stays too.
        if (isFolder && info.isDir() && !info.isSymLink())
            QDir(p).removeRecursively();
        else if (!info.isDir() || info.isSymLink())
            QFile::remove(p);
    }
    // The answer is taken from the disk, so a folder deleted only in part gives False.
    return !PathExists(p);
}

void RemoveEmptyFolders(const QString& folder, const QStringList& keep) {
    QDir dir(sys::FindPathNoCase(Slashed(folder)));
    if (!dir.exists())
        return;
    // Compared by their canonical paths: the same folder reached through a link or another spelling.
    QSet<QString> kept;
    for (const QString& k : keep) {
        const QString canonical = QFileInfo(sys::FindPathNoCase(Slashed(k))).canonicalFilePath();
        // A folder to keep that does not exist has an empty canonical path and is left out of the
        // set.
        if (!canonical.isEmpty())
            kept.insert(canonical);
    }
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& sub : subs) {
        if (kept.contains(QFileInfo(dir.filePath(sub)).canonicalFilePath()))
            continue;
        dir.rmdir(sub); // fails, and leaves it, when it holds anything
    }
}

bool IsFolderEmpty(const QString& folder) {
    const QDir dir(sys::FindPathNoCase(Slashed(folder)));
    if (!dir.exists())
        return true;
    return dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

namespace {

// Upper-cased, without the ".EXE" that names carry on Windows.
QString ProgramKey(const QString& name) {
    QString key = name.toUpper();
    // Linux adds " (deleted)" to the link target when the executable of a running process was
    // removed or replaced. It is cut off first so that ".EXE" stands at the end: "zarn.exe
    // (deleted)" becomes "ZARN".
    if (key.endsWith(" (DELETED)"))
        key.chop(10);
    if (key.endsWith(".EXE"))
        key.chop(4);
    return key;
}

} // namespace

bool IsProgramRunning(const QString& exeName) {
    const QString wanted = ProgramKey(exeName);
    if (wanted.isEmpty())
        return false;
    const QDir proc("/proc");
    const QStringList pids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        // Only the folders of /proc named by a number belong to processes.
        if (!numeric)
            continue;
        QStringList candidates;
        // The executable's path; for processes of other users it is not readable, then argv[0] and the
        // kernel's (possibly shortened) process name.
        const QString exe = QFileInfo(proc.filePath(pid + "/exe")).symLinkTarget();
        if (!exe.isEmpty())
            candidates << exe;
        QFile cmdline(proc.filePath(pid + "/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray args = cmdline.read(4096);
            // The arguments are separated by zero bytes; the first is the name the program was
            // started with.
            const QByteArray argv0 = args.left(args.indexOf('\0'));
            if (!argv0.isEmpty())
                candidates << QFile::decodeName(argv0);
        }
        // The kernel keeps at most 15 characters here, so a longer name is found only through the
        // other two candidates.
        QFile comm(proc.filePath(pid + "/comm"));
        if (comm.open(QIODevice::ReadOnly))
            candidates << QString::fromUtf8(comm.readAll()).trimmed();
        for (const QString& c : candidates) {
            const QString key = ProgramKey(c);
            // The name asked for may be a full path or a bare file name, so each candidate is
            // compared in both forms.
            if (key == wanted || ProgramKey(QFileInfo(c).fileName()) == wanted)
                return true;
        }
    }
    return false;
}
