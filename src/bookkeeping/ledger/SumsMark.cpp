#include "bookkeeping/ledger/SumsMark.h"

#include "bookkeeping/ledger/BuchScan.h"
#include "core/model/ClientYearTables.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/SystemErrorText.h"
#include "platform/db/CdxIndex.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/system/PathLookup.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The key column's values of every live record of a table, as stored.
QStringList KeysOf(const QString& file, const char* column) {
    const auto table = db::DbfFile::Open(file, db::OpenMode::Shared, true);
    db::RecordScan scan(*table);
    const int field = scan.Field(column);
    QStringList keys;
    for (scan.Start(); scan.Next();) {
        const QByteArrayView text = scan.Text(field);
        const QString key = table->DecodeText(text.data(), text.size());
        if (!key.isEmpty() && !keys.contains(key))
            keys << key;
    }
    return keys;
}

// The bytes of a mark of the sums alone; an empty mark (or any other) covers the balances too.
constexpr char kSumsOnly[] = "SUMS\n";
constexpr size_t kSumsOnlySize = sizeof kSumsOnly - 1;

// Whether the year's mark is one of the sums alone.
bool MarkOfSumsOnly(const QString& buchFile) {
    QFile mark(sys::FindPathNoCase(SumsMarkPath(buchFile)));
    if (!mark.open(QIODevice::ReadOnly))
        return false;
    return mark.read(kSumsOnlySize + 1) == QByteArray(kSumsOnly);
}

[[noreturn]] void RefuseMark(const QString& mark, int error) {
    RaiseError(QStringLiteral("Die Markierung '%1' kann nicht angelegt werden: %2")
                   .arg(mark, SystemErrorText(error)));
}

// The files that writers under the mark change in place: the year's bookings with their index, and the
// tables of the sums (their keys stay, so their index files do not change); those that exist.
QStringList MarkedFiles(const QString& buchFile) {
    const QFileInfo buch(sys::FindPathNoCase(buchFile));
    const QString folder = buch.path() + u'/';
    QString name = buch.fileName();
    QStringList files{buch.filePath(), db::cdx::PathFor(buch.filePath())};
    for (const char16_t letter : {u'O', u'R'}) {
        name[7] = name[7].isLower() ? QChar(letter).toLower() : QChar(letter);
        files << folder + name;
    }
    QStringList there;
    for (const QString& file : std::as_const(files)) {
        const QString path = sys::FindPathNoCase(file);
        if (QFileInfo::exists(path))
            there << path;
    }
    return there;
}

std::function<void()>& Interruption() {
    static std::function<void()> interruption;
    return interruption;
}

} // namespace

QString SumsMarkPath(const QString& buchFile) {
    const QString path = sys::FindPathNoCase(buchFile);
    const QFileInfo info(path);
    return info.path() + '/' + info.completeBaseName() + QStringLiteral(".SUM");
}

bool SumsMarked(const QString& buchFile) {
    return QFileInfo::exists(sys::FindPathNoCase(SumsMarkPath(buchFile)));
}

