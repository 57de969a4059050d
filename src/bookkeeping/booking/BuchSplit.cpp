/*
 * Keeps the books of a split booking: a head row and its part rows share one group number REC, and
 * those still being entered carry '#' in BMZ. The open amount is recomputed from the stored rows
 * each time, and a zero result is what closes a group by clearing its marks. Form state in
 * TBuchEntry is refreshed from these reads. The two functions that rewrite or delete a group's
 * rows go through TSumsWriter in the order Rows, Sums, Done, so that balances follow the rows.
 */
#include "bookkeeping/booking/BuchSplit.h"

#include "bookkeeping/ledger/BuchRec.h"
#include "bookkeeping/ledger/BuchScan.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"
#include "platform/system/Format.h"

#include <QStringList>
#include <cstring>

namespace {

// Shared by clearing and deleting, so both reach the same rows. Once the mark is gone a group no
// longer matches, though its REC stays.
QString OpenRowsOf(qint32 group) {
    return QStringLiteral("(bmz = '#') AND (rec = %1)").arg(group);
}

// A blank kind becomes a space, which matches none of the digits compared in CheckSplitPartSide.
QChar KindOf(const QString& bea) {
    const QChar c = FirstNonBlank(bea);
    return c.isNull() ? QChar(u' ') : c;
}

} // namespace

// Expense head of 120 with tax 20 opens at 100; an expense part of 70 leaves 30, and a private
// expense of 30, stored as -30, brings it to 0. Without marked rows the result is also zero.
// headWithoutTax is set only when a head is met, so the caller must preset it.
Money GetSplitRemainder(const QString& buchFile, qint32 group, bool& headWithoutTax) {
    auto conn = CreateAdsConnection(buchFile);
    db::Query q(*conn,
                QStringLiteral("SELECT * FROM \"%1\" u WHERE (u.bmz = '#') AND (u.rec = %2) ORDER BY u.bm1")
                    .arg(buchFile)
                    .arg(group));
    q.Open();
    Money r;
    bool expense = false;
    for (q.First(); !q.Eof(); q.Next()) {
        TBuchRec row;
        ReadBuchRecFromQuery(q, row);
        if (row.KNR == KnrSplit) {
            // This assigns rather than adds, so the head has to come before its parts; the sort by
            // BM1 serves that.
            r = row.BBR_SPL - row.BST;
            headWithoutTax = row.BST.IsZero();
            expense = row.BMM == QString(kBmmExpense);
            continue;
        }
        const QChar kind = KindOf(row.BEA);
        // a part on the head's own side lowers the open amount, one on the other side raises it
        if (IsExpenseKind(kind))
            r = expense ? r - row.BBR : r + row.BBR;
        else if (IsIncomeKind(kind) || IsPrivateKind(kind))
            r = expense ? r + row.BBR : r - row.BBR;
    }
    // Callers test the result with IsZero to decide whether the split is complete.
    return RoundCurr(r);
}

// Searches by BM1 and not by the mark, so the head is found even after its group was closed.
void ReadSplitHead(const QString& buchFile, qint32 group, bool& isExpense, bool& withoutTax) {
    isExpense = withoutTax = false;
    auto conn = CreateAdsConnection(buchFile);
    db::Query q(*conn, QStringLiteral("SELECT u.bst,u.bmm FROM \"%1\" u WHERE (u.bm1 = %2) AND (u.rec = %3)")
                           .arg(buchFile)
                           .arg(kBm1SplitHead)
                           .arg(group));
    q.Open();
    if (q.IsEmpty())
        return;
    withoutTax = q.AsMoney(QStringLiteral("BST")).IsZero();
    isExpense = q.AsString(QStringLiteral("BMM")) == QString(kBmmExpense);
}

// Needs the head's group number in part.REC and the account's kind in part.BEA, which
// TBuchPoster::Check fills in beforehand.
void CheckSplitPartSide(const QString& buchFile, const TBuchRec& part) {
    if (part.BM1 != kBm1SplitPart)
        return;
    bool isExpense = false, withoutTax = false;
    ReadSplitHead(buchFile, part.REC, isExpense, withoutTax);
    // only an expense head carries a tax (an income head never does, and no head reads as neither)
    if (!isExpense || withoutTax)
        return;
    const QChar kind = KindOf(part.BEA);
    if (kind == u'0' || kind == u'1' || kind == u'6')
        RaiseError(ErrorKind::InvalidAccount,
                   QStringLiteral("Falsche Kontoart\r\n(NUR Ausgaben,Anlagen,Vorsteuer und Privat"));
}

int ClearOpenSplitMarks(const QString& buchFile, qint32 group) {
    return SqlUpdateFile(buchFile, QStringLiteral("BMZ = ' '"), OpenRowsOf(group));
}

