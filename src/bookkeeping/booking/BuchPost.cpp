#include "bookkeeping/booking/BuchPost.h"

#include "bookkeeping/booking/BuchCalc.h"
#include "bookkeeping/booking/BuchEntry.h"
#include "bookkeeping/booking/BuchSplit.h"
#include "bookkeeping/booking/KontoChoice.h"
#include "bookkeeping/ledger/BuchScan.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/DateUtils.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/system/Format.h"

#include <QFileInfo>
#include <cmath>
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

const QString kNotPosted = QStringLiteral("Die Buchung wurde nicht gespeichert.");
const QString kNotCorrected = QStringLiteral("Die Korrektur wurde nicht gespeichert.");
const QString kPostedSumsLater = QStringLiteral(
    "Die Buchung ist gespeichert; ihre Summen werden beim nächsten Öffnen des Jahres nachgerechnet.");
const QString kCorrectedSumsLater = QStringLiteral(
    "Die Korrektur ist gespeichert; ihre Summen werden beim nächsten Öffnen des Jahres nachgerechnet.");

// The year marked for its sums before the first row is written; a mark that cannot be made refuses the
// writer with nothing written.
void MarkRows(TSumsWriter& writer, const QString& notDone) {
    try {
        writer.Rows();
    } catch (const AppException& e) {
        RaiseError(e.kind(), e.message() + u'\n' + notDone);
    }
}

// The tables of the sums, held open for writing from before a writer's first row until its sums are
// written: one that another workstation holds (a reorganisation, say) or that cannot be written refuses
// the writer before anything is written, and nobody can take it away in between.
struct TSumTables {
    std::unique_ptr<db::DbfFile> konto, beleg;
};

TSumTables OpenSumTables(const TYearFiles& files, const QString& notDone) {
    try {
        return {db::DbfFile::Open(files.konto), db::DbfFile::Open(files.beleg)};
    } catch (const AppException& e) {
        RaiseError(e.kind(), e.message() + u'\n' + notDone);
    }
}

// A step before the row is written: its failure (a full disk, a read-only table) leaves the year as it was,
// and the message says so once. A table another user holds says so in its own words.
template <typename F> auto BeforeTheRow(const QString& notDone, F&& step) {
    try {
        return step();
    } catch (const AppException& e) {
        if (e.kind() == ErrorKind::InUse || e.message().contains(notDone))
            throw;
        RaiseError(e.kind(), e.message() + u'\n' + notDone);
    }
}

qint32 IntField(const db::DbfFile& file, const char* rec, int field) {
    return qint32(AmountOf(FieldBytes(file, rec, field)).Scaled() / Money::kScale);
}

