#include "yearend/Reorg.h"

#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "core/model/CountTexts.h"
#include "core/model/Leftovers.h"
#include "core/model/RestoreJournal.h"
#include "core/model/TextUtils.h"
#include "core/model/VersionCheck.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfFile.h"
#include "platform/db/TableReplace.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "yearend/BookingsPass.h"
#include "yearend/FolderNames.h"
#include "yearend/KeyTables.h"
#include "yearend/MandMasterUpdate.h"
#include "yearend/RawBooking.h"
#include "yearend/TableRepair.h"
#include "yearend/TableStructure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The question of a missing account or booking type: the text's part before its first "-", a blank line,
// the part after it, a blank line, the question.
QString MissingQuestion(const QString& text, const QString& question) {
    const qsizetype dash = text.indexOf(u'-');
    return text.left(dash) + QStringLiteral("\r\n\r\n") + text.mid(dash + 1) + QStringLiteral("\r\n\r\n") +
           question;
}

// Whether the year's sums are marked as not to be trusted: the mark under the name the program gives it, or
// one in other case among the folder's names.
bool SumsMarkedNow(const QString& buchPath, const TFolderNames& names) {
    const QFileInfo mark(SumsMarkPath(buchPath));
    struct stat st {};
    return ::stat(QFile::encodeName(mark.filePath()).constData(), &st) == 0 || names.Has(mark.fileName());
}

// The letter of a year table's kind in its file name.
QChar LetterOf(TTableKind kind) {
    switch (kind) {
    case TTableKind::Gliederung:
        return u'P';
    case TTableKind::Belegart:
        return u'R';
    case TTableKind::Konten:
        return u'O';
    default:
        return u'U';
    }
}

// Whether a table's file is as a replacement writes it, apart from its records: the header of a new table
// of its fields, then the `count` records its header counts and the end mark, nothing after them.
bool PlainFile(db::DbfFile& file, uint32_t count) {
    constexpr uint8_t kVersion = 0x03;   // the version byte of the tables the program makes
    constexpr int kDescriptorBytes = 32; // the header's head and each field's descriptor
    if (file.versionByte() != kVersion ||
        file.headerLength() != kDescriptorBytes * (int(file.fields().size()) + 1) + 1)
        return false;
    const uint64_t records = uint64_t(count) * uint64_t(file.recordLength());
    return file.CurrentStamp().size == uint64_t(file.headerLength()) + records + 1;
}
bool PlainFile(db::DbfFile& file) {
    return PlainFile(file, file.RecordCount());
}

// Whether a table of the current layout holds exactly `rows`, in order and as it would store them, and
// nothing else.
bool HoldsRows(db::DbfFile& file, const std::vector<TTableRow>& rows) {
    if (!PlainFile(file) || file.RecordCount() != rows.size())
        return false;
    QByteArray stored;
    if (file.ReadRecords(1, uint32_t(rows.size()), stored) != rows.size())
        return false;
    const int length = file.recordLength();
    const std::vector<db::FieldDef>& fields = file.fields();
    QByteArray record(length, ' ');
    try {
        for (size_t r = 0; r < rows.size(); ++r) {
            record.fill(' ');
            for (size_t i = 0; i < rows[r].size() && i < fields.size(); ++i) {
                const QByteArray bytes = file.Encode(int(i), rows[r][i]);
                std::memcpy(record.data() + fields[i].offset, bytes.constData(), size_t(bytes.size()));
            }
            if (std::memcmp(record.constData(), stored.constData() + qsizetype(r) * length, size_t(length)) !=
                0)
                return false;
        }
    } catch (const AppException&) {
        return false; // a value that does not fit: the replacement refuses it with its message
    }
    return true;
}

// The records of a small table of the current layout, read once. `plain`: the file is as a replacement
// writes it and holds no deleted record, so its records are the rows it would be written with.
struct TStoredTable {
    explicit TStoredTable(db::DbfFile& file) {
        const uint32_t counted = file.RecordCount();
        plain = PlainFile(file, counted);
        if (!plain)
            return;
        count = int(counted);
        plain = file.ReadRecords(1, counted, records) == counted;
        for (int i = 0; plain && i < count; ++i)
            plain = !db::DbfFile::IsDeleted(records.constData() + qsizetype(i) * file.recordLength());
    }
    QByteArray records;
    int count = 0;
    bool plain = false;
};

