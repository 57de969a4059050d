#include "yearend/ClientInsert.h"

#include "core/model/MandRec.h"
#include "core/model/OlderUtils.h"
#include "core/model/PathRec.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/db/DbfFile.h"
#include "platform/settings/IniFile.h"
#include "platform/system/PathLookup.h"
#include "yearend/ClientFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariant>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

bool FnrExists(db::DbfFile& master, const QString& fnr) {
    const int field = master.FieldIndex(QStringLiteral("FNR"));
    QByteArray rec;
    const uint32_t count = master.RecordCount();
    for (uint32_t r = 1; r <= count; ++r)
        if (master.ReadRecord(r, rec) && !db::DbfFile::IsDeleted(rec.constData()) &&
            QString::fromLatin1(master.RawValue(rec.constData(), field)).trimmed() == fnr)
            return true;
    return false;
}

// The row of the client master made from the information file's section, each column by its type.
std::vector<QVariant> RowOf(const db::DbfFile& master, const settings::IniFile& ini, const QString& section) {
    std::vector<QVariant> values(master.fields().size());
    for (size_t i = 0; i < values.size(); ++i) {
        const db::FieldDef& f = master.fields()[i];
        const QString text = ini.Value(section, f.name).value_or(QString()).trimmed();
        switch (f.type) {
        case 'C':
            values[i] = text;
            break;
        case 'N':
        case 'F':
            values[i] = text.isEmpty() ? 0.0 : text.toDouble();
            break;
        case 'L':
            values[i] = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                        text == QLatin1String("1") ||
                        text.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
            break;
        default:
            break; // other columns stay empty
        }
    }
    return values;
}

} // namespace

