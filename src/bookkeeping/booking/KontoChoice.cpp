#include "bookkeeping/booking/KontoChoice.h"

#include "bookkeeping/ledger/BuchScan.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "core/model/YearFileNames.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"

namespace {

// The text inside a quoted literal: every single quote doubled.
QString Escaped(const QString& text) {
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return t;
}

} // namespace

namespace {

// An account's row from its column values (`value(name)` as SQL hands them out).
TKontoRec KontoRecOf(const std::function<QVariant(const char* name)>& value) {
    TKontoRec k;
    const auto text = [&](const char* name) { return value(name).toString(); };
    k.KNR = text("KNR");
    k.KBE = text("KBE");
    k.KART = text("KART");
    k.KMS = text("KMS");
    k.KSZ = text("KSZ");
    k.KVS = text("KVS");
    k.KEA = text("KEA");
    k.KTE = text("KTE");
    k.KM2 = text("KM2");
    const QVariant vor = value("KBR_VOR");
    k.KBR_VOR = vor.isNull() ? Money() : Money::FromDouble(vor.toDouble());
    k.KL1 = value("KL1").toBool();
    k.KL2 = value("KL2").toBool();
    k.KL3 = value("KL3").toBool();
    return k;
}

} // namespace

std::optional<TKontoRec> LoadKontoRec(const QString& kontoFile, const QString& knr) {
    if (knr.trimmed().isEmpty())
        return std::nullopt;
    // By the KNR tag of the accounts' index: only the account's row is read. The first row in record
    // order, as the statement below finds it.
    std::optional<TKontoRec> found;
    if (WithFirstKeyRow(kontoFile, QStringLiteral("KNR"), knr,
                        [&](const TColumnValue& value) { found = KontoRecOf(value); }))
        return found;
    auto conn = CreateAdsConnection(kontoFile);
    db::Query q(
        *conn,
        QStringLiteral("SELECT * FROM \"%1\" WHERE (knr = %2)").arg(BareName(kontoFile), SqlQuote(knr)));
    q.Open();
    if (q.IsEmpty())
        return std::nullopt;
    return KontoRecOf([&](const char* name) { return q.FieldByName(QLatin1String(name)); });
}

QString KnrFromText(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 9999)
        return {};
    return QStringLiteral("%1").arg(n, 4);
}

bool NegateKontoTotals(TKto& kto, const QString& buchFile, Money maxRate) {
    if (kto.RECS == 0)
        return false;
    if (SqlCountGroups(buchFile, QStringLiteral("BSZ"), QStringLiteral("(knr = %1)").arg(SqlQuote(kto.KNR))) >
        1)
        RaiseError(QStringLiteral("Verschiedene Umsatzsteuerschlüssel vorhanden"));
    Money rate;
    const Money net = kto.BBR - kto.BST;
    // Gross equal to tax (only tax booked, as on the split account) leaves no net to divide by.
    if (!kto.BST.IsZero() && !net.IsZero()) {
        rate = RoundCurr(Money::Percentage(kto.BST, net));
        if (rate > maxRate)
            rate = maxRate;
    }
    if (kto.KNR.trimmed().toInt() > 9990)
        rate = Money();
    kto.PROZ = rate;
    kto.BBR = -kto.BBR;
    kto.BNE = -kto.BNE;
    kto.BST = -kto.BST;
    kto.BST_1 = -kto.BST_1;
    return true;
}

QString KontoListCondition(const QString& text, bool kindLetterSearch, bool accountExists) {
    const QString all = QStringLiteral("(knr <> '9997')");
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("0") || accountExists)
        return all;
    bool isNumber = false;
    t.toInt(&isNumber);
    QString cond;
    if (isNumber)
        cond = QStringLiteral("(TRIM(LEADING FROM knr) LIKE '%1%')").arg(Escaped(t));
    else if (kindLetterSearch)
        cond = QStringLiteral("(kart = '%1')").arg(Escaped(text));
    else
        cond = QStringLiteral("(UPPER(kbe) LIKE '%1%')").arg(Escaped(u'%' + t));
    return cond + QStringLiteral(" AND ") + all;
}
