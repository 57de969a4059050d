#include "yearend/ClientFiles.h"

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "core/model/Leftovers.h"
#include "core/model/OlderUtils.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "core/model/RestoreJournal.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/WholeIo.h"
#include "platform/db/TableHeader.h"
#include "platform/db/TableReplace.h"
#include "platform/system/FileMask.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "yearend/Reorg.h"
#include "yearend/SafeList.h"
#include "yearend/TableStructure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

void SyncPath(const QString& path, bool folder) {
    if (folder)
        store::SyncFolder(path);
    else
        store::SyncFile(path);
}

[[noreturn]] void CopyFailed(const QString& source, const QString& cause) {
    throw AppException(QString::fromUtf8("Beim Kopiervorgang der Datei %1 ist ein Fehler aufgetreten\r\n%2")
                           .arg(QDir::toNativeSeparators(source), cause));
}

// "A001" of a mask of all years of a client ("A001????.DBF"); empty for any other mask.
QString ClientOfAllYearsMask(const QString& mask) {
    static const QRegularExpression all(QStringLiteral("^([AF])([0-9]{3})\\?\\?\\?\\?\\.DBF$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = all.match(mask);
    return m.hasMatch() ? m.captured(2) : QString();
}

} // namespace

std::vector<TListedFile> ListSetFiles(const QString& folder, const QString& mask, const QString& exclude) {
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    const QString settingsOf = ClientOfAllYearsMask(mask);
    const auto excluded = [&](const QString& name) {
        return !exclude.isEmpty() && name.toUpper().contains(exclude.toUpper());
    };
    QStringList tables;
    for (const QFileInfo& e : entries)
        if (sys::MatchesFileMask(e.fileName(), mask) && !excluded(e.fileName()))
            tables << e.completeBaseName().toUpper();
    std::vector<TListedFile> files;
    for (const QFileInfo& e : entries) {
        const QString name = e.fileName();
        if (name.startsWith('.') || excluded(name))
            continue;
        const bool inSet = sys::MatchesFileMask(name, mask) ||
                           (e.suffix().compare(QLatin1String("CDX"), Qt::CaseInsensitive) == 0 &&
                            tables.contains(e.completeBaseName().toUpper())) ||
                           (!settingsOf.isEmpty() && name.compare(QStringLiteral("DAT%1.INI").arg(settingsOf),
                                                                  Qt::CaseInsensitive) == 0);
        if (inSet)
            files.push_back({name, e.size(), e.lastModified()});
    }
    return files;
}

int YearOfMask(const QString& mask) {
    static const QRegularExpression year(QStringLiteral("^[AF][0-9]{3}([XY])([0-9]{2})"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = year.match(mask);
    if (!m.hasMatch())
        return 0;
    return (m.captured(1).toUpper() == QLatin1String("X") ? 1900 : 2000) + m.captured(2).toInt();
}

bool IsSameOrInside(const QString& target, const QString& source) {
    const auto clean = [](const QString& path) {
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        return TrimSlash(QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical));
    };
    const QString t = clean(target);
    const QString s = clean(source);
    return t.startsWith(s);
}

bool IsOnReadOnlyMedium(const QString& folder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return (info.f_flag & ST_RDONLY) != 0;
}

QString SafeFallbackFolder() {
    return TrimSlash(PathRec.ProgDrive) + QStringLiteral("ZARN_SAFE/");
}

QString DisketteFolder() {
    const QString folder =
        ReadParamIni(QStringLiteral("Diskette_Path"), QString(), QStringLiteral("ZARN.INI"))
            .toString()
            .trimmed();
    return TrimSlash(folder);
}

bool SameFileTime(const QDateTime& a, const QDateTime& b) {
    return a.isValid() && b.isValid() && std::abs(a.msecsTo(b)) < 2000;
}

TSetHold::TSetHold(const QString& folder, const std::vector<TListedFile>& files, int waitMs) {
    RollForwardRestores(folder);         // a year is copied whole, never half restored
    std::map<QString, TYearFiles> years; // by client and year, of the bookings tables in the set
    for (const TListedFile& f : files) {
        const bool master = f.name.compare(QLatin1String("EAFSTAXY.DBF"), Qt::CaseInsensitive) == 0;
        if (!master && !IsClientYearFile(f.name))
            continue;
        tables_.push_back(db::DbfFile::Open(folder + f.name));
        if (master)
            continue;
        const QString upper = f.name.toUpper();
        if (upper.at(7) == u'U') {
            TYearFiles& y = years[upper.left(7)];
            y.buch = folder + f.name;
            y.year = YearOfYearFile(f.name);
            const QString fnr = upper.mid(1, 3);
            y.konto = sys::FindPathNoCase(folder + BuildClientYearFileName(fnr, y.year, u'O'));
            y.beleg = sys::FindPathNoCase(folder + BuildClientYearFileName(fnr, y.year, u'R'));
            auto lock = std::make_unique<db::WritersLock>(*tables_.back(), waitMs);
            if (!lock->held())
                throw AppException(QString::fromUtf8("Die Datei %1 wird gerade bearbeitet")
                                       .arg(QDir::toNativeSeparators(folder + f.name)),
                                   ErrorKind::InUse);
            if (SumsMarked(y.buch))
                RepairMarkedSums(y, *tables_.back());
            locks_.push_back(std::move(lock));
        }
    }
}

TSetHold::~TSetHold() {
    locks_.clear();
    tables_.clear();
}

bool SameContent(const QString& source, const QString& target) {
    QFile a(source), b(target);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!a.atEnd()) {
        if (a.read(kChunk) != b.read(kChunk))
            return false;
    }
    return b.atEnd();
}

void CopyFileChecked(const QString& source, const QString& target, const TCopyStepHook& step) {
    try {
        store::CopyFileChecked(source, target, step);
    } catch (const AppException& e) {
        CopyFailed(source, e.message());
    }
    if (!SameContent(source, target) ||
        !SameFileTime(QFileInfo(source).lastModified(), QFileInfo(target).lastModified()))
        CopyFailed(source, QString::fromUtf8("Die Kopie gleicht der Quelle nicht"));
}

namespace {

// What the message of a unit refused says last.
QString NotRestored(const QString& unit) {
    const int year = YearOfMask(unit);
    return year > 0 ? QStringLiteral("\r\nDas Jahr %1 wurde nicht zurückgesichert, nichts wurde ersetzt.")
                          .arg(year)
                    : QStringLiteral("\r\nDie Datei wurde nicht zurückgesichert, nichts wurde ersetzt.");
}

// Raises where the files `got` of `unit` are not one backup's whole set as the list names it. A unit the
// list does not name passes: an earlier backup without a list left it.
void CheckOneBackup(const TSafeList& list, const QString& unit, const std::vector<TSafeEntry>& got,
                    const QString& source) {
    std::map<QString, QSet<QString>> namesOf; // by backup, the upper-cased names it listed of the unit
    for (const TSafeEntry& e : list.entries)
        if (RestoreUnitOf(e.name) == unit)
            namesOf[e.id] << e.name.toUpper();
    if (namesOf.empty())
        return;
    QSet<QString> gotNames;
    for (const TSafeEntry& g : got)
        gotNames << g.name.toUpper();
    QString missing;
    for (const auto& [id, listed] : namesOf) {
        const bool all = std::all_of(got.begin(), got.end(), [&](const TSafeEntry& g) {
            return std::any_of(list.entries.begin(), list.entries.end(),
                               [&](const TSafeEntry& e) { return e.id == id && SameSafeFile(e, g); });
        });
        if (!all)
            continue;
        if (listed == gotNames)
            return;
        QStringList absent = (listed - gotNames).values();
        absent.sort();
        missing = absent.first();
    }
    const int year = YearOfMask(unit);
    const QString folder = QDir::toNativeSeparators(source);
    QString text;
    if (year == 0)
        text = QStringLiteral(
                   "Die Datei '%1' gleicht nicht der gesicherten: sie wurde nach der Sicherung geändert")
                   .arg(QDir::toNativeSeparators(source + got.front().name));
    else if (!missing.isEmpty())
        text = QStringLiteral("Das Jahr %1 in '%2' ist keine vollständige Sicherung: die Datei %3 fehlt")
                   .arg(year)
                   .arg(folder, missing);
    else
        text =
            QStringLiteral("Das Jahr %1 in '%2' ist keine vollständige Sicherung: seine Dateien stammen aus "
                           "verschiedenen Sicherungen")
                .arg(year)
                .arg(folder);
    throw AppException(text + NotRestored(unit), ErrorKind::InvalidInput);
}

// A new backup's id: its time, then its process.
QString NewBackupId() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmsszzz")) +
           QStringLiteral("-%1").arg(::getpid());
}

void Step(const TBackupSteps& steps, TBackupStep step, int index) {
    if (steps.moved)
        steps.moved(step, index);
}

void MoveInPlace(const QString& staged, const QString& place, const QString& source) {
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(place).constData()) != 0)
        CopyFailed(source, SystemErrorText(errno));
}