// The groups' counts of accounts as the account repair counts them, held by the stored group records.
bool GroupCountsStored(const db::DbfFile& glied, const TStoredTable& groups, const std::vector<int>& counts) {
    const int srec = glied.FieldIndex(QStringLiteral("SREC"));
    for (int i = 0; i < groups.count; ++i)
        if (srec < 0 || !HoldsAmount(glied, groups.records.constData() + qsizetype(i) * glied.recordLength(),
                                     srec, qint64(counts[size_t(i)]) * Money::kScale))
            return false;
    return true;
}

// The three small tables of a year as the repairs make them, in memory: groups, booking types, accounts.
struct TRepairedRows {
    std::vector<TTableRow> groups, types, accounts;
};

TRepairedRows RepairedRows(db::DbfFile& glied, db::DbfFile& beleg, db::DbfFile& konto,
                           const QString& folder) {
    TRepairedRows made;
    const TRowCopy groupCopy(glied, TTableKind::Gliederung);
    made.groups = ReadTableRows(glied, groupCopy);
    RepairAccountGroupRows(made.groups, groupCopy, folder);
    const TRowCopy typeCopy(beleg, TTableKind::Belegart);
    made.types = ReadTableRows(beleg, typeCopy);
    RepairBookingTypeRows(made.types, typeCopy, folder, YearOfYearFile(beleg.path()));
    const TRowCopy accountCopy(konto, TTableKind::Konten);
    made.accounts = ReadTableRows(konto, accountCopy);
    // the groups by number, each its first row; each counts its accounts
    const size_t gnr = size_t(groupCopy.Field("GNR")), srec = size_t(groupCopy.Field("SREC"));
    QHash<QString, uint32_t> groupOf;
    for (size_t i = 0; i < made.groups.size(); ++i)
        if (const QString number = made.groups[i][gnr].toString(); !groupOf.contains(number))
            groupOf.insert(number, uint32_t(i + 1));
    QHash<uint32_t, int> counts;
    RepairAccountRows(made.accounts, accountCopy, folder, groupOf, counts);
    for (size_t i = 0; i < made.groups.size(); ++i)
        made.groups[i][srec] = counts.value(uint32_t(i + 1), 0);
    return made;
}

// What the repairs work out before the first write: a failure there (their scratch table on a full disk or
// in a read-only folder) leaves the year as it was.
template <typename F> auto BeforeFirstWrite(int year, F&& work) {
    try {
        return work();
    } catch (const AppException& e) {
        RaiseError(e.kind(),
                   QString::fromUtf8("Das Jahr %1 wurde nicht reorganisiert, es bleibt, wie es war.\n%2")
                       .arg(year)
                       .arg(e.message()));
    }
}

// Whole records appended a batch at a time.
void AppendInBatches(db::DbfFile& built, const QByteArray& records) {
    constexpr qsizetype kBatchBytes = 1 << 20;
    const qsizetype batch =
        std::max<qsizetype>(built.recordLength(), kBatchBytes / built.recordLength() * built.recordLength());
    for (qsizetype at = 0; at < records.size(); at += batch)
        built.AppendRecords(records.mid(at, batch));
}

// The four tables of a year, in the order the run works on them.
constexpr std::array<TTableKind, 4> kYearKinds{TTableKind::Gliederung, TTableKind::Belegart,
                                               TTableKind::Konten, TTableKind::Buchungen};
using TYearTables = std::array<std::unique_ptr<db::DbfFile>, 4>;

// The paths of the four tables of a year in the client folder (`names` its names), after a restore of the
// year cut short is completed; a missing table raises.
std::array<QString, 4> YearTablePaths(const QString& folder, const QString& fnr, int year,
                                      TFolderNames& names) {
    const QString bookingsName = BuildClientYearFileName(fnr, year, u'U'); // the others differ in the letter
    if (const QString unit = bookingsName.left(7); names.HasJournal(unit)) {
        RollForwardRestores(folder, unit);
        names = TFolderNames(folder);
    }
    std::array<QString, 4> paths;
    for (size_t i = 0; i < kYearKinds.size(); ++i) {
        QString name = bookingsName;
        name[7] = LetterOf(kYearKinds[i]);
        paths[i] = names.Path(name);
        if (!names.Has(name))
            RaiseError(ErrorKind::NotFound, QStringLiteral("Datei (%1) konnte nicht geöffnet werden")
                                                .arg(QFileInfo(paths[i]).fileName()));
    }
    return paths;
}

// Every table of the year opened exclusively, in order; answers the path of the first one in use elsewhere.
std::optional<QString> OpenExclusively(const std::array<QString, 4>& paths, TYearTables& tables) {
    for (size_t i = 0; i < kYearKinds.size(); ++i) {
        try {
            tables[i] = db::DbfFile::Open(paths[i], db::OpenMode::Exclusive);
        } catch (const AppException& e) {
            if (e.kind() != ErrorKind::InUse)
                throw;
            return paths[i];
        }
    }
    return std::nullopt;
}

