#include "yearend/ClientMove.h"

#include "core/model/ClientYearTables.h"
#include "core/model/Leftovers.h"
#include "core/model/MandRec.h"
#include "core/model/OlderUtils.h"
#include "core/model/RestoreJournal.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/db/DbfFile.h"
#include "platform/system/PathLookup.h"
#include "yearend/ClientFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray kJournalHeader = "AZU-MOVE";

void Done(const TMoveStepHook& hook, TMoveStep step) {
    if (hook)
        hook(step);
}

bool IsFnr(const QString& fnr) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{3}$"));
    return digits.match(fnr).hasMatch();
}

// Whether a base name (without extension) is one of a client's files: its settings file, a year table of
// either program kind or an information file. `fnr` is a number or a pattern of numbers.
bool IsClientBasePattern(const QString& base, const QString& fnr) {
    const QRegularExpression re(
        QStringLiteral("^(DAT%1|[AF]%1[XY][0-9]{2}[A-Z0-9_]|[AF]%1[AO][ZB][VU]W)$").arg(fnr),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(base).hasMatch();
}

bool IsClientBase(const QString& base, const QString& fnr) {
    return IsClientBasePattern(base, QRegularExpression::escape(fnr));
}

QString NewName(const QString& name, const QString& oldFnr, const QString& newFnr) {
    // The number stands after "DAT" or after the program letter.
    const int at = name.startsWith(QLatin1String("DAT"), Qt::CaseInsensitive) ? 3 : 1;
    Q_ASSERT(name.mid(at, 3) == oldFnr);
    return name.left(at) + newFnr + name.mid(at + 3);
}

// The name an entry of the old folder takes in the new one: a client's file under the new number, any
// other entry under its own name.
QString MovedName(const QString& name, const QString& oldFnr, const QString& newFnr) {
    return IsClientBase(QFileInfo(name).completeBaseName(), oldFnr) ? NewName(name, oldFnr, newFnr) : name;
}

// Every entry of a folder, hidden ones and folders included, by name.
QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool IsYearTable(const QString& name) {
    return name.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive) &&
           (IsClientYearFile(name) || IsAssetYearFile(name));
}

// The year tables of client `fnr` in `folder`, each opened exclusively so that nobody works on them while
// they move; a table another workstation has open raises with its name.
void HoldTables(const QString& folder, const QString& fnr, std::vector<std::unique_ptr<db::DbfFile>>& held) {
    for (const QString& name : ClientFilesToMove(folder, fnr))
        if (IsYearTable(name))
            held.push_back(db::DbfFile::Open(folder + name, db::OpenMode::Exclusive));
}

// The journal of a move to `newFnr`, in the data folder: written whole before the first file moves, removed
// after the last step, so that a move killed on the way is finished by whoever finds it.
QString JournalPath(const QString& data, const QString& newFnr) {
    return data + QStringLiteral("MOVE%1.JNL").arg(newFnr);
}

void WriteJournal(const QString& data, const QString& oldFnr, const QString& newFnr,
                  const TMoveStepHook& step) {
    const QString path = JournalPath(data, newFnr);
    store::WriteFileWhole(path, kJournalHeader + '\n' + oldFnr.toLatin1() + '\t' + newFnr.toLatin1() + '\n');
    Done(step, TMoveStep::JournalWritten);
}

// The numbers of a journal; false for a file that is no whole journal.
bool ReadJournal(const QString& path, QString& oldFnr, QString& newFnr) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() != 3 || lines[0] != kJournalHeader || !lines[2].isEmpty())
        return false;
    const QList<QByteArray> numbers = lines[1].split('\t');
    if (numbers.size() != 2)
        return false;
    oldFnr = QString::fromLatin1(numbers[0]);
    newFnr = QString::fromLatin1(numbers[1]);
    return IsFnr(oldFnr) && IsFnr(newFnr) && oldFnr != newFnr &&
           QFileInfo(path).fileName().compare(QFileInfo(JournalPath({}, newFnr)).fileName(),
                                              Qt::CaseInsensitive) == 0;
}

[[noreturn]] void MoveFailed(const QString& path, int err) {
    throw AppException(QStringLiteral("Die Datei '%1' kann nicht verschoben werden: %2")
                           .arg(QDir::toNativeSeparators(path), SystemErrorText(err)));
}

// The steps after the journal, each of which finds done what a killed run did: every entry of the old
// folder renamed into the new one (never a second link: a table lives under one name only), the client's
// row changed, the moved tables detached from their index (the index names the old table), the journal
// removed. `held` are the tables opened exclusively for the move; they are closed before the index goes.
void FinishMove(const QString& data, const QString& oldFnr, const QString& newFnr,
                std::vector<std::unique_ptr<db::DbfFile>>& held, const TMoveStepHook& step) {
    const QString from = data + oldFnr + QLatin1Char('/');
    const QString to = data + newFnr + QLatin1Char('/');
    if (!QFileInfo(to).isDir() && !QDir().mkpath(to))
        throw AppException(QStringLiteral("Das Verzeichnis '%1' kann nicht angelegt werden")
                               .arg(QDir::toNativeSeparators(to)));
    for (const QString& name : EntriesOf(from)) {
        const QString target = to + MovedName(name, oldFnr, newFnr);
        if (QFileInfo::exists(target))
            MoveFailed(target, EEXIST);
        if (::rename(QFile::encodeName(from + name).constData(), QFile::encodeName(target).constData()) != 0)
            MoveFailed(from + name, errno);
        Done(step, TMoveStep::EntryMoved);
    }
    SyncFolder(to);
    SyncFolder(from);
    SyncFolder(data);
    Done(step, TMoveStep::FoldersSynced);
    const QString master = sys::FindPathNoCase(data + QLatin1String(kMandantFileName));
    SqlUpdateFile(master, QStringLiteral("fnr = %1").arg(SqlQuote(newFnr)),
                  QStringLiteral("(fnr = %1)").arg(SqlQuote(oldFnr)));
    Done(step, TMoveStep::RowChanged);
    held.clear();
    for (const QString& name : ClientFilesToMove(to, newFnr))
        if (IsYearTable(name)) {
            DeleteIndexTags(to + name);
            Done(step, TMoveStep::IndexDetached);
        }
    QFile::remove(JournalPath(data, newFnr));
    SyncFolder(data);
    Done(step, TMoveStep::JournalRemoved);
}

} // namespace

