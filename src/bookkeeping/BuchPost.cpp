#include "bookkeeping/BuchPost.h"

#include "bookkeeping/BuchCalc.h"
#include "bookkeeping/BuchEntry.h"
#include "bookkeeping/KontoChoice.h"
#include "core/model/DateUtils.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/system/Format.h"

#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

QChar FirstOf(const QString& text) {
    const QChar c = FirstNonBlank(text);
    return c.isNull() ? QChar(u' ') : c;
}

// The largest whole number a numeric column holds (REC has five digits, REC_NO six).
qint64 LargestOf(const db::DbfFile& file, const char* field) {
    qint64 largest = 1;
    for (int i = 0; i < file.fields()[size_t(file.FieldIndex(QLatin1String(field)))].width; ++i)
        largest *= 10;
    return largest - 1;
}

// Refuses a new row whose group or running number the year's columns cannot hold, before anything is
// written: the group number of a row outside a split is its record number, so a year holds as many
// records as REC has room for.
void CheckRoomFor(const db::DbfFile& file, const TBuchRec& rec) {
    const qint64 maxRec = LargestOf(file, "REC");
    const qint64 maxRecNo = LargestOf(file, "REC_NO");
    const auto grouped = [](qint64 n) { return txt::Format(QStringLiteral("%.0n"), {double(n)}); };
    if (rec.REC > maxRec)
        RaiseError(QStringLiteral("Das Jahr ist voll: es hat bereits %1 Buchungen. Die Buchung wurde nicht "
                                  "gespeichert.")
                       .arg(grouped(maxRec)));
    if (rec.REC_NO > maxRecNo)
        RaiseError(QStringLiteral("Das Jahr ist voll: die laufenden Nummern bis %1 sind vergeben. Die "
                                  "Buchung wurde nicht gespeichert.")
                       .arg(grouped(maxRecNo)));
}

// Walks the live records of a bookings file in 256 KB batches.
template <typename Fn> void ForEachRecord(db::DbfFile& file, Fn&& fn) {
    const uint32_t count = file.RecordCount();
    const int length = file.recordLength();
    const uint32_t batch = uint32_t(std::max(1, (256 * 1024) / length));
    QByteArray buffer;
    for (uint32_t first = 1; first <= count; first += batch) {
        const uint32_t n = file.ReadRecords(first, std::min(batch, count - first + 1), buffer);
        for (uint32_t i = 0; i < n; ++i) {
            const char* rec = buffer.constData() + qsizetype(i) * length;
            if (!db::DbfFile::IsDeleted(rec) && !fn(first + i, rec))
                return;
        }
        if (n == 0)
            break;
    }
}

// A numeric column's stored text ("  -123.45", right-aligned) as money, exactly; blank is 0.
Money AmountOf(QByteArrayView text) {
    return Money::TryFromDecimalBytes(text).value_or(Money());
}

// The bytes of a field in a raw record.
QByteArrayView FieldBytes(const db::DbfFile& file, const char* rec, int field) {
    const db::FieldDef& f = file.fields()[size_t(field)];
    return QByteArrayView(rec + f.offset, f.width);
}

qint32 IntField(const db::DbfFile& file, const char* rec, int field) {
    return qint32(AmountOf(FieldBytes(file, rec, field)).Scaled() / Money::kScale);
}

// The sums that the tax context's aggregate queries give for one account ("(u.knr = ...)": BBR, BNE, BST,
// BST_1, BBR_H1, BBR_H2, BBR_SPL, count) and one booking type ("(u.bba = ...)": BBR_H1, BBR_H2, count),
// over every live row; collected record by record so a posting needs one read of the year.
class TPassSums {
public:
    TPassSums(const db::DbfFile& file, const QString& knr, const QString& bba) : file_(file) {
        knrField_ = file.FieldIndex(QStringLiteral("KNR"));
        bbaField_ = file.FieldIndex(QStringLiteral("BBA"));
        knrKey_ = file.Encode(knrField_, knr);
        bbaKey_ = file.Encode(bbaField_, bba);
        for (const char* name : {"BBR", "BNE", "BST", "BST_1", "BBR_H1", "BBR_H2", "BBR_SPL"})
            amountFields_.push_back(file.FieldIndex(QLatin1String(name)));
        kto.KNR = knr;
    }

    void Add(const char* rec) {
        if (Matches(rec, knrField_, knrKey_)) {
            Money* sums[] = {&kto.BBR,    &kto.BNE,    &kto.BST,    &kto.BST_1,
                             &kto.BBR_H1, &kto.BBR_H2, &kto.BBR_SPL};
            for (size_t i = 0; i < amountFields_.size(); ++i)
                *sums[i] += Amount(rec, amountFields_[i]);
            ++kto.RECS;
        }
        if (Matches(rec, bbaField_, bbaKey_)) {
            receipts += Amount(rec, amountFields_[4]);
            payments += Amount(rec, amountFields_[5]);
            ++typeCount;
        }
    }

