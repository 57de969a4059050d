#include "bookkeeping/ledger/BelegRec.h"

#include "bookkeeping/ledger/BuchScan.h"
#include "core/model/ClientYearTables.h"
#include "core/model/CodeSets.h"
#include "core/model/DateUtils.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"
#include "platform/db/RecordScan.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/WaitCursor.h"

#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

QString Num4(int n) {
    return QStringLiteral("%1").arg(n, 4);
}

} // namespace

void RaiseNotOpened(const QString& file, ErrorKind kind, const QString& cause) {
    RaiseError(kind,
               QStringLiteral("Datei (%1) konnte nicht geöffnet werden:\n%2").arg(BareName(file), cause));
}

QString WritersBusyCause() {
    return QStringLiteral("Eine andere Arbeitsstation schreibt gerade in diese Tabelle. Bitte noch einmal "
                          "versuchen.");
}

std::unique_ptr<db::DbfFile> OpenYearTable(const QString& file) {
    try {
        return db::DbfFile::Open(file, db::OpenMode::Shared);
    } catch (const AppException& e) {
        RaiseNotOpened(file, e.kind(), e.message());
    }
}

QString RequireYearTable(const QString& file) {
    return OpenYearTable(file)->path();
}

namespace {

// A booking-type row from its columns by name; throws when one is missing.
TBelegRec BelegRecOf(const std::function<QVariant(const char* name)>& value) {
    const auto money = [&](const char* name) {
        const QVariant v = value(name);
        return v.isNull() ? Money() : Money::FromDouble(v.toDouble());
    };
    TBelegRec rec;
    rec.BBA = value("BBA").toString().left(2);
    rec.ABE_LANG = value("ABE_LANG").toString().left(40);
    rec.AART = value("AART").toBool();
    rec.ACO = value("ACO").toBool();
    rec.ASALDO = value("ASALDO").toBool();
    rec.ANR = value("ANR").toString().left(6);
    rec.ABR = money("ABR");
    rec.ABR_H = money("ABR_H");
    rec.ASA_A = money("ASA_A");
    rec.ASA_H = money("ASA_H");
    rec.AFWC = value("AFWC").toString().left(3);
    rec.AM1 = value("AM1").toString().left(1);
    rec.SREC = qint32(value("SREC").toLongLong());
    return rec;
}

} // namespace

void LoadBelegRec(const QString& belegFile, const QString& code, TBelegRec& rec) {
    ui::WaitCursor wait;
    // By the BBA tag of the booking types' index: only the type's row is read. The first row in record
    // order, as the statement below finds it.
    std::optional<TBelegRec> found;
    if (WithFirstKeyRow(belegFile, QStringLiteral("BBA"), code,
                        [&](const TColumnValue& value) { found = BelegRecOf(value); })) {
        if (found)
            rec = *found;
        return;
    }
    auto conn = CreateAdsConnection(belegFile);
    db::Query q(
        *conn,
        QStringLiteral("SELECT * FROM \"%1\" WHERE (bba = %2)").arg(BareName(belegFile), SqlQuote(code)));
    q.Open();
    if (!q.IsEmpty())
        rec = BelegRecOf([&](const char* name) { return q.FieldByName(QLatin1String(name)); });
}