// The tables of an older layout brought into the current one; answers whether the bookings table was.
bool IntoCurrentLayout(TYearTables& tables, bool spareOld) {
    bool bookingsKept = false;
    InstallIndexTags();
    for (size_t i = 0; i < kYearKinds.size(); ++i)
        if (!InCurrentLayout(*tables[i], kYearKinds[i])) {
            tables[i] = BringIntoCurrentLayout(std::move(tables[i]), kYearKinds[i], spareOld);
            bookingsKept = bookingsKept || kYearKinds[i] == TTableKind::Buchungen;
        }
    return bookingsKept;
}

// The tables that are not `right` replaced by what the run made of them: the bookings by the pass's records,
// the others by their repaired `rows`. A right table keeps its file; its index is rebuilt where it does not
// match the records as read (`read`, null where they were not read whole).
void ReplaceWrongTables(TYearTables& tables, const std::array<bool, 4>& right,
                        const std::array<const std::vector<TTableRow>*, 3>& rows,
                        const std::array<const QByteArray*, 4>& read, const TPassResult& pass,
                        bool bookingsKept, bool spareOld) {
    for (size_t i = 0; i < kYearKinds.size(); ++i) {
        if (right[i]) {
            if (!tables[i]->IndexMatches(read[i]))
                tables[i]->RebuildIndex();
            continue;
        }
        db::ReplaceOptions options;
        if (kYearKinds[i] == TTableKind::Buchungen) {
            // the file before the run, whatever happens to it now; a restore's ".OLD" stays when spared
            options.keepOld =
                !bookingsKept &&
                !(spareOld && QFileInfo::exists(sys::FindPathNoCase(db::OldCopyPath(tables[i]->path()))));
            db::ReplaceTable(
                std::move(tables[i]), CurrentFields(kYearKinds[i]),
                [&pass](db::DbfFile&, db::DbfFile& built) {
                    AppendInBatches(built, pass.records);
                    return pass.count;
                },
                options);
        } else {
            options.keepOld = false; // an older layout was kept when it was brought up to date
            const std::vector<TTableRow>& repaired = *rows[i];
            db::ReplaceTable(
                std::move(tables[i]), CurrentFields(kYearKinds[i]),
                [&repaired](db::DbfFile&, db::DbfFile& built) {
                    for (const TTableRow& row : repaired)
                        built.Append(row);
                    return uint32_t(repaired.size());
                },
                options);
        }
    }
}

// The message on the incomplete rows the pass removed from the bookings table at `buchPath`.
QString RemovedText(const TPassResult& pass, const QString& buchPath) {
    QString text = CountBuchText(pass.removedCount, QStringLiteral("entfernt (unvollständig)"));
    text += QStringLiteral("\r\n\r\n") + pass.removed.join(QStringLiteral("\r\n"));
    if (pass.removedCount > kRemovedListed)
        text += QStringLiteral("\r\n...");
    text += QStringLiteral("\r\n\r\nDie bisherige Buchungsdatei bleibt als '%1' erhalten.")
                .arg(QFileInfo(db::OldCopyPath(buchPath)).fileName());
    return text;
}

} // namespace

TReorg::TReorg(TReorgSelector selector, TReorgHooks hooks)
    : selector_(std::move(selector)), hooks_(std::move(hooks)) {}

void TReorg::Step(TReorgStep step, TReorgMarker marker, const QString& file) const {
    if (hooks_.step)
        hooks_.step(step, marker, file);
}

bool TReorg::Ask(const QString& question) const {
    if (hooks_.ask)
        return hooks_.ask(question);
    ui::MessageRequest r;
    r.type = ui::MsgType::Confirmation;
    r.text = question;
    r.buttons = ui::BtnYes | ui::BtnNo;
    return ui::ShowMessage(r) == ui::BtnYes;
}

bool TReorg::AskToCreate(const QString& text, const QString& question) {
    if (refusals_.contains(text))
        return false;
    if (Ask(MissingQuestion(text, question)))
        return true;
    refusals_ << text;
    return false;
}

void TReorg::Tell(const QString& text) const {
    if (hooks_.tell)
        hooks_.tell(text);
    else
        ui::ShowInfoBox(text);
}

