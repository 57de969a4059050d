#include "yearend/BookingsPass.h"

#include "bookkeeping/ledger/BuchRec.h"
#include "core/model/CodeSets.h"
#include "platform/base/Money.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "yearend/KeyTables.h"
#include "yearend/RawBooking.h"
#include "yearend/TableStructure.h"

#include <algorithm>
#include <cstring>

namespace {

// The field indexes of the current bookings layout.
struct TBuchFields {
    explicit TBuchFields(const TRawBooking& r)
        : JAHR(r.Field("JAHR")), KNR(r.Field("KNR")), BBA(r.Field("BBA")), BZZ(r.Field("BZZ")),
          BBN(r.Field("BBN")), BDA(r.Field("BDA")), BMO(r.Field("BMO")), CHRON(r.Field("CHRON")),
          BTE(r.Field("BTE")), BBR(r.Field("BBR")), BST(r.Field("BST")), BST_1(r.Field("BST_1")),
          BNE(r.Field("BNE")), BBR_H1(r.Field("BBR_H1")), BBR_H2(r.Field("BBR_H2")),
          BBR_SPL(r.Field("BBR_SPL")), KMS(r.Field("KMS")), BSZ(r.Field("BSZ")), BMZ(r.Field("BMZ")),
          BEA(r.Field("BEA")), BART(r.Field("BART")), BFWC(r.Field("BFWC")), BMM(r.Field("BMM")),
          REC(r.Field("REC")), REC_NO(r.Field("REC_NO")), BM1(r.Field("BM1")), BM2(r.Field("BM2")),
          BM3(r.Field("BM3")) {}
    int JAHR, KNR, BBA, BZZ, BBN, BDA, BMO, CHRON, BTE, BBR, BST, BST_1, BNE, BBR_H1, BBR_H2, BBR_SPL, KMS,
        BSZ, BMZ, BEA, BART, BFWC, BMM, REC, REC_NO, BM1, BM2, BM3;
};

// A removed row as the message names it: reference, date, account and text.
QString RowLine(const TRawBooking& row, const TBuchFields& f) {
    const QByteArrayView date = row.Text(f.BDA);
    const QString shown = date.size() == 8 ? QStringLiteral("%1.%2.%3")
                                                 .arg(QString::fromLatin1(date.sliced(6, 2)),
                                                      QString::fromLatin1(date.sliced(4, 2)),
                                                      QString::fromLatin1(date.first(4)))
                                           : QString();
    QString zz = row.String(f.BZZ);
    return QStringLiteral("%1%2%3  %4  %5  %6")
        .arg(row.String(f.BBA), zz.isEmpty() ? QStringLiteral(" ") : zz.left(1), row.String(f.BBN), shown,
             row.String(f.KNR).trimmed(), row.String(f.BTE).trimmed());
}

// Whether the row is incomplete: an open split left over, a row marked so, or one without account, booking
// type or date. Such a row goes, named in the message.
bool Incomplete(const TRawBooking& row, const TBuchFields& f, int bm1) {
    return row.Is(f.BMZ, kBmzOpenSplit.toLatin1()) || (!row.Blank(f.BM1) && bm1 == kBm1Incomplete) ||
           row.Blank(f.KNR) || row.Blank(f.BBA) || row.Blank(f.BDA);
}

// The row's codes and keys: its year, the account `knr` right-aligned, CHRON from the date and the document
// number, the codes a row always carries, the VAT month not before the date's month.
void PutKeysRight(TRawBooking& row, const TBuchFields& f, QByteArrayView knr, TRawBooking::TYearMonth bda) {
    char number[16];
    if (row.Blank(f.JAHR))
        row.SetText(f.JAHR, RightAlignedBytes(bda.year, 4, number));
    row.SetText(f.KNR, knr);
    {
        char chron[12];
        std::memcpy(chron, row.Text(f.BDA).data(), 8);
        const QByteArrayView bbn = row.Text(f.BBN);
        const qsizetype n = std::min<qsizetype>(bbn.size(), 4);
        std::memcpy(chron + 8, bbn.data(), size_t(n));
        row.SetText(f.CHRON, QByteArrayView(chron, 8 + n));
    }
    if (row.Blank(f.BM2))
        row.SetInt(f.BM2, 0);
    if (row.Blank(f.BM3))
        row.SetInt(f.BM3, 0);
    if (row.Blank(f.BEA))
        row.SetText(f.BEA, '5');
    if (row.Blank(f.BART))
        row.SetText(f.BART, 'P');
    const QByteArrayView bmo = row.Text(f.BMO);
    const int month = bmo.trimmed().isEmpty() ? bda.month : WholeNumber(bmo);
    row.SetText(f.BMO, RightAlignedBytes(std::max(month, bda.month), 2, number));
}

// What the pass reads of a row before it changes it.
struct TRowRead {
    int bm1 = 0; // BM1
    char m = 0;  // the first character of BMM, 0 when blank
    char z = 0;  // the first character of BSZ, 0 when blank
    int knr = 0; // the account's number
};

// The codes the account gives the row: the split account's and the paid VAT account's own, else the
// account's kind, VAT kind, kind digit and input VAT kind.
void TakeAccountCodes(TRawBooking& row, const TBuchFields& f, const TPassAccount& account,
                      const TRowRead& r) {
    if (r.knr == kKtoSplit) {
        if (r.bm1 < kBm1Reversed)
            row.SetInt(f.BM1, kBm1SplitHead);
        row.SetAmount(f.BBR, row.Amount(f.BST));
        row.SetText(f.BEA, '5');
        if (!row.Amount(f.BST).IsZero() && r.m == kBmmExpense.toLatin1() && r.z == 0)
            row.SetText(f.BSZ, 'V');
    } else if (r.knr == kKtoUStPaid) {
        if (row.Amount(f.BNE).IsZero())
            row.SetAmount(f.BNE, row.Amount(f.BBR) - row.Amount(f.BST));
        row.SetText(f.BART, 'A');
    } else {
        if (!row.Is(f.BART, 'S'))
            row.SetText(f.BART, account.KART);
        row.SetText(f.KMS, account.KMS);
        row.SetText(f.BEA, account.KEA);
        row.SetInt(f.BM2, account.KVS);
    }
}

// The row marker BZZ by BM1; an ordinary row and a split head start a group (`group`, the row's number
// `recno` in the packed table), an older row with swapped taxes becomes an ordinary one.
void PutMarkerRight(TRawBooking& row, const TBuchFields& f, uint32_t recno, int& group) {
    switch (row.Int(f.BM1)) {
    case kBm1Ordinary:
        row.SetText(f.BZZ, kBzzOrdinary.toLatin1());
        group = int(recno);
        break;
    case kBm1SplitHead:
        row.SetText(f.BZZ, kBzzSplitHead.toLatin1());
        group = int(recno);
        break;
    case kBm1SplitPart:
        row.SetText(f.BZZ, kBzzSplitPart.toLatin1());
        row.SetAmount(f.BBR_SPL, Money());
        break;
    case kBm1SwappedTaxes: {
        const Money bst = row.Amount(f.BST), bst1 = row.Amount(f.BST_1);
        if (bst < bst1) {
            row.SetAmount(f.BST, bst1);
            row.SetAmount(f.BST_1, bst);
        }
        row.SetInt(f.BM1, kBm1Ordinary);
        row.SetText(f.BZZ, kBzzOrdinary.toLatin1());
        break;
    }
    default:
        break;
    }
}

// The income (BBR_H1) and expense (BBR_H2) columns from the split amount, by the direction of the split
// account's rows and by the kind digit of the others; answers them.
struct TColumns {
    Money income, expense;
};
TColumns PutColumnsRight(TRawBooking& row, const TBuchFields& f, const TRowRead& r) {
    const Money spl = row.Amount(f.BBR_SPL);
    Money h1, h2;
    if (r.knr == kKtoSplit) {
        if (r.m == kBmmExpense.toLatin1())
            h2 = spl;
        else if (r.m == kBmmIncome.toLatin1())
            h1 = spl;
    } else {
        switch (row.First(f.BEA)) {
        case '0':
            h1 = spl;
            row.SetText(f.BSZ, QByteArrayView());
            row.SetText(f.KMS, QByteArrayView());
            break;
        case '1':
        case '6':
        case '7':
            h1 = spl;
            break;
        case '5':
            row.SetText(f.BSZ, QByteArrayView());
            row.SetText(f.KMS, QByteArrayView());
            if (r.m == kBmmExpense.toLatin1())
                h2 = -spl;
            else if (r.m == kBmmIncome.toLatin1())
                h1 = spl;
            break;
        case '2':
        case '3':
        case '4':
            if (r.z == 0 || r.z == 'U')
                row.SetText(f.BSZ, 'V');
            h2 = spl;
            break;
        default:
            break;
        }
    }
    row.SetAmount(f.BBR_H1, h1, f.BBR_SPL);
    row.SetAmount(f.BBR_H2, h2, f.BBR_SPL);
    return {h1, h2};
}

// The deductible tax of self-assessed rows; none on any other row.
void PutDeductibleTaxRight(TRawBooking& row, const TBuchFields& f) {
    const QByteArrayView bszText = row.Text(f.BSZ).trimmed();
    const char bsz = bszText.size() == 1 ? bszText[0] : 0; // 0: none of the one-letter kinds
    if (bsz == 'X' && row.Amount(f.BST_1).IsZero())
        row.SetAmount(f.BST_1, row.Amount(f.BST), f.BST);
    if (bsz != 'W' && bsz != 'X' && bsz != 'Y' && bsz != 'Z')
        row.SetAmount(f.BST_1, Money());
}

// The account's sums from the row as it is written, as a posting adds them: the tax sum is the sum of BST.
void AddToAccount(TPassAccount& account, const TRawBooking& row, const TBuchFields& f) {
    ++account.count;
    account.BBR += row.Amount(f.BBR);
    account.BNE += row.Amount(f.BNE);
    account.BST += row.Amount(f.BST);
    if (row.Int(f.BM1) != kBm1Counter) {
        const QByteArrayView text = row.Text(f.BTE);
        account.kteLength = int(std::min<qsizetype>(text.size(), qsizetype(account.KTE.size())));
        std::memcpy(account.KTE.data(), text.data(), size_t(account.kteLength));
    }
}

// The row's account, made from the row when it is missing and the user agrees; none otherwise.
TPassAccount* AccountOf(TKeyTables& keys, const TPassContext& c, const TRawBooking& row, const TBuchFields& f,
                        QByteArrayView knr) {
    TPassAccount* account = keys.Account(knr);
    if (account == nullptr &&
        c.askToCreate(QStringLiteral("Mand. %1 Jahr %2 - Konto %3 ist nicht vorhanden")
                          .arg(c.fnr)
                          .arg(c.year)
                          .arg(QString::fromLatin1(knr.data(), knr.size())),
                      QStringLiteral("Soll das Konto aus der Buchungsdatei heraus angelegt werden")))
        account = keys.CreateAccount(knr.toByteArray(), row.String(f.BART), row.String(f.KMS),
                                     row.String(f.BSZ), row.String(f.BEA));
    return account;
}

// The row's booking type, made from the row when it is missing and the user agrees; none otherwise.
TPassType* TypeOf(TKeyTables& keys, const TPassContext& c, const TRawBooking& row, const TBuchFields& f) {
    const QByteArrayView bba = row.Text(f.BBA);
    TPassType* type = keys.Type(bba);
    if (type == nullptr &&
        c.askToCreate(QStringLiteral("Mand. %1 Jahr %2 - Belegkreis %3 ist nicht vorhanden")
                          .arg(c.fnr)
                          .arg(c.year)
                          .arg(row.String(f.BBA)),
                      QStringLiteral("Soll der Belegkreis aus der Buchungsdatei heraus angelegt werden")))
        type = keys.CreateType(bba.toByteArray(), c.year);
    return type;
}

} // namespace