QStringList ClientFilesToMove(const QString& folder, const QString& oldFnr) {
    QStringList names;
    for (const QFileInfo& e :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (IsClientBase(e.completeBaseName(), oldFnr))
            names << e.fileName();
    return names;
}

QList<QPair<QString, QString>> RollForwardMoves(const QString& dataFolder, const TMoveStepHook& step) {
    const QString data = TrimSlash(sys::FindPathNoCase(dataFolder));
    QList<QPair<QString, QString>> done;
    for (const QString& name :
         QDir(data).entryList({QStringLiteral("MOVE???.JNL")}, QDir::Files | QDir::Hidden, QDir::Name)) {
        QString oldFnr, newFnr;
        if (!ReadJournal(data + name, oldFnr, newFnr))
            continue; // no journal of ours: not touched
        std::vector<std::unique_ptr<db::DbfFile>> held;
        try {
            HoldTables(data + oldFnr + QLatin1Char('/'), oldFnr, held);
            HoldTables(data + newFnr + QLatin1Char('/'), newFnr, held);
        } catch (const AppException& e) {
            if (e.kind() == ErrorKind::InUse)
                continue; // its move is still running, or a table is open elsewhere: left for later
            throw;
        }
        FinishMove(data, oldFnr, newFnr, held, step);
        done.append({oldFnr, newFnr});
    }
    leftovers::Remove(data); // what a killed move or other operation left beside the data folder's files
    return done;
}

void MoveClientFiles(const QString& dataFolder, const QString& oldFnr, const QString& newFnr,
                     const TMoveStepHook& step) {
    if (!IsFnr(newFnr) || newFnr == QLatin1String("000") || !IsFnr(oldFnr) || newFnr == oldFnr)
        throw AppException(QStringLiteral("Ungültige Mandantennummer"), ErrorKind::InvalidInput);
    const QString data = TrimSlash(sys::FindPathNoCase(dataFolder));
    // A move cut short is finished first; when it was this one, it is done.
    if (RollForwardMoves(data, step).contains({oldFnr, newFnr}))
        return;
    const QString from = TrimSlash(sys::FindPathNoCase(data + oldFnr));
    const QString to = data + newFnr + QLatin1Char('/');
    // Files another client left behind in the new folder (a U30 file, notes) stay there; a client's own
    // files there refuse the move.
    for (const QFileInfo& e : QDir(to).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (IsClientBasePattern(e.completeBaseName(), QStringLiteral("[0-9]{3}"))) {
            const QString owner = e.fileName().mid(
                e.fileName().startsWith(QLatin1String("DAT"), Qt::CaseInsensitive) ? 3 : 1, 3);
            throw AppException(QStringLiteral("Im Verzeichnis %1 liegen schon Dateien des Mandanten %2")
                                   .arg(QDir::toNativeSeparators(to), owner),
                               ErrorKind::InUse);
        }
    RollForwardRestores(from); // a year half restored moves whole
    const QStringList entries = EntriesOf(from);
    for (const QString& name : entries)
        if (const QString target = to + MovedName(name, oldFnr, newFnr); QFileInfo::exists(target))
            throw AppException(QStringLiteral("Im Verzeichnis %1 liegt schon %2")
                                   .arg(QDir::toNativeSeparators(to), QFileInfo(target).fileName()),
                               ErrorKind::InUse);
    const QString master = sys::FindPathNoCase(data + QLatin1String(kMandantFileName));
    if (!SqlExistsFile(master, QStringLiteral("FNR"), oldFnr))
        throw AppException(QStringLiteral("Der Mandant wurde nicht verschoben\r\n"
                                          "Der Mandant %1 ist im Mandantenstamm nicht vorhanden")
                               .arg(oldFnr));
    if (SqlExistsFile(master, QStringLiteral("FNR"), newFnr))
        throw AppException(QStringLiteral("Mandantenummer breits vergeben."), ErrorKind::InUse);
    // Nobody may have a table open while it moves.
    std::vector<std::unique_ptr<db::DbfFile>> held;
    HoldTables(from, oldFnr, held);
    WriteJournal(data, oldFnr, newFnr, step);
    try {
        FinishMove(data, oldFnr, newFnr, held, step);
    } catch (const AppException& e) {
        // the journal stays: the next start of the program finishes the move from it
        RaiseError(e.kind(),
                   QString::fromUtf8("Der Mandant %1 ist noch nicht vollständig verschoben; er wird "
                                     "beim nächsten Start des Programms fertig nach %2 verschoben.\n%3")
                       .arg(oldFnr, newFnr, e.message()));
    }
}