// A correction writes over the row its running number finds: that must be the one row with the number and
// carry the group number of the row that was loaded. A table written elsewhere may carry a number twice or
// 0 on many rows; the reorganisation numbers them anew.
void CheckNamedRow(const TBuchRec& entry, int holders, const TBuchRec& stored) {
    if (holders == 0 || (holders == 1 && stored.BM1 >= kBm1Reversed))
        RaiseError(ErrorKind::NotFound, QStringLiteral("Buchung nicht gefunden"));
    if (holders > 1 || stored.REC != entry.REC)
        RaiseError(
            QStringLiteral("Unter der laufenden Nummer %1 ist nicht genau diese Buchung gespeichert.\n%2\n"
                           "Bitte zuerst eine \"Reorganisation\" durchführen; sie nummeriert die "
                           "Buchungen neu.")
                .arg(entry.REC_NO)
                .arg(kNotCorrected));
}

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
    TBuchRec part = rec;
    part.BEA = account->KEA;
    CheckSplitPartSide(files_.buch, part);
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
    const auto account = [&] {
        try {
            return Check(entry, false);
        } catch (const AppException& e) {
            // the account read while another workstation holds the table: nothing is written yet
            if (e.kind() != ErrorKind::InUse)
                throw;
            RaiseError(e.kind(), e.message() + u'\n' + kNotPosted);
        }
    }();
    TBuchRec rec = entry;
    Derive(rec, vatMonth, false, account->KVS);

    auto file = BeforeTheRow(kNotPosted, [&] { return OpenYearTable(files_.buch); });
    {
        // Refuses amounts beyond the columns first; the numbers are given under the lock and checked then.
        TBuchRec amounts = rec;
        amounts.REC = amounts.REC_NO = 0;
        BuchRecValues(*file, amounts);
    }
    TPassSums sums(*file, {rec.KNR}, {rec.BBA});
    {
        TSumsWriter writer(files_, *file, writerWaitMs);
        // One read of the year under the lock: the highest running number and the sums of the row's
        // account and booking type, to which the new row is added once it is written. No other posting
        // or correction can come in between, so they are the sums after this posting.
        TMaxRecNo maxRecNo(*file);
        // Through the year's index: the highest running number and the rows of the account and the
        // booking type only. A year without usable index is read whole.
        // A booking type too frequent to fetch row by row is summed in one read of the year.
        QByteArray highest;
        const bool numbered = file->LastByTag(QStringLiteral("REC_NO"), highest);
        if (numbered && !highest.isEmpty())
            maxRecNo.Add(highest.constData());
        if (!numbered || !AddIndexedRows(*file, sums)) {
            ForEachRecord(*file, [&](uint32_t, const char* raw) {
                if (!numbered)
                    maxRecNo.Add(raw);
                sums.Add(raw);
                return true;
            });
        }
        rec.REC_NO = maxRecNo.Value() + 1;
        // The group number of a row outside a split part is its own record number: taken under the lock,
        // two workstations never share it.
        if (rec.BM1 != kBm1SplitPart)
            rec.REC = qint32(file->RecordCount()) + 1;
        CheckRoomFor(*file, rec);
        const std::vector<QVariant> values = BuchRecValues(*file, rec);
        const TSumTables sumTables = OpenSumTables(files_, kNotPosted);
        MarkRows(writer, kNotPosted);
        const uint32_t counted = file->RecordCount();
        const uint32_t recno = [&] {
            try {
                return file->Append(values);
            } catch (const AppException& e) {
                // A row counted before its index failed is stored, with the year marked for its sums.
                bool stored = false;
                try {
                    stored = file->RecordCount() > counted;
                } catch (const AppException&) {
                    throw e;
                }
                RaiseError(e.kind(), e.message() + u'\n' + (stored ? kPostedSumsLater : kNotPosted));
            }
        }();
        QByteArray written;
        if (!file->ReadRecord(recno, written))
            RaiseError(ErrorKind::NotFound, QStringLiteral("Buchung nicht gefunden"));
        const TKto ktoBefore = sums.kto[0];
        const TPassSums::TType typeBefore = sums.types[0];
        sums.Add(written.constData()); // as stored, rounded to its columns
        writer.Sums();
        try {
            WriteSums(rec, sums.kto[0], sums.types[0].receipts - sums.types[0].payments, sums.types[0].count);
        } catch (const AppException& e) {
            // The row and the sums written so far are taken back; only when that fails too does the row stay,
            // with the year marked for its sums.
            try {
                file->SetDeleted(recno, true);
            } catch (const AppException&) {
                RaiseError(e.kind(), e.message() + u'\n' + kPostedSumsLater);
            }
            try {
                TBuchRec previous = rec;
                previous.BTE = account->KTE;
                previous.BMM = account->KM2;
                WriteSums(previous, ktoBefore, typeBefore.receipts - typeBefore.payments, typeBefore.count);
                writer.Done();
            } catch (const AppException&) {
                // the next opening recomputes them from the rows, which no longer hold this one
            }
            RaiseError(e.kind(), e.message() + u'\n' + kNotPosted);
        }
        writer.Done();
    }
    return rec;
}