namespace {

// Scans the active bookings of a booking type, as "(bba = '%s') AND (BM1 < 98)" finds them.
void WhereActiveOfType(db::RecordScan& scan, const QString& code) {
    scan.WhereText(scan.Field("BBA"), db::RecordScan::Op::Eq, code);
    scan.WhereAmount(scan.Field("BM1"), db::RecordScan::Op::Lt, Money::FromScaled(98 * Money::kScale));
}

// The document number of the scan's current booking as the program reads it back.
QString BbnOf(const db::RecordScan& scan, int field) {
    const QByteArrayView text = scan.Text(field);
    return scan.file().DecodeText(text.data(), text.size());
}

// The number of the type's last active booking in entry order. Through the BBA tag only the type's last
// records are read: a few, and more only while they are all reversed.
QString LastBelegNrOf(db::DbfFile& file, const QString& code) {
    db::RecordScan scan(file);
    WhereActiveOfType(scan, code);
    const int bbn = scan.Field("BBN");
    QString last;
    std::vector<uint32_t> recnos;
    if (!file.TagEqual(QStringLiteral("BBA"), code, recnos)) {
        for (scan.Start(); scan.Next();)
            last = BbnOf(scan, bbn);
        return last;
    }
    size_t end = recnos.size();
    for (size_t chunk = 8; end > 0; chunk *= 8) {
        const size_t begin = end > chunk ? end - chunk : 0;
        scan.StartRecords(
            std::vector<uint32_t>(recnos.begin() + qsizetype(begin), recnos.begin() + qsizetype(end)));
        bool found = false;
        while (scan.Next()) {
            last = BbnOf(scan, bbn);
            found = true;
        }
        if (found)
            return last;
        end = begin;
    }
    return last;
}

// The highest number of the type's active bookings, compared as text: as stored, digits compare as their
// text does. Through the BBA tag only the type's records are read; a type of a large share of the year is
// read in one pass instead, in parts at once, which costs the same bytes and less time than fetching its
// records by number.
QString HighestBelegNrOf(db::DbfFile& file, const QString& code) {
    const auto highestOf = [&](db::RecordScan& scan, QByteArray& highest) {
        const int bbn = scan.Field("BBN");
        while (scan.Next())
            if (const QByteArrayView n = scan.Text(bbn); QByteArrayView(highest) < n)
                highest = n.toByteArray();
    };
    QByteArray highest;
    std::vector<uint32_t> recnos;
    constexpr uint32_t kDenseShare = 8;
    if (file.TagEqual(QStringLiteral("BBA"), code, recnos) &&
        recnos.size() < file.RecordCount() / kDenseShare) {
        db::RecordScan scan(file);
        WhereActiveOfType(scan, code);
        scan.StartRecords(std::move(recnos));
        highestOf(scan, highest);
    } else {
        std::vector<QByteArray> parts(size_t(db::ScanParts(file)));
        db::ScanInParts(file, int(parts.size()), [&](int part, db::RecordScan& scan) {
            WhereActiveOfType(scan, code);
            scan.Start();
            highestOf(scan, parts[size_t(part)]);
        });
        for (const QByteArray& n : parts)
            highest = std::max(highest, n);
    }
    return file.DecodeText(highest.constData(), highest.size());
}

} // namespace

QString NextBelegNr(const QString& belegFile, const QString& buchFile, const QString& code,
                    bool splitActive) {
    TBelegRec beleg;
    LoadBelegRec(belegFile, code, beleg);
    // read without SQL: a statement would read the whole year, and build its BBA order, to find them
    const QString path = sys::FindPathNoCase(buchFile);
    const auto file = db::DbfFile::Open(path, db::OpenMode::Shared, !QFileInfo(path).isWritable());
    // stored zero-padded, so the text maximum is the numeric one
    int n = (beleg.AM1 == QLatin1String("0") ? HighestBelegNrOf(*file, code) : LastBelegNrOf(*file, code))
                .trimmed()
                .toInt();
    if (beleg.ACO && !splitActive)
        ++n;
    return Num4(std::clamp(n, 1, 9999));
}

QString StepMonthInText(const QString& text, bool up) {
    const qsizetype slash = text.indexOf(u'/');
    if (slash <= 0 || !text.at(slash - 1).isDigit())
        return text;
    qsizetype start = slash - 1;
    if (start > 0 && text.at(start - 1).isDigit())
        --start;
    const int d = text.mid(start, slash - start).toInt();
    const int m = std::clamp(up ? d + 1 : d - 1, 1, 12);
    const QString prefix = text.left(start).trimmed();
    const QString month = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
    const QString rest = text.mid(slash);
    return prefix.isEmpty() ? month + rest : prefix + u' ' + month + rest;
}

void GetEntryDefaults(const TYearFiles& files, bool splitActive, TEntryDefaults& defaults) {
    auto file = db::DbfFile::Open(files.buch, db::OpenMode::Shared, true);
    QByteArray raw;
    for (uint32_t recno = file->RecordCount(); recno > 0; --recno) {
        if (!file->ReadRecord(recno, raw) || db::DbfFile::IsDeleted(raw.constData()))
            continue;
        TBuchRec last;
        ReadBuchRecFromRecord(*file, raw.constData(), last);
        defaults.BBA = last.BBA;
        defaults.BBN = last.BBN;
        defaults.BTE = last.BTE;
        defaults.BTE_2 = last.BTE_2;
        defaults.BFWC = last.BFWC;
        defaults.KMS = last.KMS;
        if (!last.BBR.IsZero())
            defaults.BBR = last.BBR;
        defaults.BDA = last.BDA.isValid() && last.BDA > files.lastDay ? files.lastDay : last.BDA;
        defaults.BBD = QDate();
        if (splitActive) {
            defaults.KNR = last.KNR == KnrSplit ? QStringLiteral("0") : last.KNR;
            defaults.REC = last.REC;
            if (last.BBD.isValid())
                defaults.BBD = last.BBD;
        } else {
            defaults.KNR = last.KNR;
            defaults.BEA = last.BEA;
            defaults.BART = last.BART;
            defaults.REC = qint32(recno) + 1;
        }
        return;
    }
    // An empty year: the first user booking type and the first account in key order.
    auto conn = CreateAdsConnection(files.beleg);
    db::Query types(*conn, QStringLiteral("SELECT bba, afwc FROM \"%1\" WHERE %2 ORDER BY bba")
                               .arg(files.beleg, BelegUserCondition));
    types.Open();
    if (!types.IsEmpty()) {
        defaults.BBA = types.AsString(QStringLiteral("BBA"));
        defaults.BFWC = types.AsString(QStringLiteral("AFWC"));
    }
    db::Query accounts(*conn,
                       QStringLiteral("SELECT knr, kea, kart FROM \"%1\" ORDER BY knr").arg(files.konto));
    accounts.Open();
    if (!accounts.IsEmpty()) {
        defaults.KNR = accounts.FieldByName(QStringLiteral("KNR")).toString();
        defaults.BEA = accounts.FieldByName(QStringLiteral("KEA")).toString();
        defaults.BART = accounts.FieldByName(QStringLiteral("KART")).toString();
    }
    defaults.BDA = files.lastDay;
    defaults.BTE.clear();
    defaults.BBN = Num4(1);
    defaults.REC = 1;
}

