#include "yearend/Renumber.h"

#include "bookkeeping/ledger/BuchRec.h"
#include "bookkeeping/ledger/BuchScan.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/YearFileNames.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/TableReplace.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

const QString kNoData = QStringLiteral("Keine Daten vorhanden");

int Next(int n) {
    return std::min(n + 1, kHighestBelegNr);
}

} // namespace

std::vector<int> NewBelegNumbers(const std::vector<TNumberRow>& rows, TNumbering mode, int start) {
    std::vector<int> numbers;
    numbers.reserve(rows.size());
    if (rows.empty())
        return numbers;
    int n = mode == TNumbering::Continuous ? start - 1 : start;
    QDate counted = rows.front().date;
    for (const TNumberRow& row : rows) {
        switch (mode) {
        case TNumbering::Continuous:
            if (row.bm1 <= kBm1SplitHead)
                n = Next(n);
            break;
        case TNumbering::Daily:
            if (row.date != counted && row.bm1 != kBm1Counter) {
                counted = row.date;
                n = Next(n);
            }
            break;
        case TNumbering::Monthly:
            if (row.date.year() != counted.year() || row.date.month() != counted.month()) {
                counted = row.date;
                n = Next(n);
            }
            break;
        }
        numbers.push_back(n);
    }
    return numbers;
}

int RenumberBookings(const TYearFiles& files, const TRenumberJob& job,
                     const std::function<void(int done, int total)>& progress) {
    const auto refused = [](const AppException& e) {
        RaiseError(e.kind(),
                   QString::fromUtf8("Die Buchungen wurden nicht neu nummeriert, keine Belegnummer wurde "
                                     "geändert.\n%1")
                       .arg(e.message()));
    };
    // The table is built anew beside its place and put there whole: a renumbering cut short, by an error
    // or a kill, leaves every old number or every new one, never a mix.
    std::unique_ptr<db::DbfFile> file;
    try {
        file = db::DbfFile::Open(files.buch, db::OpenMode::Exclusive);
    } catch (const AppException& e) {
        try {
            RaiseNotOpened(files.buch, e.kind(), e.message());
        } catch (const AppException& notOpened) {
            refused(notOpened);
        }
    }
    InstallIndexTags();
    {
        const db::WritersLock lock(*file, 0); // nobody else has the table open: at once
        RepairMarkedSums(files, *file);       // a year a killed writer left open is repaired first
    }
    const int bba = file->FieldIndex(QStringLiteral("BBA"));
    const int bda = file->FieldIndex(QStringLiteral("BDA"));
    const int bbn = file->FieldIndex(QStringLiteral("BBN"));
    const int chron = file->FieldIndex(QStringLiteral("CHRON"));
    const int bm1 = file->FieldIndex(QStringLiteral("BM1"));
    const QDate from(job.year, job.fromMonth, 1);
    const QDate to = QDate(job.year, job.toMonth, 1).addMonths(1).addDays(-1);
    struct TRow {
        QByteArray chron;
        uint32_t recno;
        TNumberRow number;
        QString oldBbn, oldChron;
    };
    std::vector<TRow> rows;
    ForEachRecord(*file, [&](uint32_t recno, const char* raw) {
        if (file->Value(raw, bba).toString() != job.bba)
            return true;
        const QDate date = file->Value(raw, bda).toDate();
        if (!date.isValid() || date < from || date > to)
            return true;
        rows.push_back({file->RawValue(raw, chron),
                        recno,
                        {date, file->Value(raw, bm1).toInt()},
                        file->Value(raw, bbn).toString(),
                        file->Value(raw, chron).toString()});
        return true;
    });
    if (rows.empty())
        RaiseError(ErrorKind::NotFound, kNoData);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TRow& a, const TRow& b) { return a.chron < b.chron; });
    std::vector<TNumberRow> walk;
    for (const TRow& r : rows)
        walk.push_back(r.number);
    const std::vector<int> numbers = NewBelegNumbers(walk, job.mode, job.start);
    // The new bytes of number and sort key of each row that changes, by record number.
    struct TNewKey {
        QByteArray bbn, chron;
    };
    std::map<uint32_t, TNewKey> changes;
    const int total = int(rows.size());
    for (int i = 0; i < total; ++i) {
        const TRow& r = rows[size_t(i)];
        const QString number = QStringLiteral("%1").arg(numbers[size_t(i)], 4, 10, QLatin1Char('0'));
        const QString key = MakeChron(r.number.date, number);
        if (number != r.oldBbn || key != r.oldChron)
            changes[r.recno] = {file->Encode(bbn, number), file->Encode(chron, key)};
        if (progress)
            progress(i + 1, total);
    }
    TBelegRec type;
    LoadBelegRec(files.beleg, job.bba, type);
    if (changes.empty() && !(type.AART && TBelegBalanceWrite(*file, job.bba, type.ASA_A, {}).changed() > 0))
        return total; // the numbers are the new ones already
    const std::vector<db::FieldDef> fields = file->fields();
    const auto build = [&](db::DbfFile& old, db::DbfFile& built) {
        // Every record as it is, deleted ones too, so that record numbers stay; the changed ones with their
        // new number and sort key.
        const uint32_t count = old.RecordCount();
        const int length = old.recordLength();
        const uint32_t batch = uint32_t(std::max(1, (256 * 1024) / length));
        const db::FieldDef &bbnField = fields[size_t(bbn)], &chronField = fields[size_t(chron)];
        // (Encode gives a field's whole width: a text is cut or padded to it)
        QByteArray buffer;
        auto next = changes.begin();
        for (uint32_t first = 1; first <= count; first += batch) {
            const uint32_t n = old.ReadRecords(first, std::min(batch, count - first + 1), buffer);
            if (n == 0)
                break;
            for (; next != changes.end() && next->first < first + n; ++next) {
                char* record = buffer.data() + qsizetype(next->first - first) * length;
                const TNewKey& key = next->second;
                std::memcpy(record + bbnField.offset, key.bbn.constData(), size_t(key.bbn.size()));
                std::memcpy(record + chronField.offset, key.chron.constData(), size_t(key.chron.size()));
            }
            built.AppendRecords(buffer.left(qsizetype(n) * length));
        }
        // The running balance follows the rows in their new order.
        if (type.AART)
            TBelegBalanceWrite(built, job.bba, type.ASA_A, {}).Write();
        return count;
    };
    bool replaced = false;
    db::ReplaceOptions options;
    options.replaced = [&replaced] { replaced = true; };
    try {
        db::ReplaceTable(std::move(file), fields, build, options);
    } catch (const AppException& e) {
        if (!replaced)
            refused(e);
        // The new numbers are in the table already: the cause says what did not follow (the folder's way
        // to the disk, the old table kept as ".OLD").
        RaiseError(e.kind(),
                   QString::fromUtf8("Die Buchungen wurden neu nummeriert, %1 Belegnummer(n) geändert.\n%2")
                       .arg(changes.size())
                       .arg(e.message()));
    }
    return total;
}