// Takes all rows of the group, marked or not, and rewrites the head too. Without a head nothing is
// written.
void CopySplitHeadToParts(const TYearFiles& files, qint32 group) {
    QStringList types;
    auto file = OpenYearTable(files.buch);
    TSumsWriter writer(files, *file);
    {
        const int recField = file->FieldIndex(QStringLiteral("REC"));
        const db::FieldDef& recDef = file->fields()[size_t(recField)];
        // The group number is encoded as the column stores it, so rows of other groups are skipped
        // by a byte comparison without being parsed.
        const QByteArray key = file->Encode(recField, qlonglong(group));
        std::vector<std::pair<uint32_t, TBuchRec>> rows;
        const TBuchRec* head = nullptr;
        ForEachRecord(*file, [&](uint32_t recno, const char* raw) {
            if (std::memcmp(raw + recDef.offset, key.constData(), size_t(recDef.width)) == 0) {
                TBuchRec r;
                ReadBuchRecFromRecord(*file, raw, r);
                rows.emplace_back(recno, r);
            }
            return true;
        });
        // The pointer is taken only once the vector is complete, since growing it would move the
        // elements.
        for (const auto& [recno, r] : rows)
            if (r.BM1 == kBm1SplitHead)
                head = &r;
        if (!head)
            return;
        const std::vector<std::pair<int, QVariant>> changes = {
            {file->FieldIndex(QStringLiteral("BBA")), head->BBA},
            {file->FieldIndex(QStringLiteral("BBN")), head->BBN},
            {file->FieldIndex(QStringLiteral("BMO")),
             QStringLiteral("%1").arg(head->BMO.trimmed().toInt(), 2)},
            {file->FieldIndex(QStringLiteral("BDA")), head->BDA},
            {file->FieldIndex(QStringLiteral("CHRON")), MakeChron(head->BDA, head->BBN)}};
        types.push_back(head->BBA);
        writer.Rows();
        // Each row's former booking type is noted before it is overwritten: the old type loses the
        // row and the head's type gains it, so both need a new balance. Accounts and amounts don't
        // change here.
        for (const auto& [recno, r] : rows) {
            if (!types.contains(r.BBA))
                types.push_back(r.BBA);
            file->Update(recno, changes);
        }
    }
    writer.Sums();
    for (const QString& bba : types)
        TY::UpdateBelegSaldo(files.beleg, files.buch, bba);
    writer.Done();
}

int CancelSplit(const TYearFiles& files, qint32 group) {
    // parts that add up to the head make a complete booking, whatever its marks say: it keeps its rows
    bool withoutTax = true;
    if (GetSplitRemainder(files.buch, group, withoutTax).IsZero()) {
        ClearOpenSplitMarks(files.buch, group);
        return 0;
    }
    // Accounts and booking type must be collected before the delete, as the rows that name them
    // are gone afterwards. The type comes from the first row alone, so the group's rows need to
    // share one.
    QStringList accounts;
    QString type;
    int deleted = 0;
    auto file = OpenYearTable(files.buch);
    TSumsWriter writer(files, *file);
    {
        auto conn = CreateAdsConnection(files.buch);
        db::Query q(
            *conn,
            QStringLiteral("SELECT knr,bba FROM \"%1\" %2").arg(files.buch, MakeWhere(OpenRowsOf(group))));
        q.Open();
        if (q.IsEmpty())
            return 0;
        type = q.FieldByName(QStringLiteral("BBA")).toString();
        for (q.First(); !q.Eof(); q.Next()) {
            const QString knr = q.FieldByName(QStringLiteral("KNR")).toString();
            if (!accounts.contains(knr))
                accounts.push_back(knr);
        }
        q.Close();
        // Marks the year before the first row goes; if the work stops before Done, the sums are
        // recomputed at the next opening.
        writer.Rows();
        deleted = conn->Execute(
            QStringLiteral("DELETE FROM \"%1\" %2;").arg(files.buch, MakeWhere(OpenRowsOf(group))));
    }
    writer.Sums();
    for (const QString& knr : accounts)
        TY::UpdateKontoSaldo(files.konto, files.buch, knr);
    TY::UpdateBelegSaldo(files.beleg, files.buch, type);
    writer.Done();
    return deleted;
}

// Counts rows across all groups, not splits: one open head with two parts gives 3.
int CountOpenSplitRows(const QString& buchFile) {
    return SqlCountFile(buchFile, QStringLiteral("(bmz = '#')"));
}

void UpdateSplitState(const QString& buchFile, qint32 group, TBuchEntry& entry) {
    entry.SplitRemainder = GetSplitRemainder(buchFile, group, entry.SplitHeadWithoutTax);
    // A throwaway value: ReadSplitHead reports false when there is no head, which must not replace
    // the entry's own flag.
    bool withoutTax = true;
    ReadSplitHead(buchFile, group, entry.SplitHeadIsExpense, withoutTax);
    // An overshoot keeps the split active as well: 100 open less a part of 120 leaves -20.
    entry.SplitActive = !entry.SplitRemainder.IsZero();
    if (!entry.SplitActive) {
        ClearOpenSplitMarks(buchFile, group);
        entry.SplitHeadWithoutTax = true;
    }
}

// Resets the form's state only; rows and their marks stay as stored.
void EndSplitState(TBuchEntry& entry) {
    entry.SplitRemainder = Money();
    entry.SplitActive = false;
    entry.SplitHeadWithoutTax = true;
}

QString SplitPanelText(const TBuchEntry& entry) {
    return (entry.SplitHeadIsExpense ? QStringLiteral("SPLITTBUCHUNG AUSGABEN")
                                     : QStringLiteral("SPLITTBUCHUNG EINNAHMEN")) +
           u'\n' + txt::Format(QStringLiteral("%10.2n "), {entry.SplitRemainder.ToVariant()});
}