    TKto kto;
    Money receipts, payments;
    int typeCount = 0;

private:
    bool Matches(const char* rec, int field, const QByteArray& key) const {
        const char* text = rec + file_.fields()[size_t(field)].offset;
        for (qsizetype i = 0; i < key.size(); ++i) // two or four bytes: no call
            if (text[i] != key[i])
                return false;
        return true;
    }
    Money Amount(const char* rec, int field) const { return AmountOf(FieldBytes(file_, rec, field)); }

    const db::DbfFile& file_;
    int knrField_ = -1, bbaField_ = -1;
    QByteArray knrKey_, bbaKey_; // the column's bytes as stored
    std::vector<int> amountFields_;
};

} // namespace

TBuchPoster::TBuchPoster(TYearFiles files, Money maxRate) : files_(std::move(files)), maxRate_(maxRate) {}

std::optional<TKontoRec> TBuchPoster::Check(const TBuchRec& rec, bool correction) const {
    const QString knr = rec.KNR.trimmed();
    if (knr.isEmpty())
        RaiseError(ErrorKind::InvalidAccount, QStringLiteral("Ungültige Konto-Nummer"));
    if (rec.KNR == QLatin1String("9997") ||
        (rec.KNR == KnrSplit && (correction ? rec.BM1 != kBm1SplitHead : rec.BM1 == kBm1SplitPart)))
        RaiseError(ErrorKind::InvalidAccount, QStringLiteral("Das Konto darf nicht bebucht werden"));
    auto account = LoadKontoRec(files_.konto, rec.KNR);
    if (!account)
        RaiseError(ErrorKind::InvalidAccount, QStringLiteral("Ungültige Konto-Nummer"));
    if (rec.BTE.trimmed().isEmpty() || (rec.BBR.IsZero() && rec.BM1 != kBm1SplitHead))
        RaiseError(ErrorKind::InvalidInput,
                   QStringLiteral("Buchung unvollständig: Text und Betrag sind erforderlich"));
    if (IsNoTaxVatCode(FirstOf(rec.KMS)) && rec.UID.trimmed().size() < 10)
        RaiseError(ErrorKind::InvalidInput, QStringLiteral("Eingabe UID mindestens 10 Zeichen"));
    if (rec.PROZ > maxRate_)
        RaiseError(ErrorKind::InvalidInput, QStringLiteral("Ungültiger Prozentsatz"));
    // the date field's bounds: first day of the fiscal year up to the end of the month of its last day
    const QDate last = LastBookingDay(files_.lastDay);
    if (!rec.BDA.isValid() || rec.BDA < files_.firstDay || rec.BDA > last)
        RaiseError(ErrorKind::InvalidInput, QStringLiteral("Datum von %1 - %2")
                                                .arg(files_.firstDay.toString(QStringLiteral("dd.MM.yyyy")),
                                                     last.toString(QStringLiteral("dd.MM.yyyy"))));
    if (rec.BBD.isValid() && rec.BBD > rec.BDA)
        RaiseError(ErrorKind::InvalidInput, QStringLiteral("Datum muß kleiner oder gleich %1 sein")
                                                .arg(rec.BDA.toString(QStringLiteral("dd.MM.yyyy"))));
    return account;
}