// The moves that put the files `staged` (of `names`) in place in `folder` as the backup `id`: each new
// file with the file there before kept aside, then each earlier file of their units that the new backup
// has no successor for.
std::vector<TSafeMove> MovesOf(const QString& folder, const QString& id, const QStringList& names,
                               const QStringList& staged) {
    std::vector<TSafeMove> moves;
    QSet<QString> units, placed;
    for (int i = 0; i < names.size(); ++i) {
        const QString existing = sys::FindPathNoCase(folder + names[i]);
        const bool there = QFileInfo::exists(existing);
        const QString name = there ? QFileInfo(existing).fileName() : names[i];
        moves.push_back(
            {id, name, QFileInfo(staged[i]).fileName(),
             there ? QFileInfo(store::PrivateNameBeside(existing, QStringLiteral("kept"))).fileName()
                   : QString()});
        units << RestoreUnitOf(name);
        placed << name.toUpper();
    }
    const QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : present)
        if (units.contains(RestoreUnitOf(name)) && !placed.contains(name.toUpper()) &&
            !name.startsWith(u'.') && !name.startsWith(QLatin1String("$$")) &&
            name.compare(SafeListName(), Qt::CaseInsensitive) != 0)
            moves.push_back(
                {id,
                 name,
                 {},
                 QFileInfo(store::PrivateNameBeside(folder + name, QStringLiteral("kept"))).fileName()});
    return moves;
}

