#include "yearend/PrevYear.h"

#include "core/model/ClientYearTables.h"
#include "core/model/RestoreJournal.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/db/RecordScan.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "yearend/TableRepair.h"
#include "yearend/YearCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <functional>
#include <map>
#include <memory>

namespace {

int LiveRows(db::DbfFile& file) {
    int count = 0;
    db::RecordScan scan(file);
    for (scan.Start(); scan.Next();)
        ++count;
    return count;
}

// The tables of a year made whole beside their places ("$$REST_" names, no index), to go in place as one
// unit through a journal.
class TStagedYear {
public:
    TStagedYear(const QString& folder, const TTargetYear& target) : folder_(folder), hold_(folder) {
        for (QChar letter : {u'P', u'O', u'R', u'U'}) {
            const QString name = QFileInfo(target.Path(letter)).fileName();
            renames_.append({RestoreStagedName(name), name});
            paths_[letter.unicode()] = folder + RestoreStagedName(name);
        }
    }
    ~TStagedYear() {
        if (!journaled_)
            for (const auto& [letter, path] : paths_)
                QFile::remove(path);
    }
    TStagedYear(const TStagedYear&) = delete;
    TStagedYear& operator=(const TStagedYear&) = delete;

    QString Path(QChar letter) const { return paths_.at(letter.unicode()); }

    // Writes the staged table of the letter in the current layout of `kind` with the rows `rows` answers
    // (given the copy that finds the layout's fields).
    void Stage(QChar letter, TTableKind kind,
               const std::function<std::vector<TTableRow>(const TRowCopy&)>& rows) {
        const QString path = Path(letter);
        QFile::remove(path); // left by a creation killed before its journal
        db::DbfFile::Create(path, CurrentFields(kind));
        const auto file = db::DbfFile::Open(path, db::OpenMode::Exclusive);
        const TRowCopy copy(*file, kind);
        for (const TTableRow& row : rows(copy))
            file->Append(row);
    }

    // Syncs every staged table and writes the journal that puts them in place.
    std::unique_ptr<TRestoreJournal> Journal(const QString& unit) {
        for (const auto& [letter, path] : paths_)
            store::SyncFile(path);
        store::SyncFolder(folder_);
        auto journal = std::make_unique<TRestoreJournal>(folder_, unit, renames_);
        journaled_ = true;
        return journal;
    }

private:
    QString folder_;
    store::PrivateHold hold_;           // the staged tables are a running operation's
    std::map<char16_t, QString> paths_; // staged table by letter
    TRenameList renames_;               // staged name -> table name, the bookings last
    bool journaled_ = false;            // from then on the staged tables are the journal's
};

// The groups of a table by number as stored, each its first record, and every record.
void GroupsByNumber(const QString& groupsFile, QHash<QString, uint32_t>& groupOf,
                    std::vector<uint32_t>& records) {
    const auto groups = db::DbfFile::Open(groupsFile, db::OpenMode::Shared, true);
    db::RecordScan scan(*groups);
    const int gnr = scan.Field("GNR");
    for (scan.Start(); scan.Next();) {
        records.push_back(scan.recno());
        const QString number = groups->Value(scan.record(), gnr).toString();
        if (!groupOf.contains(number))
            groupOf.insert(number, scan.recno());
    }
}

} // namespace

bool CreatePrevYear(const TPrevYearJob& job) {
    const QString folder = IncludeSlash(sys::FindPathNoCase(job.clientFolder));
    const int year = job.oldest - 1;
    const QString unit = BuildClientYearFileName(job.fnr, year, u'U').left(7);
    RollForwardRestores(folder, unit); // a creation killed before it was done goes first
    TTargetYear target(folder, job.fnr, year);
    if (db::DbfFile* buch = target.Held(u'U')) {
        const int count = LiveRows(*buch);
        if (count > 0 &&
            !ui::AskYesNo(
                QString::fromUtf8("Im Jahr %1 sind bereits %2 Buchungen vorhanden!\r\nDiese Buchungen "
                                  "gehen verloren!\r\n\r\nSoll das Vorjahr trotzdem erstellt werden?")
                    .arg(year)
                    .arg(count),
                true, job.caption))
            return false;
    }
    const auto source = [&](QChar letter) {
        return folder + BuildClientYearFileName(job.fnr, job.oldest, letter);
    };
    // Every table of the year is made whole beside its place first, and only then are all four put in
    // place as one unit: a refusal or a full disk before that leaves the year as it was, and a process
    // killed while they go in place leaves a journal that the next opening of the client completes.
    TStagedYear staged(folder, target);
    std::unique_ptr<TRestoreJournal> journal;
    try {
        auto groups = ReadTableRows(source(u'P'), TTableKind::Gliederung);
        auto accounts = ReadTableRows(source(u'O'), TTableKind::Konten);
        auto types = ReadTableRows(source(u'R'), TTableKind::Belegart);
        staged.Stage(u'P', TTableKind::Gliederung, [&](const TRowCopy& copy) {
            RepairAccountGroupRows(groups, copy, folder);
            return groups;
        });
        QHash<QString, uint32_t> groupOf;
        std::vector<uint32_t> groupRecords;
        GroupsByNumber(staged.Path(u'P'), groupOf, groupRecords);
        QHash<uint32_t, int> counts;
        staged.Stage(u'O', TTableKind::Konten, [&](const TRowCopy& copy) {
            RepairAccountRows(accounts, copy, folder, groupOf, counts);
            return accounts;
        });
        {
            const auto stagedGroups = db::DbfFile::Open(staged.Path(u'P'), db::OpenMode::Exclusive);
            const int srec = stagedGroups->FieldIndex("SREC");
            for (const uint32_t recno : groupRecords)
                stagedGroups->Update(recno, {{srec, counts.value(recno, 0)}});
        }
        staged.Stage(u'R', TTableKind::Belegart, [&](const TRowCopy& copy) {
            RepairBookingTypeRows(types, copy, folder, year);
            return types;
        });
        staged.Stage(u'U', TTableKind::Buchungen, [](const TRowCopy&) { return std::vector<TTableRow>(); });
        journal = staged.Journal(unit);
    } catch (const AppException& e) {
        RaiseError(e.kind(), QString::fromUtf8("Das Jahr %1 wurde nicht erstellt, es bleibt, wie es war.\n%2")
                                 .arg(year)
                                 .arg(e.message()));
    }
    try {
        journal->Apply();
    } catch (const AppException& e) {
        RaiseError(e.kind(),
                   QString::fromUtf8("Das Jahr %1 ist noch nicht vollständig erstellt; es wird beim nächsten "
                                     "Öffnen des Mandanten fertig erstellt.\n%2")
                       .arg(year)
                       .arg(e.message()));
    }
    for (QChar letter : {u'P', u'O', u'R', u'U'})
        target.Release(letter);
    journal->Finish();
    return true;
}