TAppendSource ReadAppendSource(const QString& path) {
    static const QRegularExpression name(QStringLiteral("^A([0-9]{3})AZUW\\.DBF$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QFileInfo info(path);
    const auto m = name.match(info.fileName());
    if (!m.hasMatch())
        throw AppException(QStringLiteral("Dateiname ungültig"), ErrorKind::InvalidInput);
    TAppendSource s;
    s.fnr = m.captured(1);
    if (s.fnr == QLatin1String("000"))
        throw AppException(QStringLiteral("Ungültige Mandantennummer"), ErrorKind::InvalidInput);
    const settings::IniFile ini(info.absoluteFilePath());
    const QString section = QStringLiteral("EAFSTAXY.") + s.fnr;
    const auto value = [&](const char* key) {
        return ini.Value(section, QLatin1String(key)).value_or(QString()).trimmed();
    };
    // The number inside must be the number of the name: the folder is made from the name alone.
    if (value("FNR") != s.fnr)
        throw AppException(QStringLiteral("Die Mandantennummer in der Datei passt nicht zum Dateinamen"),
                           ErrorKind::InvalidInput);
    s.firma = value("FIRMA");
    if (s.firma.isEmpty())
        throw AppException(QStringLiteral("Die Datei nennt keine Firma"), ErrorKind::InvalidInput);
    s.strasse = value("STRASSE");
    s.ort = value("PLZ") + QLatin1Char(' ') + value("Ort");
    s.folder = TrimSlash(info.absolutePath());
    s.date = info.lastModified().toString(QStringLiteral("dd.MM.yyyy"));
    return s;
}

namespace {

// Where an insert builds the client's folder before it takes its place, and its journal: a copy of the
// information file, written once the folder is complete, that says the insert is to be finished.
QString InsertStage(const QString& data, const QString& fnr) {
    return data + QStringLiteral(".%1.insert~/").arg(fnr);
}
QString InsertJournal(const QString& data, const QString& fnr) {
    return data + QStringLiteral(".%1.insert~.jnl").arg(fnr);
}

// Renames the complete folder into its place (there is none, or an empty one removed before).
void PlaceFolder(const QString& stage, const QString& target) {
    if (::rename(QFile::encodeName(stage).constData(), QFile::encodeName(target).constData()) != 0)
        throw AppException(QStringLiteral("Das Verzeichnis '%1' kann nicht angelegt werden: %2")
                               .arg(QDir::toNativeSeparators(target), SystemErrorText(errno)));
}

// Finishes or undoes what an insert of `fnr` killed on the way left, under the writers' lock of the client
// master `master`: without a journal the staged folder goes; with one the folder is put in place and the
// row appended from it. Nothing but the insert's own names is touched.
void FinishInsert(const QString& data, const QString& fnr, db::DbfFile& master) {
    const QString stage = InsertStage(data, fnr);
    const QString journal = InsertJournal(data, fnr);
    const QString target = data + fnr + QLatin1Char('/');
    // the private file of a copy of the journal cut short
    for (const QString& name : QDir(data).entryList(
             {QStringLiteral("$$") + QFileInfo(journal).fileName() + u'*'}, QDir::Files | QDir::Hidden))
        QFile::remove(data + name);
    if (!QFileInfo::exists(journal)) {
        if (QFileInfo::exists(stage)) {
            QDir(stage).removeRecursively();
            store::SyncFolder(data);
        }
        return;
    }
    if (!QFileInfo(stage).isDir() && !QFileInfo(target).isDir()) {
        QFile::remove(journal); // nothing left to finish
        store::SyncFolder(data);
        return;
    }
    if (QFileInfo(stage).isDir()) {
        QDir().rmdir(target); // an empty folder of that number is no client's
        if (QFileInfo::exists(target)) {
            QDir(stage).removeRecursively(); // another's files there: the insert is undone
            QFile::remove(journal);
            store::SyncFolder(data);
            return;
        }
        PlaceFolder(stage, target);
        store::SyncFolder(data);
    }
    if (!FnrExists(master, fnr)) {
        const settings::IniFile ini(journal);
        master.Append(RowOf(master, ini, QStringLiteral("EAFSTAXY.") + fnr));
    }
    QFile::remove(journal);
    store::SyncFolder(data);
}

} // namespace

void FinishClientInserts(const QString& dataFolder) {
    static const QRegularExpression name(QStringLiteral("^\\.([0-9]{3})\\.insert~(\\.jnl)?$"));
    if (dataFolder.isEmpty())
        return;
    const QString data = TrimSlash(sys::FindPathNoCase(dataFolder));
    QStringList fnrs;
    for (const QString& entry : QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (const auto m = name.match(entry); m.hasMatch() && !fnrs.contains(m.captured(1)))
            fnrs << m.captured(1);
    if (fnrs.isEmpty())
        return;
    auto master = db::DbfFile::Open(sys::FindPathNoCase(data + QLatin1String(kMandantFileName)));
    db::WritersLock lock(*master, db::kWritersWaitMs);
    if (!lock.held())
        return; // an insert running elsewhere: its own
    for (const QString& fnr : fnrs)
        FinishInsert(data, fnr, *master);
}

void InsertClient(const QString& dataFolder, const QString& infoFile, const AppendRestore& restore,
                  const TInsertStepHook& step) {
    const auto done = [&step](TInsertStep s) {
        if (step)
            step(s);
    };
    const TAppendSource source = ReadAppendSource(infoFile);
    const QString data = TrimSlash(sys::FindPathNoCase(dataFolder));
    auto master = db::DbfFile::Open(sys::FindPathNoCase(data + QLatin1String(kMandantFileName)));
    // The check and the append under one lock: no other workstation inserts the same number between them.
    db::WritersLock lock(*master, db::kWritersWaitMs);
    if (!lock.held())
        throw AppException(QStringLiteral("Der Mandantenstamm wird gerade bearbeitet"), ErrorKind::InUse);
    FinishInsert(data, source.fnr, *master); // an insert of the number killed before
    if (FnrExists(*master, source.fnr))
        throw AppException(QStringLiteral("Die Mandantennummer '%1' existiert bereits").arg(source.fnr),
                           ErrorKind::InvalidInput);
    const QString target = data + source.fnr + QLatin1Char('/');
    if (QFileInfo::exists(target) && !QDir(target).isEmpty())
        throw AppException(
            QStringLiteral("Im Verzeichnis %1 liegen schon Dateien").arg(QDir::toNativeSeparators(target)),
            ErrorKind::InUse);
    // A file that is no table of its kind stops the insert here, before anything is written.
    for (const TListedFile& f :
         ListSetFiles(source.folder, QStringLiteral("A%1????.DBF").arg(source.fnr), GetProgramKind()))
        if (f.name.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive))
            CheckRestoreTable(source.folder + f.name);
    // The folder is made complete under a private name and takes its place only then; the journal written
    // before says that an insert killed from there on is finished at the next opening.
    const QString stage = InsertStage(data, source.fnr);
    const QString journal = InsertJournal(data, source.fnr);
    if (!QDir().mkpath(stage))
        throw AppException(QStringLiteral("Das Verzeichnis '%1' kann nicht angelegt werden")
                               .arg(QDir::toNativeSeparators(target)));
    bool placed = false;
    try {
        const settings::IniFile ini(source.folder + QFileInfo(infoFile).fileName());
        const std::vector<QVariant> row = RowOf(*master, ini, QStringLiteral("EAFSTAXY.") + source.fnr);
        const QString panel = QStringLiteral(" %1   %2 ").arg(source.fnr, source.firma);
        if (restore(source.folder, stage, target, source.fnr, panel) != 9999)
            throw AppException(
                QStringLiteral("Die Daten des Mandanten %1 wurden nicht übernommen, der Mandant wurde nicht "
                               "eingefügt.")
                    .arg(source.fnr));
        store::SyncFolder(stage);
        store::CopyFileChecked(source.folder + QFileInfo(infoFile).fileName(), journal,
                               [&](store::CopyStep s) {
                                   done(s == store::CopyStep::Written    ? TInsertStep::JournalWritten
                                        : s == store::CopyStep::Compared ? TInsertStep::JournalCompared
                                                                         : TInsertStep::JournalPlaced);
                               });
        QDir().rmdir(target);
        PlaceFolder(stage, target);
        placed = true;
        store::SyncFolder(data);
        done(TInsertStep::FolderPlaced);
        master->Append(row);
    } catch (...) {
        QDir(placed ? target : stage).removeRecursively();
        QFile::remove(journal);
        try {
            store::SyncFolder(data);
        } catch (const AppException&) {
            // the failure that stopped the insert is the one to tell
        }
        throw;
    }
    done(TInsertStep::RowAppended);
    QFile::remove(journal);
    try {
        store::SyncFolder(data);
    } catch (const AppException& e) {
        RaiseError(e.kind(),
                   QStringLiteral("Der Mandant %1 ist eingefügt.\n%2").arg(source.fnr, e.message()));
    }
}
