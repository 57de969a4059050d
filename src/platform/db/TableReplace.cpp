#include "platform/db/TableReplace.h"

#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/db/CdxIndex.h"
#include "platform/db/RecordScan.h"
#include "platform/system/PathLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace db {
namespace {

constexpr int kCodePageByte = 29; // header byte of the code-page mark

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

[[noreturn]] void Fail(const QString& what, int err) {
    RaiseError(QStringLiteral("%1: %2").arg(what, SystemErrorText(err)));
}

// A new file gets the mark of the table it replaces, so its texts stay in the table's code page.
void SetCodePageMark(const QString& path, uint8_t mark) {
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CLOEXEC);
    const char byte = char(mark);
    if (fd < 0 || ::pwrite(fd, &byte, 1, kCodePageByte) != 1) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        Fail(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(store::ShownPath(path)), err);
    }
    ::close(fd);
}

// Private files of the table's replacements: the new file, the old copy, and the file the new one is
// published from when it is made.
QStringList PrivatePrefixes(const QString& tableName) {
    return {QStringLiteral(".%1.replace-").arg(tableName), QStringLiteral(".%1.old-").arg(tableName),
            QStringLiteral("..%1.replace-").arg(tableName)};
}

// What a killed replacement left behind, its index file in the making too: nobody else can be replacing the
// table or building its index while we hold it.
void RemoveLeftovers(const QString& folder, const QString& table) {
    const QString tableName = QFileInfo(table).fileName();
    QStringList patterns{QStringLiteral(".%1.new-*").arg(QFileInfo(cdx::PathFor(table)).fileName())};
    for (const QString& prefix : PrivatePrefixes(tableName))
        patterns << prefix + QLatin1Char('*');
    for (const QString& name : QDir(folder).entryList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        ::unlink(Native(folder + name).constData());
}

// A replacement refused: the table stays as it was.
[[noreturn]] void Refused(const QString& table, const AppException& e) {
    RaiseError(e.kind(), QStringLiteral("Die Tabelle '%1' wurde nicht ersetzt, sie bleibt, wie sie war:\n%2")
                             .arg(store::ShownPath(table), e.message()));
}

} // namespace

uint32_t CopyLiveRows(DbfFile& from, DbfFile& to) {
    const size_t count = from.fields().size();
    uint32_t copied = 0;
    RecordScan scan(from);
    for (scan.Start(); scan.Next();) {
        std::vector<QVariant> values(count);
        for (size_t f = 0; f < count; ++f) {
            const char type = from.fields()[f].type;
            if (from.IsBlank(scan.record(), int(f)))
                continue;
            if (type == 'N' || type == 'F')
                values[f] = QString::fromLatin1(from.RawValue(scan.record(), int(f)));
            else
                values[f] = from.Value(scan.record(), int(f));
        }
        to.Append(values);
        ++copied;
    }
    return copied;
}

QString OldCopyPath(const QString& tablePath) {
    const QFileInfo info(tablePath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".OLD");
}

void ReplaceTable(const QString& path, const std::vector<FieldDef>& fields, const TableBuilder& build,
                  const ReplaceOptions& options) {
    std::unique_ptr<DbfFile> old;
    try {
        old = DbfFile::Open(path, OpenMode::Exclusive);
    } catch (const AppException& e) {
        Refused(sys::FindPathNoCase(path), e);
    }
    ReplaceTable(std::move(old), fields, build, options);
}

void ReplaceTable(std::unique_ptr<DbfFile> old, const std::vector<FieldDef>& fields,
                  const TableBuilder& build, const ReplaceOptions& options) {
    if (old == nullptr || old->mode() != OpenMode::Exclusive || old->readOnly())
        RaiseError(QStringLiteral("Die Tabelle ist zum Ersetzen nicht exklusiv geöffnet."));
    const QString table = old->path();
    const QFileInfo info(table);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    const store::PrivateHold hold(folder);
    RemoveLeftovers(folder, table);
    const QString tag = store::PrivateTag();
    const QString fresh = folder + PrivatePrefixes(info.fileName()).at(0) + tag;
    const QString oldCopy = folder + PrivatePrefixes(info.fileName()).at(1) + tag;

    std::unique_ptr<DbfFile> built;
    try {
        DbfFile::Create(fresh, fields);
        if (old->codePageMark() != 0x02)
            SetCodePageMark(fresh, old->codePageMark());
        built = DbfFile::Open(fresh, OpenMode::Exclusive);
        const uint32_t meant = build(*old, *built);
        const uint32_t written = built->RecordCount();
        if (written != meant)
            RaiseError(QStringLiteral("Die neue Datei hält %1 Datensätze statt %2.").arg(written).arg(meant));
        struct stat st;
        if (::stat(Native(table).constData(), &st) == 0)
            ::chmod(Native(fresh).constData(), st.st_mode & 07777);
        store::SyncFile(fresh);
        if (options.keepOld)
            store::KeepAs(table, oldCopy);
        if (::rename(Native(fresh).constData(), Native(table).constData()) != 0)
            Fail(QStringLiteral("Die Tabelle '%1' kann nicht an ihre Stelle gesetzt werden")
                     .arg(store::ShownPath(table)),
                 errno);
    } catch (const AppException& e) {
        built.reset();
        ::unlink(Native(fresh).constData());
        ::unlink(Native(oldCopy).constData());
        Refused(table, e);
    }
    // The new table is in; what follows cannot undo that. A folder that cannot be synced is reported once
    // the table is whole under its name.
    built->Renamed(table);
    if (options.replaced)
        options.replaced();
    QString notKept; // why the old table did not become ".OLD"
    if (options.keepOld) {
        // An older copy in another spelling is replaced too, so the folder holds one.
        const QString target = sys::FindPathNoCase(OldCopyPath(table));
        if (::rename(Native(oldCopy).constData(), Native(target).constData()) != 0) {
            notKept = QStringLiteral("Die Tabelle '%1' ist ersetzt, die bisherige aber nicht als '%2' "
                                     "aufbewahrt: %3")
                          .arg(QDir::toNativeSeparators(table), QDir::toNativeSeparators(target),
                               SystemErrorText(errno));
            ::unlink(Native(oldCopy).constData());
        }
    }
    QString notSynced; // why the folder did not reach the disk
    try {
        store::SyncFolder(folder);
    } catch (const AppException& e) {
        notSynced = e.message();
    }
    try {
        built->RebuildIndex();
    } catch (const AppException&) {
        // The table is complete without it: the index flag stays clear, and the first writer builds it.
    }
    if (notKept.isEmpty() && notSynced.isEmpty())
        return;
    // the table is in all the same
    const QString in = notKept.isEmpty()
                           ? QStringLiteral("Die Tabelle '%1' ist ersetzt.").arg(store::ShownPath(table))
                           : notKept;
    RaiseError(notSynced.isEmpty() ? in : in + u'\n' + notSynced);
}

} // namespace db