void TBuchPoster::Derive(TBuchRec& rec, int vatMonth, bool correction, const QString& kvs) const {
    const QChar kind = FirstOf(rec.BEA);
    const bool split = rec.KNR == KnrSplit;
    bool ok = false;
    const int number = rec.BBN.trimmed().toInt(&ok);
    rec.BBN = ok && number >= 1 ? QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'))
                                : QStringLiteral("0001");
    // An empty direction is an expense; it is settled before the amounts are signed by it.
    if (IsPrivateKind(kind) && rec.BMM.trimmed().isEmpty())
        rec.BMM = QString(kBmmExpense);
    const bool expense = rec.BMM == QString(kBmmExpense);
    if (IsPrivateKind(kind) && expense) {
        if (!split) {
            rec.BBR = -rec.BBR;
            rec.BNE = rec.BBR;
            rec.BST = Money();
        } else {
            rec.BNE = Money();
        }
    }
    rec.BNE = IsSelfAssessedKind(FirstOf(rec.BSZ)) ? rec.BBR : rec.BBR - rec.BST;
    if (rec.PROZ < Money())
        rec.PROZ = Money();
    if (IsSelfAssessedKind(FirstOf(rec.BSZ)) && !ValidSelfAssessedRate(rec.PROZ))
        rec.PROZ = Money();

    const int m = rec.BDA.month();
    int taxMonth = vatMonth >= 1 && vatMonth <= 12 ? vatMonth : m;
    if (correction && taxMonth < m)
        taxMonth = m;

    if (rec.BM1 == kBm1SplitHead) {
        if (correction) {
            rec.BBR = rec.BST;
            rec.BNE = Money();
        } else {
            rec.BBR_H1 = rec.BBR_H2 = Money();
            rec.BBR_SPL = rec.BBR;
            rec.BNE = Money();
            rec.BZZ = QString(kBzzSplitHead);
            rec.BMZ = QString(kBmzOpenSplit);
            rec.BMO = MakeBmo(m);
            if (expense) {
                if (!rec.BST.IsZero())
                    rec.BSZ = QStringLiteral("V");
                rec.BBR_H2 = rec.BBR_SPL;
                rec.BBR = rec.BST;
            } else {
                rec.BBR_H1 = rec.BBR_SPL;
                rec.BST = rec.PROZ = rec.BBR = Money();
                rec.BBD = QDate();
            }
        }
    } else if (!correction) {
        rec.BZZ = QString(kBzzOrdinary);
        rec.BBR_SPL = rec.BBR;
    }

    if (rec.BM1 == kBm1Ordinary || rec.BM1 == kBm1SplitPart) {
        if (correction)
            rec.BBR_SPL = rec.BBR;
        if (IsIncomeKind(kind)) {
            rec.BMO = MakeBmo(m);
            rec.BBR_H1 = rec.BBR;
            rec.BBR_H2 = Money();
            rec.BMM.clear();
            rec.BBD = QDate();
            if (!correction)
                rec.BM2 = 0;
        } else if (IsExpenseKind(kind)) {
            rec.BMO = MakeBmo(taxMonth);
            rec.BBR_H1 = Money();
            rec.BBR_H2 = rec.BBR;
            rec.BMM.clear();
            if (!correction)
                rec.BM2 = kvs.trimmed().toInt();
        } else if (IsPrivateKind(kind)) {
            rec.BMO = MakeBmo(m);
            rec.BBD = QDate();
            if (correction) {
                rec.BST = Money();
                rec.BNE = rec.BBR - rec.BST;
            }
            if (expense) {
                rec.BBR_H1 = Money();
                rec.BBR_H2 = -rec.BBR;
            } else {
                rec.BBR_H1 = rec.BBR;
                rec.BBR_H2 = Money();
            }
            if (!correction)
                rec.BM2 = 0;
        }
    }
    if (rec.BM1 == kBm1SplitPart) {
        if (!correction) {
            rec.BZZ = QString(kBzzSplitPart);
            rec.BMZ = QString(kBmzOpenSplit);
        }
        rec.BBR_SPL = rec.BBR_H1 = rec.BBR_H2 = Money();
    }
    // BST_1 is the deductible tax of the self-assessed kinds only
    if (!IsSelfAssessedKind(FirstOf(rec.BSZ)))
        rec.BST_1 = Money();
    rec.CHRON = MakeChron(rec.BDA, rec.BBN);
    CutBuchRecTexts(rec);
}

TBuchRec TBuchPoster::PostNew(const TBuchRec& entry, int vatMonth) {
    const auto account = Check(entry, false);
    TBuchRec rec = entry;
    Derive(rec, vatMonth, false, account->KVS);

    auto file = OpenYearTable(files_.buch);
    {
        // Refuses amounts beyond the columns first; the numbers are given under the lock and checked then.
        TBuchRec amounts = rec;
        amounts.REC = amounts.REC_NO = 0;
        BuchRecValues(*file, amounts);
    }
    TPassSums sums(*file, rec.KNR, rec.BBA);
    {
        db::WritersLock lock(*file, writerWaitMs);
        if (!lock.held())
            RaiseNotOpened(file->path(), ErrorKind::InUse, WritersBusyCause());
        // One read of the year under the lock: the highest running number and the sums of the row's
        // account and booking type, to which the new row is added once it is written. No other posting
        // or correction can come in between, so they are the sums after this posting.
        // REC_NO is a right-aligned whole number: as text of its fixed width the larger number is the
        // larger text (blanks sort below digits), so the maximum needs no parsing of every row.
        const int recNoField = file->FieldIndex(QStringLiteral("REC_NO"));
        const db::FieldDef& recNoDef = file->fields()[size_t(recNoField)];
        QByteArray maxRecNo(recNoDef.width, ' ');
        ForEachRecord(*file, [&](uint32_t, const char* raw) {
            const char* text = raw + recNoDef.offset;
            int i = 0;
            while (i < recNoDef.width && text[i] == maxRecNo[i])
                ++i;
            if (i < recNoDef.width && uchar(text[i]) > uchar(maxRecNo[i]) && text[recNoDef.width - 1] != ' ')
                std::memcpy(maxRecNo.data(), text, size_t(recNoDef.width));
            sums.Add(raw);
            return true;
        });
        rec.REC_NO = qint32(AmountOf(maxRecNo).Scaled() / Money::kScale) + 1;
        // The group number of a row outside a split part is its own record number: taken under the lock,
        // two workstations never share it.
        if (rec.BM1 != kBm1SplitPart)
            rec.REC = qint32(file->RecordCount()) + 1;
        CheckRoomFor(*file, rec);
        const std::vector<QVariant> values = BuchRecValues(*file, rec);
        const uint32_t recno = file->Append(values);
        QByteArray written;
        if (!file->ReadRecord(recno, written))
            RaiseError(ErrorKind::NotFound, QStringLiteral("Buchung nicht gefunden"));
        sums.Add(written.constData()); // as stored, rounded to its columns
        WriteSums(rec, sums.kto, sums.receipts - sums.payments, sums.typeCount);
    }
    return rec;
}