// The private files of backups that run no more.
void RemoveDeadBackupFiles(const QString& folder) {
    if (const QStringList left = SafePrivateFiles(folder); !left.isEmpty())
        leftovers::Remove(folder, left);
}

} // namespace

void BackupFiles(const QString& source, const QString& target, const QStringList& names,
                 const std::function<void(int index)>& progress, const TBackupSteps& steps) {
    const QString from = TrimSlash(source), to = TrimSlash(target);
    QSet<QString> units;
    for (const QString& name : names)
        units << RestoreUnitOf(name);
    // What an earlier backup cut short left: its replacement of these years ended, then the private files
    // of backups that run no more.
    SettleBackups(to, units);
    RemoveDeadBackupFiles(to);
    const store::PrivateHold hold(to); // the staged and kept files are a running backup's
    QStringList staged;
    const auto removeStaged = [&] {
        for (const QString& s : staged)
            QFile::remove(s);
    };
    try {
        for (int i = 0; i < names.size(); ++i) {
            if (progress)
                progress(i);
            staged << store::PrivateNameBeside(to + names[i], QStringLiteral("safe"));
            try {
                store::CopyFileChecked(from + names[i], staged.last(), steps.copy);
            } catch (const AppException& e) {
                CopyFailed(from + names[i], e.message());
            }
        }
    } catch (...) {
        removeStaged();
        throw;
    }
    TSafeList list;
    try {
        list = ReadSafeList(to).value_or(TSafeList{});
    } catch (const AppException&) {
        // a damaged list is written anew; what it named counts as unlisted
    }
    try {
        // Before the first file moves, the list names the new files beside the earlier ones and every move:
        // whatever stops the moves, each year can be ended old or new.
        const QString id = NewBackupId();
        const std::vector<TSafeMove> moves = MovesOf(to, id, names, staged);
        for (int i = 0; i < names.size(); ++i)
            if (SafeListed(names[i]))
                list.entries.push_back(SafeEntryOf(id, moves[size_t(i)].name, staged[i], to + names[i]));
        list.moves.insert(list.moves.end(), moves.begin(), moves.end());
        WriteSafeList(to, list);
        Step(steps, TBackupStep::Listed, -1);
        for (int i = 0; i < int(moves.size()); ++i) {
            const TSafeMove& m = moves[size_t(i)];
            if (!m.kept.isEmpty()) {
                store::KeepAs(to + m.name, to + m.kept);
                Step(steps, TBackupStep::Kept, i);
            }
            if (!m.staged.isEmpty()) {
                MoveInPlace(to + m.staged, to + m.name, from + names[i]);
                Step(steps, TBackupStep::Renamed, i);
            }
        }
        store::SyncFolder(QDir::cleanPath(to));
        SettleBackups(to, units, TSettleWay::Finish);
    } catch (...) {
        try {
            SettleBackups(to, units, TSettleWay::Undo);
        } catch (const AppException&) {
            // the list still names the replacement: the next backup or restore ends it
        }
        removeStaged();
        throw;
    }
}