TPassResult PassBookings(db::DbfFile& buch, TKeyTables& keys, const TPassContext& c) {
    TPassResult result;
    TRawBooking row(buch);
    const TBuchFields f(row);
    const QByteArray currency = CurrencyOfYear(c.year).toLatin1();
    const int length = buch.recordLength();
    const uint32_t count = buch.RecordCount();
    const int total = int(count);
    result.tableCount = count;
    result.records.reserve(qsizetype(total) * length);
    QByteArray current(length, ' ');
    uint32_t written = 0;
    int group = 1;
    int seen = 0;
    db::RecordScan scan(buch);
    scan.UseCount(count); // the table is held exclusively: its count stays
    for (scan.Start(); scan.Next();) {
        if (c.rows && (++seen % 256 == 0 || seen == total))
            c.rows(seen, total);
        std::memcpy(current.data(), scan.record(), size_t(length));
        current[0] = ' ';
        row.Point(current.data(), scan.recno());
        TRowRead r;
        r.bm1 = row.Int(f.BM1);
        if (c.killReversals && r.bm1 >= kBm1Reversed)
            continue;
        if (Incomplete(row, f, r.bm1)) {
            if (result.removedCount++ < kRemovedListed)
                result.removed << RowLine(row, f);
            continue;
        }
        const uint32_t recno = written + 1; // the row's number in the packed table
        r.m = row.First(f.BMM);
        r.z = row.First(f.BSZ);
        const auto bda = row.Date(f.BDA);
        r.knr = WholeNumber(row.Text(f.KNR));
        char knrBytes[16];
        const QByteArrayView knr = RightAlignedBytes(r.knr, 4, knrBytes);
        PutKeysRight(row, f, knr, bda);
        TPassAccount* account = AccountOf(keys, c, row, f, knr);
        if (account != nullptr)
            TakeAccountCodes(row, f, *account, r);
        PutMarkerRight(row, f, recno, group);
        const TColumns columns = PutColumnsRight(row, f, r);
        PutDeductibleTaxRight(row, f);
        // the booking type; the currency of the year, or of the booking type
        TPassType* type = TypeOf(keys, c, row, f);
        row.SetText(f.BFWC, type != nullptr && !type->AFWC.isEmpty() ? type->AFWC : currency);
        if (type != nullptr) {
            type->net += columns.income - columns.expense;
            ++type->count;
        }
        if (account != nullptr)
            AddToAccount(*account, row, f);
        // running number and group
        row.SetInt(f.REC_NO, int(recno));
        row.SetInt(f.REC, group);
        result.changed = result.changed || scan.recno() != written + 1 ||
                         std::memcmp(current.constData(), scan.record(), size_t(length)) != 0;
        result.records.append(current);
        ++written;
    }
    result.count = written;
    result.changed = result.changed || written != uint32_t(total);
    return result;
}