void TReorg::DeleteTempFiles(const QString& clientFolder, const QString& fnr) {
    Step(TReorgStep::TempFiles, TReorgMarker::Running);
    // The program's private names ("$$" names of its temporary folder, the reservation without extension
    // too), the private tables "_TMP_<host>_<pid>" and the old masks of the client folder.
    const QStringList tempMasks{QStringLiteral("$$*")};
    const QStringList clientMasks =
        leftovers::PrivateNameMasks() + QStringList{QStringLiteral("_???.DBF"), QStringLiteral("_TMP_*"),
                                                    QStringLiteral("B%1????.DBF").arg(fnr)};
    QStringList failed;
    const auto clean = [&](const QString& folder, const QStringList& masks) {
        if (folder.isEmpty())
            return;
        const QString where = sys::FindPathNoCase(folder);
        if (QFileInfo(where).isDir())
            failed << leftovers::Remove(where, masks);
    };
    if (!tempFolderDone_) {
        clean(selector_.tempFolder, tempMasks);
        tempFolderDone_ = allClients_;
    }
    clean(clientFolder, clientMasks);
    for (const QString& path : failed)
        ui::ShowErrorBox(QStringLiteral("Datei '%1' konnte nicht gelöscht werden").arg(path));
    Step(TReorgStep::TempFiles, TReorgMarker::Done);
}

bool TReorg::ReorganiseYear(const QString& fnr, const QString& clientFolder, int year, bool killReversals) {
    const QString folder = IncludeSlash(sys::FindPathNoCase(clientFolder));
    // a restore of the year cut short is completed before the year is worked on
    TFolderNames names = FolderNames(folder);
    const std::array<QString, 4> paths = YearTablePaths(folder, fnr, year, names);
    // Every table of the year is held from the first read until the last write: a table in use elsewhere
    // skips the year.
    TYearTables tables;
    if (const std::optional<QString> inUse = OpenExclusively(paths, tables)) {
        Tell(QStringLiteral("Mand. %1 Jahr %2 wird übersprungen:\r\ndie Datei '%3' ist in Gebrauch.")
                 .arg(fnr)
                 .arg(year)
                 .arg(*inUse));
        return false;
    }
    // A table of an older layout takes the current one first; its old file stays as ".OLD".
    const bool bookingsKept = IntoCurrentLayout(tables, spareOld_);
    db::DbfFile &glied = *tables[0], &beleg = *tables[1], &konto = *tables[2], &buch = *tables[3];
    const QString buchPath = buch.path();

    // What the repairs and the pass make of the year, in memory; nothing is written before it is known. The
    // three small tables are judged on their stored records first; only when the repairs would change one of
    // them, or the pass its sums, are all three repaired as rows.
    const TStoredTable storedGroups(glied), storedTypes(beleg), storedAccounts(konto);
    Step(TReorgStep::Groups, TReorgMarker::Running, QFileInfo(glied.path()).fileName());
    QHash<QByteArray, int> groupNumbers;
    bool kept = storedGroups.plain && BeforeFirstWrite(year, [&] {
                    return GroupRecordsKept(glied, storedGroups.records.constData(), storedGroups.count,
                                            folder, groupNumbers);
                });
    Step(TReorgStep::Groups, TReorgMarker::Done, QFileInfo(glied.path()).fileName());
    Step(TReorgStep::Types, TReorgMarker::Running, QFileInfo(beleg.path()).fileName());
    kept = kept && storedTypes.plain &&
           BookingTypeRecordsKept(beleg, storedTypes.records.constData(), storedTypes.count,
                                  YearOfYearFile(beleg.path()));
    Step(TReorgStep::Types, TReorgMarker::Done, QFileInfo(beleg.path()).fileName());
    Step(TReorgStep::Accounts, TReorgMarker::Running, QFileInfo(konto.path()).fileName());
    std::vector<int> groupCounts(size_t(storedGroups.count), 0);
    kept = kept && storedAccounts.plain && BeforeFirstWrite(year, [&] {
               return AccountRecordsKept(konto, storedAccounts.records.constData(), storedAccounts.count,
                                         folder, groupNumbers, groupCounts);
           });
    std::optional<TRepairedRows> made;
    const auto repaired = [&] {
        return BeforeFirstWrite(year, [&] { return RepairedRows(glied, beleg, konto, folder); });
    };
    if (!kept)
        made = repaired();
    Step(TReorgStep::Accounts, TReorgMarker::Done, QFileInfo(konto.path()).fileName());

    Step(TReorgStep::Bookings, TReorgMarker::Running, QFileInfo(buchPath).fileName());
    TKeyTables keys(konto, beleg);
    if (made)
        keys.TakeRows(made->accounts, made->types);
    else
        keys.TakeStored(storedAccounts.records.constData(), size_t(storedAccounts.count),
                        storedTypes.records.constData(), size_t(storedTypes.count));
    const TPassResult pass = PassBookings(
        buch, keys,
        {fnr, year, killReversals, hooks_.rows,
         [this](const QString& text, const QString& question) { return AskToCreate(text, question); }});
    // Only a table that differs from what the run made of it is replaced.
    std::array<bool, 4> right{true, true, true, !pass.changed && PlainFile(buch, pass.tableCount)};
    if (!made && !(keys.SumsStored(storedAccounts.records.constData(), storedTypes.records.constData(),
                                   buch.codePage()) &&
                   GroupCountsStored(glied, storedGroups, groupCounts)))
        made = repaired(); // row for row the stored records
    if (made) {
        keys.WriteSums(made->accounts, made->types, buch.codePage());
        right[0] = HoldsRows(glied, made->groups);
        right[1] = HoldsRows(beleg, made->types);
        right[2] = HoldsRows(konto, made->accounts);
    }
    const bool rewrite = std::find(right.begin(), right.end(), false) != right.end();
    const bool markedBefore = SumsMarkedNow(buchPath, names);
    // From the first write until the last sum is written the year's sums are not to be trusted.
    if (rewrite && !markedBefore)
        MarkSumsOpen(buchPath, TSumsMarkScope::SumsOnly); // the run leaves every BSA as it finds it
    const std::array<const std::vector<TTableRow>*, 3> rows{
        made ? &made->groups : nullptr, made ? &made->types : nullptr, made ? &made->accounts : nullptr};
    // the records as read above, where they are the table's
    const std::array<const QByteArray*, 4> read{storedGroups.plain ? &storedGroups.records : nullptr,
                                                storedTypes.plain ? &storedTypes.records : nullptr,
                                                storedAccounts.plain ? &storedAccounts.records : nullptr,
                                                right[3] ? &pass.records : nullptr};
    ReplaceWrongTables(tables, right, rows, read, pass, bookingsKept, spareOld_);
    if (rewrite || markedBefore)
        MarkSumsWritten(buchPath);
    for (auto& table : tables)
        table.reset();
    if (pass.removedCount > 0)
        Tell(RemovedText(pass, buchPath));
    if (hooks_.rows)
        hooks_.rows(0, 0);
    Step(TReorgStep::Bookings, TReorgMarker::Done, QFileInfo(buchPath).fileName());
    return true;
}