namespace {

constexpr int kFlagsByte = 28; // index flag; byte 29 is the code-page mark

// The code-page mark of the table at `path`; raises naming it where its header cannot be read.
char CodePageMarkOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    char mark = 0;
    const qint64 got = fd < 0 ? -1 : io::ReadAt(fd, &mark, 1, kFlagsByte + 1);
    const int err = got < 0 ? errno : EIO;
    if (fd >= 0)
        ::close(fd);
    if (got != 1)
        throw AppException(QStringLiteral("Der Kopf der Tabelle '%1' kann nicht gelesen werden: %2")
                               .arg(QDir::toNativeSeparators(path), SystemErrorText(err)));
    return mark;
}

// A staged copy of a table: without its index flag and with the given code-page mark. A failure names
// the table the copy is for.
void DetachStaged(const QString& staged, char mark, const QString& table) {
    db::PatchTableHeader(
        staged, kFlagsByte, 2,
        [mark](QByteArray& bytes) {
            bytes[0] = 0;
            bytes[1] = mark;
        },
        table);
}

void MakeWritable(const QString& path) {
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
}

bool IsTable(const QString& name) {
    return IsClientYearFile(name) || IsAssetYearFile(name) ||
           name.compare(QLatin1String("EAFSTAXY.DBF"), Qt::CaseInsensitive) == 0;
}

// The fields every layout of a kind has, with their types: a table without them is not of that kind.
std::vector<std::pair<const char*, char>> KeyFieldsOf(TTableKind kind) {
    switch (kind) {
    case TTableKind::Gliederung:
        return {{"GNR", 'C'}, {"GBE", 'C'}, {"GART", 'C'}};
    case TTableKind::Konten:
        return {{"KNR", 'C'}, {"KBE", 'C'}, {"GNR", 'C'}};
    case TTableKind::Belegart:
        return {{"BBA", 'C'}, {"ABE_LANG", 'C'}};
    case TTableKind::Buchungen:
        return {{"JAHR", 'C'}, {"KNR", 'C'}, {"BBA", 'C'}, {"BBN", 'C'}, {"BDA", 'D'}, {"BBR", 'N'}};
    case TTableKind::Mandant:
        return {{"FNR", 'C'}};
    }
    return {};
}