TBuchRec NewEntryRow(const TYearFiles& files, const TEntryDefaults& defaults, bool splitActive) {
    TBuchRec rec;
    rec.JAHR = Num4(files.year);
    rec.KNR = defaults.KNR;
    rec.BBA = defaults.BBA;
    rec.BEA = defaults.BEA;
    rec.BBN = defaults.BBN;
    rec.BDA = defaults.BDA;
    rec.BFWC = defaults.BFWC;
    rec.KMS = defaults.KMS;
    rec.BART = defaults.BART;
    rec.REC = defaults.REC;
    rec.BMO = rec.BDA.isValid() ? MakeBmo(rec.BDA.month()) : QString();
    if (splitActive) {
        rec.BM1 = kBm1SplitPart;
        rec.BBD = defaults.BBD;
    } else {
        rec.BM1 = kBm1Ordinary;
        rec.BBN = NextBelegNr(files.beleg, files.buch, rec.BBA, false);
    }
    CutBuchRecTexts(rec);
    return rec;
}

QString TextListCondition(const QString& buchFile, const QString& knr, const QString& fieldText,
                          bool secondLine) {
    const QString column = secondLine ? QStringLiteral("BTE_2") : QStringLiteral("BTE");
    const QString all = QStringLiteral("(knr = %1) AND (%2 <> '')").arg(SqlQuote(knr), column);
    QString cond = all;
    if (fieldText.size() == 1) {
        const QString first = QStringLiteral("%1 AND (UPPER(%2) LIKE %3)")
                                  .arg(all, column, SqlQuote(fieldText.toUpper() + u'%'));
        if (QFileInfo::exists(buchFile) && SqlCountFile(buchFile, first) > 0)
            cond = first;
    }
    return cond + QStringLiteral(" GROUP BY ") + column;
}

QString UidListCondition() {
    return QStringLiteral("(UID <> '') GROUP BY UID");
}

QString PreviousYearBuchFile(const QString& clientFolder, const QString& fnr, int year) {
    return IncludeSlash(clientFolder) + BuildClientYearFileName(fnr, year - 1, u'U');
}

void StoreProposedAmount(const QString& kontoFile, const QString& knr, Money gross) {
    SqlUpdateFile(kontoFile,
                  txt::Format(QStringLiteral("KBR_VOR = %.2f"), {gross.ToVariant()}, txt::SqlSettings()),
                  QStringLiteral("(knr = %1)").arg(SqlQuote(knr)));
}

std::vector<TBuchRec> ListCustomerBookings(const QString& buchFile, bool bySecondLine) {
    std::vector<TBuchRec> list;
    auto conn = CreateAdsConnection(buchFile);
    // Only active ordinary rows: a reversed row or its counter row, or one part of a split, would leave
    // the other half behind when deleted.
    db::Query q(*conn,
                QStringLiteral("SELECT * FROM \"%1\" WHERE (bart = 'K') AND (bm1 = %2) ORDER BY %3, rowid")
                    .arg(buchFile)
                    .arg(kBm1Ordinary)
                    .arg(bySecondLine ? QStringLiteral("BTE_2") : QStringLiteral("BTE")));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        TBuchRec rec;
        ReadBuchRecFromQuery(q, rec);
        list.push_back(rec);
    }
    return list;
}

QString CustomerBookingQuestion(const TBuchRec& rec) {
    return QStringLiteral("Soll die Buchung") + QStringLiteral("\r\n\r\n") + rec.KNR + u' ' + rec.BBA +
           rec.BZZ + rec.BBN + u' ' + rec.BTE + u' ' + rec.BTE_2 + QStringLiteral("\r\n\r\n") +
           QStringLiteral("entfernt werden?");
}
