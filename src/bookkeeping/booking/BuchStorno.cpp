#include "bookkeeping/booking/BuchStorno.h"

#include "bookkeeping/ledger/BuchScan.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/ui/WaitCursor.h"

#include <QSet>
#include <algorithm>
#include <cstring>
#include <optional>

namespace {

QString GroupFailure() {
    return QStringLiteral("Stornobuchungen nicht ordnungsgemäß durchgeführt");
}

struct TTarget {
    uint32_t recno = 0;
    TBuchRec stored;
};

// The stored rows whose numeric field `field` holds `value`, and the highest running number of the year;
// `sums` (when given) sees every live row.
std::vector<TTarget> FindRows(db::DbfFile& file, const char* field, qint32 value, qint32& maxRecNo,
                              TPassSums* sums) {
    const int index = file.FieldIndex(QLatin1String(field));
    const db::FieldDef& def = file.fields()[size_t(index)];
    const QByteArray key = file.Encode(index, qlonglong(value));
    TMaxRecNo max(file);
    std::vector<TTarget> found;
    ForEachRecord(file, [&](uint32_t recno, const char* raw) {
        max.Add(raw);
        if (sums)
            sums->Add(raw);
        if (std::memcmp(raw + def.offset, key.constData(), size_t(def.width)) == 0) {
            TTarget t;
            t.recno = recno;
            ReadBuchRecFromRecord(file, raw, t.stored);
            found.push_back(std::move(t));
        }
        return true;
    });
    maxRecNo = max.Value();
    return found;
}

// Writes the counter rows and then the marks of `targets` (active rows); takes back what was written when
// a write fails and raises `failure` (empty: the cause alone).
std::vector<uint32_t> WriteReversal(db::DbfFile& file, const std::vector<TTarget>& targets, qint32 maxRecNo,
                                    const QString& failure) {
    const int bte = file.FieldIndex(QStringLiteral("BTE"));
    const int bm1 = file.FieldIndex(QStringLiteral("BM1"));
    const int bzz = file.FieldIndex(QStringLiteral("BZZ"));
    // Everything encoded before anything is written: a value that does not fit is refused untouched.
    std::vector<std::vector<QVariant>> counters;
    std::vector<std::vector<std::pair<int, QVariant>>> marks, restores;
    for (const TTarget& t : targets) {
        TBuchRec marked = t.stored;
        marked.BTE = ReversedText(t.stored.BTE);
        marked.BM1 = kBm1Reversed;
        marked.BZZ = QString(kBzzReversed);
        counters.push_back(BuchRecValues(file, CounterRow(marked, ++maxRecNo)));
        marks.push_back({{bte, marked.BTE}, {bm1, qlonglong(marked.BM1)}, {bzz, marked.BZZ}});
        restores.push_back({{bte, t.stored.BTE}, {bm1, qlonglong(t.stored.BM1)}, {bzz, t.stored.BZZ}});
        for (const auto& [field, value] : marks.back())
            file.Encode(field, value);
    }
    std::vector<uint32_t> appended;
    size_t markedCount = 0;
    try {
        for (const auto& values : counters)
            appended.push_back(file.Append(values));
        for (; markedCount < targets.size(); ++markedCount)
            file.Update(targets[markedCount].recno, marks[markedCount]);
    } catch (const AppException& e) {
        // Taking back rewrites records in place and never grows the file.
        for (size_t i = 0; i < markedCount; ++i) {
            try {
                file.Update(targets[i].recno, restores[i]);
            } catch (const AppException&) {
            }
        }
        for (uint32_t recno : appended) {
            try {
                file.SetDeleted(recno, true);
            } catch (const AppException&) {
            }
        }
        if (failure.isEmpty())
            throw;
        RaiseError(e.kind(), failure + u'\n' + e.message());
    }
    return appended;
}

// Recomputes the sums of every account and booking type of the rows in one more read of the year.
void UpdateSums(const TYearFiles& files, db::DbfFile& file, const std::vector<TTarget>& targets) {
    QStringList accounts, types;
    for (const TTarget& t : targets) {
        if (!accounts.contains(t.stored.KNR))
            accounts.push_back(t.stored.KNR);
        if (!types.contains(t.stored.BBA))
            types.push_back(t.stored.BBA);
    }
    RecomputeSums(files, file, accounts, types);
}

// Reverses the active rows whose `field` holds `value`. With the row `known` (as the journal shows it) the
// sums of its account and booking type are taken in the same read that finds the rows, so a reversal that
// touches only those needs one read of the year.
int Reverse(const TYearFiles& files, const char* field, qint32 value, const QString& failure,
            const TBuchRec* known = nullptr) {
    ui::WaitCursor wait;
    auto file = OpenYearTable(files.buch);
    // Out of the moment in which a posting takes its running number.
    TSumsWriter writer(files, *file);
    std::optional<TPassSums> sums;
    if (known)
        sums.emplace(*file, QStringList{known->KNR}, QStringList{known->BBA});
    qint32 maxRecNo = 0;
    const std::vector<TTarget> rows = FindRows(*file, field, value, maxRecNo, sums ? &*sums : nullptr);
    if (rows.empty())
        RaiseError(ErrorKind::NotFound, QStringLiteral("Buchung nicht gefunden"));
    std::vector<TTarget> active;
    for (const TTarget& t : rows)
        if (t.stored.BM1 < kBm1Reversed)
            active.push_back(t);
    if (active.empty())
        RaiseError(ErrorKind::InvalidInput, QStringLiteral("Buchung bereits storniert"));
    writer.Rows();
    const std::vector<uint32_t> appended = WriteReversal(*file, active, maxRecNo, failure);
    writer.Sums();
    const bool covered = sums && std::all_of(active.begin(), active.end(), [&](const TTarget& t) {
                             return t.stored.KNR == known->KNR && t.stored.BBA == known->BBA;
                         });
    if (!covered) {
        UpdateSums(files, *file, active);
        writer.Done();
        return int(active.size());
    }
    // the marks leave amounts, account and type as they were: the counter rows as stored are what changed
    QByteArray written;
    for (uint32_t recno : appended)
        if (file->ReadRecord(recno, written))
            sums->Add(written.constData());
    WriteSums(files, *sums);
    writer.Done();
    return int(active.size());
}

} // namespace