TBuchRec TBuchPoster::Correct(const TBuchRec& entry, int vatMonth, TKto* oldTotals) {
    auto file = OpenYearTable(files_.buch);
    // A posting's sums are taken under the writers' lock; a correction and its recomputation stay out
    // of that moment.
    db::WritersLock lock(*file, writerWaitMs);
    if (!lock.held())
        RaiseNotOpened(file->path(), ErrorKind::InUse, WritersBusyCause());
    const int recNoField = file->FieldIndex(QStringLiteral("REC_NO"));
    uint32_t recno = 0;
    TBuchRec stored;
    ForEachRecord(*file, [&](uint32_t n, const char* raw) {
        if (IntField(*file, raw, recNoField) != entry.REC_NO)
            return true;
        recno = n;
        ReadBuchRecFromRecord(*file, raw, stored);
        return false;
    });
    if (recno == 0 || stored.BM1 >= kBm1Reversed)
        RaiseError(ErrorKind::NotFound, QStringLiteral("Buchung nicht gefunden"));
    TBuchRec rec = entry;
    rec.REC_NO = stored.REC_NO;
    rec.REC = stored.REC;
    rec.BZZ = stored.BZZ;
    rec.BMZ = stored.BMZ;
    rec.BM1 = stored.BM1;
    Check(rec, true);
    Derive(rec, vatMonth, true, QString());
    const std::vector<QVariant> values = BuchRecValues(*file, rec);
    std::vector<std::pair<int, QVariant>> changes;
    for (size_t i = 0; i < values.size(); ++i)
        changes.emplace_back(int(i), values[i]);
    file->Update(recno, changes);

    TY::UpdateBelegSaldo(files_.beleg, files_.buch, rec.BBA);
    if (!stored.BBA.isEmpty() && stored.BBA != rec.BBA)
        TY::UpdateBelegSaldo(files_.beleg, files_.buch, stored.BBA);
    TKto old;
    old.KNR = stored.KNR;
    TY::SumKontoBuchungen(files_.buch, old);
    TY::WriteKontoSaldo(files_.konto, old);
    if (stored.KNR != rec.KNR)
        TY::UpdateKontoSaldo(files_.konto, files_.buch, rec.KNR);
    if (oldTotals)
        *oldTotals = old;
    if (IsPrivateKind(FirstOf(rec.BEA)))
        SqlUpdateFile(files_.konto, QStringLiteral("KM2 = %1").arg(SqlQuote(rec.BMM)),
                      QStringLiteral("KNR = %1").arg(SqlQuote(rec.KNR)));
    return rec;
}

void TBuchPoster::WriteSums(const TBuchRec& rec, const TKto& kto, Money net, int count) {
    // The account's sums as the tax context writes them, with its last text (and direction) in the same
    // statement; the balance is the opening balance plus receipts minus payments.
    QString set = txt::Format(QStringLiteral("kbr = %f, kne = %f, kst = %f, SREC = %d"),
                              {kto.BBR.ToVariant(), kto.BNE.ToVariant(), kto.BST.ToVariant(), kto.RECS},
                              txt::SqlSettings()) +
                  QStringLiteral(", KTE = %1").arg(SqlQuote(rec.BTE));
    if (IsPrivateKind(FirstOf(rec.BEA)))
        set += QStringLiteral(", KM2 = %1").arg(SqlQuote(rec.BMM));
    SqlUpdateFile(files_.konto, set, QStringLiteral("(knr = %1)").arg(SqlQuote(rec.KNR)));
    SqlUpdateFile(files_.beleg,
                  txt::Format(QStringLiteral("abr = asa_a + %f, srec = %d"), {net.ToVariant(), count},
                              txt::SqlSettings()),
                  QStringLiteral("(bba = %1)").arg(SqlQuote(rec.BBA)));
}