// Refuses a staged copy that is not a table of the kind its name gives: a header and record length the
// table layer accepts, the key fields of its letter, and for booking types and bookings no field the
// current layout has no place for. `source` names the file in the refusal.
void CheckStagedTable(const QString& staged, const QString& name, const QString& source) {
    try {
        auto file = db::DbfFile::Open(staged, db::OpenMode::Shared, true);
        if (const auto kind = TableKindOf(name)) {
            for (const auto& [field, type] : KeyFieldsOf(*kind)) {
                const int i = RequiredField(*file, field);
                if (file->fields()[size_t(i)].type != type)
                    throw AppException(QStringLiteral("Das Feld %1 hat nicht den Typ %2")
                                           .arg(QLatin1String(field), QChar::fromLatin1(type)));
            }
            TRowCopy check(*file, *kind);
        }
    } catch (const AppException& e) {
        throw AppException(QStringLiteral("Die Datei %1 ist keine gültige Tabelle ihrer Art\r\n%2")
                               .arg(QDir::toNativeSeparators(source), e.message()),
                           ErrorKind::InvalidInput);
    }
}

} // namespace

void CheckRestoreTable(const QString& path) {
    CheckStagedTable(path, QFileInfo(path).fileName(), path);
}

namespace {

void RestoreUnit(const QString& source, const QString& target, const QString& unit, const QStringList& names,
                 const TSafeList* list, const TRestoreSteps& steps) {
    RollForwardRestores(target, unit, steps.journal); // one killed before finishing goes first
    const store::PrivateHold hold(target);            // the staged files are a running restore's
    // Every table of the unit that is there already is held until its new file is in place.
    std::vector<std::unique_ptr<db::DbfFile>> held;
    for (const QString& name : names) {
        if (!IsTable(name))
            continue;
        const QString existing = sys::FindPathNoCase(target + name);
        if (QFileInfo::exists(existing))
            held.push_back(db::DbfFile::Open(existing, db::OpenMode::Exclusive));
    }
    QStringList staged;
    TRenameList renames;
    const auto removeStaged = [&] {
        for (const QString& s : staged)
            QFile::remove(s);
    };
    std::unique_ptr<TRestoreJournal> journal;
    try {
        std::vector<TSafeEntry> got; // what was staged, as the backup's list would name it
        for (const QString& name : names) {
            const QString s = target + RestoreStagedName(name);
            staged << s;
            ::CopyFileChecked(source + name, s, steps.copy); // the checked copy of this unit, not db's
            if (list) // the copy equals its source, which names a failure
                got.push_back(SafeEntryOf({}, name, source + name));
            MakeWritable(s);
            const QString existing = sys::FindPathNoCase(target + name);
            if (IsTable(name)) {
                try {
                    DetachStaged(s, CodePageMarkOf(QFileInfo::exists(existing) ? existing : source + name),
                                 target + name);
                } catch (const AppException& e) {
                    throw AppException(e.message() + NotRestored(unit), e.kind());
                }
                CheckStagedTable(s, name, source + name);
                // held open, so that no workstation's cleanup takes it for a leftover
                held.push_back(db::DbfFile::Open(s, db::OpenMode::Shared));
            }
            renames.append({RestoreStagedName(name), QFileInfo(existing).fileName()});
        }
        if (list)
            CheckOneBackup(*list, unit, got, source);
        journal = std::make_unique<TRestoreJournal>(target, unit, renames, steps.journal);
    } catch (...) {
        held.clear();
        removeStaged();
        throw;
    }
    // From here the unit goes in whole: what a failure or a kill leaves undone, the next opening of the
    // year completes from the journal.
    try {
        journal->Apply();
    } catch (const AppException& e) {
        throw AppException(QStringLiteral("%1\r\nDie Rücksicherung wird beim nächsten Öffnen des Jahres "
                                          "vervollständigt")
                               .arg(e.message()),
                           e.kind());
    }
    held.clear();
    journal->Finish();
}

} // namespace