QString ReversedText(const QString& bte) {
    return (bte.leftJustified(25) + QStringLiteral(" *STO")).left(30);
}

TBuchRec CounterRow(const TBuchRec& reversed, qint32 recNo) {
    TBuchRec c = reversed;
    for (Money TBuchRec::*amount : {&TBuchRec::BBR, &TBuchRec::BST, &TBuchRec::BST_1, &TBuchRec::BNE,
                                    &TBuchRec::BBR_SPL, &TBuchRec::BBR_H1, &TBuchRec::BBR_H2})
        c.*amount = -(c.*amount);
    c.REC_NO = recNo;
    c.BM1 = kBm1Counter;
    return c;
}

int ReverseBookingGroup(const TYearFiles& files, qint32 group) {
    return Reverse(files, "REC", group, GroupFailure());
}

void ReverseSingleBooking(const TYearFiles& files, qint32 recNo) {
    Reverse(files, "REC_NO", recNo, {});
}

void ReverseBooking(const TYearFiles& files, const TBuchRec& row) {
    if (row.BM1 >= kBm1Reversed)
        RaiseError(ErrorKind::InvalidInput, QStringLiteral("Buchung bereits storniert"));
    if (row.KNR == KnrSplit || row.BM1 != kBm1Ordinary)
        Reverse(files, "REC", row.REC, GroupFailure(), &row);
    else
        Reverse(files, "REC_NO", row.REC_NO, {}, &row);
}

QString ReverseQuestion(const TBuchRec& row) {
    const QString gap = QStringLiteral("\r\n\r\n");
    return QStringLiteral("BUCHUNG %1 [%2] [%3] [%4] %5 STORNIEREN ?")
        .arg(gap, row.KNR, row.BDA.toString(QStringLiteral("dd.MM.yyyy")), row.BTE, gap);
}

std::vector<Money> RunningBalances(const std::vector<TBuchRec>& rows, Money start) {
    std::vector<Money> balances;
    balances.reserve(rows.size());
    for (const TBuchRec& r : rows) {
        start += r.BBR_H1 - r.BBR_H2;
        balances.push_back(start);
    }
    return balances;
}

void RecalcBelegRunningBalance(const TYearFiles& files, const QString& code, bool clearFirst, Money start,
                               const TBelegBalanceScope& scope) {
    ui::WaitCursor wait;
    auto file = OpenYearTable(files.buch);
    // Nobody appends a booking between the balances computed and written.
    TSumsWriter writer(files, *file);
    const std::vector<TRecordChange> changes =
        BelegRunningBalanceChanges(*file, code, clearFirst, start, scope);
    writer.Rows();
    WriteAllOrNothing(changes);
    writer.Done();
}

bool DeleteCustomerBooking(const TYearFiles& files, const TBuchRec& rec) {
    // Out of the moment in which a posting sums the year under the writers' lock.
    auto file = OpenYearTable(files.buch);
    TSumsWriter writer(files, *file);
    int deleted = 0;
    {
        auto conn = CreateAdsConnection(files.buch);
        writer.Rows();
        deleted = conn->Execute(QStringLiteral("DELETE FROM \"%1\" WHERE (rec_no = %2) AND (bm1 = %3);")
                                    .arg(files.buch)
                                    .arg(rec.REC_NO)
                                    .arg(kBm1Ordinary));
    }
    writer.Sums();
    if (deleted > 0) {
        TY::UpdateBelegSaldo(files.beleg, files.buch, rec.BBA);
        TY::UpdateKontoSaldo(files.konto, files.buch, rec.KNR);
    }
    writer.Done();
    return deleted > 0;
}