void MarkSumsOpen(const QString& buchFile, TSumsMarkScope scope) {
    // The mark is on the disk before the first row or sum it stands for is written, so a power cut after
    // any of them leaves it to repair them. The narrower mark is made only where there is none: an empty
    // mark covers the balances too, and the wider one empties one of the sums alone.
    if (scope == TSumsMarkScope::SumsOnly && SumsMarked(buchFile))
        return;
    const QString mark = SumsMarkPath(buchFile);
    if (scope == TSumsMarkScope::SumsAndBalances) {
        // Empty, it needs no bytes of its own: made under its name, one sync of the folder keeps it (of
        // the file, where a mark of the sums alone is emptied).
        const bool there = SumsMarked(buchFile);
        const QByteArray name = QFile::encodeName(sys::FindPathNoCase(mark));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            RefuseMark(mark, errno);
        ::close(fd);
        if (there) {
            store::SyncFile(QFile::decodeName(name));
            return;
        }
        try {
            store::SyncFolder(QFileInfo(mark).absolutePath());
        } catch (const AppException&) {
            ::unlink(name.constData()); // refused: nothing is written under it
            throw;
        }
        return;
    }
    // A mark of the sums alone appears with its bytes or not at all (an empty one for a writer stopped
    // between making it and writing it would have the next opening recompute balances it never touched):
    // written under a private name first, then published; the writers' lock the caller holds keeps every
    // other mark away meanwhile.
    const store::PrivateHold hold(QFileInfo(mark).absolutePath());
    const QString scratch = store::PrivateNameBeside(mark, QStringLiteral("mark"));
    const QByteArray scratchName = QFile::encodeName(scratch);
    const int fd = ::open(scratchName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        RefuseMark(mark, errno);
    const bool written = ::write(fd, kSumsOnly, kSumsOnlySize) == ssize_t(kSumsOnlySize);
    const int error = errno;
    ::close(fd);
    if (!written) {
        ::unlink(scratchName.constData());
        RefuseMark(mark, error);
    }
    store::PublishFile(scratch, mark);
}

void MarkSumsWritten(const QString& buchFile) {
    const QString mark = sys::FindPathNoCase(SumsMarkPath(buchFile));
    // The rows and sums the mark stands for reach the disk before it goes: once per writer, however many
    // rows it wrote. A removal a power cut takes back only has them recomputed.
    for (const QString& file : MarkedFiles(buchFile))
        store::SyncFile(file);
    if (::unlink(QFile::encodeName(mark).constData()) != 0 && errno != ENOENT)
        RaiseError(QStringLiteral("Die Markierung '%1' kann nicht entfernt werden: %2")
                       .arg(mark, SystemErrorText(errno)));
}

bool RepairMarkedSums(const TYearFiles& files, db::DbfFile& buch) {
    if (!SumsMarked(files.buch))
        return false;
    // What the killed writer may have left: a row beyond the counted ones, which other programs would
    // read, and an index behind its rows. Every sum is taken only once the index is sound again: a sum
    // read through a stale entry before the stale one is met would stay wrong.
    InstallIndexTags(); // the tags of the rebuilt index, also in a process that has not used SQL yet
    buch.TrimToRecordCount();
    buch.RebuildIndex();
    const bool balancesToo = !MarkOfSumsOnly(files.buch);
    const QStringList types = KeysOf(files.beleg, "BBA");
    RecomputeSums(files, buch, KeysOf(files.konto, "KNR"), types);
    std::vector<TRecordChange> balances;
    for (const QString& bba : types) {
        TBelegRec type;
        LoadBelegRec(files.beleg, bba, type);
        if (!balancesToo || !type.AART)
            continue;
        std::vector<TRecordChange> changes = BelegRunningBalanceChanges(buch, bba, false, type.ASA_A);
        balances.insert(balances.end(), changes.begin(), changes.end());
    }
    WriteAllOrNothing(balances);
    MarkSumsWritten(files.buch);
    return true;
}

bool RepairMarkedYear(const TYearFiles& files, int waitMs) {
    if (!SumsMarked(files.buch))
        return false;
    auto file = OpenYearTable(files.buch);
    db::WritersLock lock(*file, waitMs);
    if (!lock.held())
        RaiseError(
            ErrorKind::InUse,
            QStringLiteral("Die Summen des Jahres können nicht nachgerechnet werden: an der Tabelle '%1' "
                           "schreibt gerade ein anderer Arbeitsplatz.")
                .arg(file->path()));
    return RepairMarkedSums(files, *file);
}

TSumsWriter::TSumsWriter(const TYearFiles& files, db::DbfFile& buch, int waitMs)
    : buchFile_(files.buch), lock_(buch, waitMs) {
    if (!lock_.held())
        RaiseNotOpened(buch.path(), ErrorKind::InUse, WritersBusyCause());
    RepairMarkedSums(files, buch); // a writer killed before its sums
}

void TSumsWriter::Rows() {
    MarkSumsOpen(buchFile_);
}

void TSumsWriter::Sums() {
    if (Interruption())
        Interruption()();
}

void TSumsWriter::Done() {
    MarkSumsWritten(buchFile_);
}

void SetSumsWriterInterruption(std::function<void()> interruption) {
    Interruption() = std::move(interruption);
}