QStringList RestoreFiles(const QString& source, const QString& target, const QStringList& names,
                         QStringList* errors, const TRestoreSteps& steps) {
    std::map<QString, QStringList> units;
    for (const QString& name : names)
        if (!name.toUpper().endsWith(QLatin1String(".CDX"))) // the index is built anew
            units[RestoreUnitOf(name)] << name;
    // A year a backup cut short left under way is ended first, old or new, and taken with the files it
    // then has.
    const QString from = TrimSlash(source);
    QSet<QString> unitSet;
    for (const auto& [unit, files] : units)
        unitSet << unit;
    try {
        const QSet<QString> ended = SettleBackups(from, unitSet);
        RemoveDeadBackupFiles(from);
        const QStringList present =
            QDir(from).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& unit : ended) {
            QStringList& files = units[unit];
            files.clear();
            for (const QString& name : present)
                if (RestoreUnitOf(name) == unit && SafeListed(name) && !name.startsWith(QLatin1String("$$")))
                    files << name;
        }
    } catch (const AppException&) {
        // left under way (a folder that cannot be written): each year is checked as it is found
    }
    // A backup's list tells a year that is not one backup's whole set; a backup without one is taken as it
    // is.
    std::optional<TSafeList> list;
    QString unreadable;
    try {
        list = ReadSafeList(from);
    } catch (const AppException& e) {
        unreadable = e.message();
    }
    QStringList restored;
    for (const auto& [unit, files] : units) {
        try {
            if (!unreadable.isEmpty())
                throw AppException(unreadable + NotRestored(unit));
            RestoreUnit(TrimSlash(source), TrimSlash(target), unit, files, list ? &*list : nullptr, steps);
            restored << files;
        } catch (const AppException& e) {
            if (errors)
                *errors << e.message();
        }
    }
    return restored;
}

ui::Button AskOverwrite(const QString& target, const QString& source) {
    const auto time = [](const QString& file) {
        return QFileInfo(file).lastModified().toString(QStringLiteral("dd.MM.yyyy - hh:mm:ss"));
    };
    ui::MessageRequest q;
    q.type = ui::MsgType::Confirmation;
    q.text = QStringLiteral("Datei %1 / %2\r\n\r\nvon Datei %3 / %4 überschreiben")
                 .arg(QDir::toNativeSeparators(target), time(target), QDir::toNativeSeparators(source),
                      time(source));
    q.buttons = ui::BtnYes | ui::BtnNo | ui::BtnYesToAll;
    q.defaultButton = ui::BtnYes;
    return ui::ShowMessage(q);
}

void RecomputeYears(const QString& clientFolder, const QString& fnr, const QList<int>& years) {
    const QString folder = TrimSlash(clientFolder);
    for (int year : years) {
        TYearFiles files;
        files.buch = sys::FindPathNoCase(folder + BuildClientYearFileName(fnr, year, u'U'));
        files.konto = sys::FindPathNoCase(folder + BuildClientYearFileName(fnr, year, u'O'));
        files.beleg = sys::FindPathNoCase(folder + BuildClientYearFileName(fnr, year, u'R'));
        files.year = year;
        if (!QFileInfo::exists(files.buch))
            continue;
        auto buch = db::DbfFile::Open(files.buch);
        db::WritersLock lock(*buch, db::kWritersWaitMs);
        if (!lock.held())
            throw AppException(QStringLiteral("Die Datei %1 wird gerade bearbeitet")
                                   .arg(QDir::toNativeSeparators(files.buch)),
                               ErrorKind::InUse);
        MarkSumsOpen(files.buch);
        RepairMarkedSums(files, *buch);
    }
}

void ReorganiseRestoredYears(const QString& clientFolder, const QString& fnr, const QList<int>& years) {
    const QString folder = TrimSlash(clientFolder);
    TReorg reorg({}, {});
    reorg.SpareOldCopies(true);
    for (int year : years) {
        bool complete = true;
        for (QChar letter : {u'P', u'O', u'R', u'U'})
            complete =
                complete &&
                QFileInfo::exists(sys::FindPathNoCase(folder + BuildClientYearFileName(fnr, year, letter)));
        if (complete)
            reorg.ReorganiseYear(fnr, folder, year, false);
        else
            RecomputeYears(folder, fnr, {year});
    }
}

void SyncFolder(const QString& folder) {
    SyncPath(folder, true);
}