bool TReorg::ClientRun(bool allYears, bool killReversals) {
    const TReorgClient client = selector_.current();
    if (client.fnr.isEmpty() || client.years.isEmpty())
        return true;
    DeleteTempFiles(client.folder, client.fnr);
    bool complete = true;
    if (!allYears) {
        if (hooks_.year)
            hooks_.year(client.year);
        return ReorganiseYear(client.fnr, client.folder, client.year, killReversals);
    }
    // the year chosen before is chosen again however the run ends
    const int chosen = client.year;
    const ScopeGuard giveBack([this, chosen] {
        if (selector_.selectYear)
            selector_.selectYear(chosen);
    });
    for (qsizetype i = client.years.size() - 1; i >= 0; --i) {
        const int year = client.years[i];
        if (selector_.selectYear)
            selector_.selectYear(year);
        if (hooks_.year)
            hooks_.year(year);
        for (TReorgStep s :
             {TReorgStep::Groups, TReorgStep::Types, TReorgStep::Accounts, TReorgStep::Bookings})
            Step(s, TReorgMarker::Hidden);
        if (!ReorganiseYear(client.fnr, client.folder, year, killReversals))
            complete = false;
        if (!Running())
            return false;
    }
    return complete;
}

bool TReorg::Run(int kind, bool allYears, bool killReversals) {
    if (kind != ReorgAllClients)
        return ClientRun(allYears && kind != ReorgReversals, killReversals) && Running();
    Step(TReorgStep::Master, TReorgMarker::Running);
    if (selector_.updateMaster)
        selector_.updateMaster();
    else
        UpdateMandMaster(selector_.dataFolder, QString());
    Step(TReorgStep::Master, TReorgMarker::Done);
    bool complete = true;
    // The temporary folder is the same for every client: its files are looked at once, with the first.
    allClients_ = true;
    const ScopeGuard runOver([this] { allClients_ = tempFolderDone_ = false; });
    for (int i = 0; i < selector_.clientCount; ++i) {
        if (selector_.selectClient)
            selector_.selectClient(i);
        if (hooks_.client)
            hooks_.client(i, selector_.clientCount);
        // Reversed bookings stay: deleting them for every client would pass every client's password.
        if (!ClientRun(true, false))
            complete = false;
        if (!Running())
            return false;
    }
    if (complete)
        RecordRunningVersion();
    return complete;
}