TBuchRec TBuchPoster::Correct(const TBuchRec& entry, int vatMonth, TKto* oldTotals) {
    auto file = BeforeTheRow(kNotCorrected, [&] { return OpenYearTable(files_.buch); });
    // A posting's sums are taken under the writers' lock; a correction and its recomputation stay out
    // of that moment.
    TSumsWriter writer(files_, *file, writerWaitMs);
    const int recNoField = file->FieldIndex(QStringLiteral("REC_NO"));
    uint32_t recno = 0;
    int holders = 0; // live rows with the running number
    TBuchRec stored;
    const auto take = [&](uint32_t n, const char* raw) {
        if (IntField(*file, raw, recNoField) != entry.REC_NO)
            return true;
        if (++holders == 1) {
            recno = n;
            ReadBuchRecFromRecord(*file, raw, stored);
        }
        return true; // on to the last one: a number that two rows carry names neither
    };
    if (!file->ForEachByTag(QStringLiteral("REC_NO"), entry.REC_NO, take))
        ForEachRecord(*file, take);
    CheckNamedRow(entry, holders, stored);
    TBuchRec rec = entry;
    rec.REC_NO = stored.REC_NO;
    rec.REC = stored.REC;
    rec.BZZ = stored.BZZ;
    rec.BMZ = stored.BMZ;
    rec.BM1 = stored.BM1;
    Check(rec, true);
    Derive(rec, vatMonth, true, QString());
    const auto changesOf = [&](const TBuchRec& r) {
        const std::vector<QVariant> values = BuchRecValues(*file, r);
        std::vector<std::pair<int, QVariant>> changes;
        for (size_t i = 0; i < values.size(); ++i)
            changes.emplace_back(int(i), values[i]);
        return changes;
    };
    const auto changes = changesOf(rec);
    const TSumTables sumTables = OpenSumTables(files_, kNotCorrected);
    MarkRows(writer, kNotCorrected);
    try {
        file->Update(recno, changes);
    } catch (const AppException& e) {
        // A failure after the row's bytes (its header or index) leaves the correction stored, with the year
        // marked for its sums; the row as it is on disk tells which.
        QByteArray raw;
        bool read = false;
        try {
            read = file->ReadRecord(recno, raw);
        } catch (const AppException&) {
        }
        const auto holds = [&](const std::vector<std::pair<int, QVariant>>& values) {
            for (const auto& [field, value] : values)
                if (FieldBytes(*file, raw.constData(), field) != file->Encode(field, value))
                    return false;
            return true;
        };
        if (read && holds(changes))
            RaiseError(e.kind(), e.message() + u'\n' + kCorrectedSumsLater);
        if (read && holds(changesOf(stored)))
            RaiseError(e.kind(), e.message() + u'\n' + kNotCorrected);
        throw;
    }
    writer.Sums();
    try {
        return CorrectSums(stored, rec, *file, oldTotals, writer);
    } catch (const AppException& e) {
        // The stored row back, and the sums recomputed from the rows; only when the row cannot be put back
        // does the correction stay, with the year marked for its sums.
        try {
            file->Update(recno, changesOf(stored));
        } catch (const AppException&) {
            RaiseError(e.kind(), e.message() + u'\n' + kCorrectedSumsLater);
        }
        try {
            QStringList accounts{stored.KNR}, types{stored.BBA};
            if (rec.KNR != stored.KNR)
                accounts << rec.KNR;
            if (!rec.BBA.isEmpty() && rec.BBA != stored.BBA)
                types << rec.BBA;
            RecomputeSums(files_, *file, accounts, types);
            writer.Done();
        } catch (const AppException&) {
            // the next opening recomputes them from the rows
        }
        RaiseError(e.kind(), e.message() + u'\n' + kNotCorrected);
    }
}

TBuchRec TBuchPoster::CorrectSums(const TBuchRec& stored, const TBuchRec& rec, db::DbfFile& file,
                                  TKto* oldTotals, TSumsWriter& writer) {
    // The sums of the accounts and booking types before and after, from the rows their index tags point
    // to; a year without usable index goes through the aggregate queries.
    QStringList types{rec.BBA};
    if (!stored.BBA.isEmpty() && stored.BBA != rec.BBA)
        types << stored.BBA;
    TPassSums sums(file, {stored.KNR, rec.KNR}, types);
    TKto old;
    if (AddIndexedRows(file, sums)) {
        for (const TPassSums::TType& t : sums.types)
            WriteBelegSums(files_.beleg, t.BBA, t.receipts - t.payments, t.count);
        old = sums.kto[0];
        WriteKontoSums(files_.konto, old);
        if (stored.KNR != rec.KNR)
            WriteKontoSums(files_.konto, sums.kto[1]);
    } else {
        TY::UpdateBelegSaldo(files_.beleg, files_.buch, rec.BBA);
        if (!stored.BBA.isEmpty() && stored.BBA != rec.BBA)
            TY::UpdateBelegSaldo(files_.beleg, files_.buch, stored.BBA);
        old.KNR = stored.KNR;
        TY::SumKontoBuchungen(files_.buch, old);
        TY::WriteKontoSaldo(files_.konto, old);
        if (stored.KNR != rec.KNR)
            TY::UpdateKontoSaldo(files_.konto, files_.buch, rec.KNR);
    }
    if (oldTotals)
        *oldTotals = old;
    if (IsPrivateKind(FirstOf(rec.BEA)) &&
        !UpdateKeyRows(files_.konto, QStringLiteral("KNR"), rec.KNR, [&](const db::DbfFile&, const char*) {
            return TFieldValues{{QStringLiteral("KM2"), rec.BMM}};
        }))
        SqlUpdateFile(files_.konto, QStringLiteral("KM2 = %1").arg(SqlQuote(rec.BMM)),
                      QStringLiteral("KNR = %1").arg(SqlQuote(rec.KNR)));
    writer.Done();
    return rec;
}

void TBuchPoster::WriteSums(const TBuchRec& rec, const TKto& kto, Money net, int count) {
    // The account's sums with its last text (and direction) in the same update; the booking type's balance
    // is its opening balance plus receipts minus payments.
    TFieldValues more{{QStringLiteral("KTE"), rec.BTE}};
    if (IsPrivateKind(FirstOf(rec.BEA)))
        more.emplace_back(QStringLiteral("KM2"), rec.BMM);
    WriteKontoSums(files_.konto, kto, more);
    WriteBelegSums(files_.beleg, rec.BBA, net, count);
}
