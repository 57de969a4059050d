#include "bookkeeping/BuchPost.h"

#include "bookkeeping/BuchCalc.h"
#include "bookkeeping/KontoChoice.h"
#include "core/SqlHelpers.h"
#include "core/TextUtils.h"
#include "platform/AppException.h"
#include "platform/db/DbfFile.h"

#include <QFileInfo>
#include <cmath>
#include <memory>

namespace {

QString BareName(const QString& file) {
    QString p = file;
    p.replace('\\', '/');
    return p.mid(p.lastIndexOf('/') + 1);
}

[[noreturn]] void NotOpened(const QString& file) {
    RaiseError(QStringLiteral("Datei (%1) konnte nicht geöffnet werden").arg(BareName(file)));
}

std::unique_ptr<db::DbfFile> OpenBookings(const QString& file) {
    try {
        return db::DbfFile::Open(file, db::OpenMode::Shared);
    } catch (const AppException&) {
        NotOpened(file);
    }
}

QChar FirstOf(const QString& text) {
    const QChar c = FirstNonBlank(text);
    return c.isNull() ? QChar(u' ') : c;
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

qint32 IntField(const db::DbfFile& file, const char* rec, int field) {
    const auto v = file.Number(rec, field);
    return v ? qint32(std::llround(*v)) : 0;
}

// Releases the writers' lock on every way out.
class WriterLock {
public:
    WriterLock(db::DbfFile& file, int waitMs) : file_(file) {
        if (!file_.LockWriters(waitMs))
            NotOpened(file_.path());
    }
    ~WriterLock() { file_.UnlockWriters(); }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    db::DbfFile& file_;
};

} // namespace

TBuchPoster::TBuchPoster(TYearFiles files, Money maxRate) : files_(std::move(files)), maxRate_(maxRate) {}

void TBuchPoster::Check(const TBuchRec& rec, bool correction) const {
    const QString knr = rec.KNR.trimmed();
    if (knr.isEmpty())
        RaiseError(QStringLiteral("Ungültige Konto-Nummer"));
    if (rec.KNR == QLatin1String("9997") ||
        (rec.KNR == KnrSplit && (correction ? rec.BM1 != kBm1SplitHead : rec.BM1 == kBm1SplitPart)))
        RaiseError(QStringLiteral("Das Konto darf nicht bebucht werden"));
    if (!LoadKontoRec(files_.konto, rec.KNR))
        RaiseError(QStringLiteral("Ungültige Konto-Nummer"));
    if (rec.BTE.trimmed().isEmpty() || (rec.BBR.IsZero() && rec.BM1 != kBm1SplitHead))
        RaiseError(QStringLiteral("Buchung unvollständig: Text und Betrag sind erforderlich"));
    if (IsNoTaxVatCode(FirstOf(rec.KMS)) && rec.UID.trimmed().size() < 10)
        RaiseError(QStringLiteral("Eingabe UID mindestens 10 Zeichen"));
    if (rec.PROZ > maxRate_)
        RaiseError(QStringLiteral("Ungültiger Prozentsatz"));
    // the date field's bounds: first day of the fiscal year up to the end of the month of its last day
    const QDate last(files_.lastDay.year(), files_.lastDay.month(), files_.lastDay.daysInMonth());
    if (!rec.BDA.isValid() || rec.BDA < files_.firstDay || rec.BDA > last)
        RaiseError(QStringLiteral("Datum von %1 - %2")
                       .arg(files_.firstDay.toString(QStringLiteral("dd.MM.yyyy")),
                            last.toString(QStringLiteral("dd.MM.yyyy"))));
    if (rec.BBD.isValid() && rec.BBD > rec.BDA)
        RaiseError(QStringLiteral("Datum muß kleiner oder gleich %1 sein")
                       .arg(rec.BDA.toString(QStringLiteral("dd.MM.yyyy"))));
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
    Check(entry, false);
    const auto account = LoadKontoRec(files_.konto, entry.KNR);
    TBuchRec rec = entry;
    Derive(rec, vatMonth, false, account->KVS);

    auto file = OpenBookings(files_.buch);
    std::vector<QVariant> values = BuchRecValues(*file, rec); // refuses amounts beyond the columns first
    {
        WriterLock lock(*file, writerWaitMs);
        const int recNoField = file->FieldIndex(QStringLiteral("REC_NO"));
        qint32 maxRecNo = 0;
        ForEachRecord(*file, [&](uint32_t, const char* raw) {
            maxRecNo = std::max(maxRecNo, IntField(*file, raw, recNoField));
            return true;
        });
        rec.REC_NO = maxRecNo + 1;
        // The group number of a row outside a split part is its own record number: taken under the lock,
        // two workstations never share it.
        if (rec.BM1 != kBm1SplitPart)
            rec.REC = qint32(file->RecordCount()) + 1;
        values = BuchRecValues(*file, rec);
        file->Append(values);
    }
    file.reset();
    AfterWrite(rec);
    SqlUpdateFile(files_.konto,
                  IsPrivateKind(FirstOf(rec.BEA))
                      ? QStringLiteral("KM2 = %1, KTE = %2").arg(SqlQuote(rec.BMM), SqlQuote(rec.BTE))
                      : QStringLiteral("KTE = %1").arg(SqlQuote(rec.BTE)),
                  QStringLiteral("(knr = %1)").arg(SqlQuote(rec.KNR)));
    return rec;
}

TBuchRec TBuchPoster::Correct(const TBuchRec& entry, int vatMonth, TKto* oldTotals) {
    auto file = OpenBookings(files_.buch);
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
        RaiseError(QStringLiteral("Buchung nicht gefunden"));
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
    file.reset();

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

void TBuchPoster::AfterWrite(const TBuchRec& rec) {
    TY::UpdateBelegSaldo(files_.beleg, files_.buch, rec.BBA);
    TY::UpdateKontoSaldo(files_.konto, files_.buch, rec.KNR);
}
