/*
 * Sums a period's bookings per customer and VAT code and writes them as the XML lines of a U13
 * statement. QueryZmRows reads the sums from the bookings table, with ZmKmsCondition choosing the
 * codes that count, and WriteZmXml turns the rows it is given into a file. The two meet only in
 * the ZmRow list, so the caller has to use the same months for both.
 */
#include "vat/ZmXml.h"

#include "core/model/SqlHelpers.h"
#include "core/model/XmlLines.h"
#include "platform/base/AppException.h"
#include "platform/db/Query.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "vat/UvaUpload.h"

#include <QFileInfo>

namespace {

// Only the month of the booking date is tested, not the year, so the table is taken to hold a
// single year. Grouping by uid and kms gives a customer with codes 9 and L two rows. Without an
// ORDER BY, the order of the rows is up to the database.
constexpr const char* kZmSql =
    "SELECT u.uid,u.kms,SUM(u.bbr) AS betrag, COUNT(*) AS zeile FROM \"%1\" U WHERE (u.uid IS NOT NULL) AND "
    "(u.uid <> '') AND %2 AND (EXTRACT(MONTH FROM u.bda) BETWEEN :MinMon AND :MaxMon) GROUP BY u.uid,u.kms;";

} // namespace

// The text goes into kZmSql as it is, so its column must keep the alias u used there.
QString ZmKmsCondition(int kindIndex) {
    switch (kindIndex) {
    case 1:
        return QStringLiteral("(u.kms = 'B')");
    case 2:
        return QStringLiteral("(u.kms IN ('9','L','B'))");
    case 3:
        return QStringLiteral("(u.kms = 'N')");
    case 4:
        return QStringLiteral("(u.kms IN ('9','L','B','N'))");
    default:
        return QStringLiteral("(u.kms IN ('9','L'))");
    }
}

std::vector<ZmRow> QueryZmRows(const QString& bookingsPath, int kindIndex, int fromMonth, int toMonth) {
    // The lookup ignores case; the error names the path as the caller gave it.
    const QString path = sys::FindPathNoCase(bookingsPath);
    if (!QFileInfo(path).isFile())
        RaiseError(ErrorKind::NotFound, QStringLiteral("Datei '%1' nicht vorhanden").arg(bookingsPath));
    // The table by its bare name on a connection of its folder: no character of the path reaches the SQL.
    const auto connection = CreateAdsConnection(path);
    db::Query q(*connection,
                QString::fromLatin1(kZmSql).arg(QFileInfo(path).fileName(), ZmKmsCondition(kindIndex)));
    q.SetParam(QStringLiteral("MinMon"), fromMonth);
    q.SetParam(QStringLiteral("MaxMon"), toMonth);
    q.Open();
    const int uid = q.FieldIndex(QStringLiteral("uid"));
    const int kms = q.FieldIndex(QStringLiteral("kms"));
    const int amount = q.FieldIndex(QStringLiteral("betrag"));
    std::vector<ZmRow> rows;
    for (int r = 0; r < q.RecordCount(); ++r)
        rows.push_back({q.Value(r, uid).toString(), q.Value(r, kms).toString(),
                        Money::FromDouble(q.Value(r, amount).toDouble())});
    return rows;
}

QString ZmXmlFileName(const QString& clientNr, const QString& firma, int year, int lastMonth) {
    return UploadFileName(QStringLiteral("ZM"), clientNr, firma, year, lastMonth);
}

void WriteZmXml(const std::vector<ZmRow>& rows, const ZmXmlInput& input) {
    const QString fastNr = BuildFastNr(input.fiNr, input.stNr, StNrStyle::WithoutSlash);
    const QString identification = BuildIdentification(fastNr, input.useAdvisorCode, input.advisorCode);
    if (rows.empty())
        RaiseError(ErrorKind::NotFound, QStringLiteral("KEINE Buchungen vorhanden"));

    QStringList lines = UploadHeadLines(identification, input.created, QStringLiteral("U13"));
    lines << UploadGeneralLines(QStringLiteral("U13"), input.year, input.fromMonth, input.toMonth, fastNr);
    for (const ZmRow& row : rows) {
        // Whole units, cut towards zero: 1234.99 is 1234, -10.50 is -10.
        const qint64 units = row.amount.Scaled() / Money::kScale;
        // Each row becomes its own ZM element without its VAT code, so a customer with two codes
        // appears twice.
        lines << XmlOpenTag(QStringLiteral("ZM"), 4)
              << XmlElement(QStringLiteral("UID_MS"), XmlText(row.uid), 6)
              << QString(6, u' ') + QStringLiteral("<SUM_BGL type=\"kz\">%1</SUM_BGL>").arg(units)
              << XmlCloseTag(QStringLiteral("ZM"), 4);
    }
    lines << UploadTailLines();

    // Reached only once the checks have passed and all lines are built, so a refused statement
    // leaves the earlier files in place.
    DeleteOldUploadFiles(QFileInfo(input.path).absolutePath(), QStringLiteral("ZM"), input.clientNr);
    SaveLinesWhole(input.path, lines);
}
