/*
 * Reads and writes the few figures the evaluation dialog needs from a client's tables. Each
 * function opens its own connection or table for the call and returns plain values, so nothing is
 * shared between calls. Table names and the booking-type condition are put into the SQL as text
 * and have to be complete when they arrive.
 */
#include "reports/AswQueries.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"
#include "platform/ui/WaitCursor.h"

namespace {

QDate DateOfValue(const QVariant& v) {
    // The value may come as a date or as text. Of the text only the first ten characters count, so
    // "2021-05-31 00:00:00" gives 31 May 2021; an empty value gives an invalid date.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// The statement has to name its result column `n`.
int CountOf(db::Connection& co, const QString& sql) {
    db::Query q(co, sql);
    q.Open();
    return int(q.AsInteger(QStringLiteral("n")));
}

} // namespace

TAswBookings ReadAswBookings(const QString& folder, const QString& buchTable) {
    db::Connection co(folder);
    db::Query q(co,
                txt::Format(QStringLiteral("SELECT COUNT(*) AS n, MAX(CONVERT(BDA, SQL_DATE)) AS max_date "
                                           "FROM \"%s\";"),
                            {buchTable}));
    q.Open();
    TAswBookings out;
    out.count = int(q.AsInteger(QStringLiteral("n")));
    out.lastDate = DateOfValue(q.FieldByName(QStringLiteral("max_date")));
    return out;
}

TAswCounts ReadAswCounts(const QString& folder, const QString& gliedTable, const QString& kontoTable,
                         const QString& buchTable, bool withBookings) {
    TAswCounts out;
    db::Connection co(folder);
    // Group numbers are compared as text padded to three places: " 10" is greater than "  9",
    // while an unpadded "10" would sort before "9".
    out.gliedCount =
        CountOf(co, txt::Format(QStringLiteral("SELECT COUNT(*) AS n FROM \"%s\" WHERE (gnr > '%3d');"),
                                {gliedTable, 9}));
    out.accountCount =
        CountOf(co, txt::Format(QStringLiteral("SELECT COUNT(*) AS n FROM \"%s\""), {kontoTable}));
    // The fields not read yet keep their defaults, month 12 and group 0.
    if (!withBookings)
        return out;
    db::Query q(co, txt::Format(QStringLiteral("SELECT MAX(EXTRACT(MONTH FROM bda)) AS max_mon FROM \"%s\";"),
                                {buchTable}));
    q.Open();
    out.maxMonth = int(q.AsInteger(QStringLiteral("max_mon")));
    // The conversion makes the maximum a numeric one instead of the last in text order.
    db::Query g(
        co, txt::Format(QStringLiteral("SELECT MAX(CONVERT(gnr, SQL_NUMERIC)) AS max_gnr FROM \"%s\" WHERE "
                                       "(gnr > '%3d');"),
                        {kontoTable, 9}));
    g.Open();
    out.maxGnr = int(g.AsInteger(QStringLiteral("max_gnr")));
    return out;
}

TAswBookType ReadAswBookType(const QString& folder, const QString& belegTable, const QString& belegSql) {
    TAswBookType out;
    db::Connection co(folder);
    db::Query q(co, txt::Format(QStringLiteral("SELECT * FROM \"%s\" WHERE %s"), {belegTable, belegSql}));
    q.Open();
    if (q.IsEmpty())
        return out;
    out.found = true;
    out.withSaldo = q.AsBool(QStringLiteral("AART"));
    out.openingBalance = q.AsMoney(QStringLiteral("ASA_A"));
    return out;
}

Money AswBelegSaldoBefore(const QString& folder, const QString& buchTable, const QDate& firstDay,
                          const QString& belegSql) {
    // The table holds one year's bookings, so none can lie before 1 January and the query is
    // spared.
    if (firstDay.dayOfYear() == 1)
        return Money();
    ui::WaitCursor wait;
    db::Connection co(folder);
    // The condition stands directly behind AND, so an empty `belegSql` would break the statement.
    db::Query q(co, txt::Format(QStringLiteral("SELECT bbr_h1, bbr_h2 FROM \"%s\" WHERE (bda < :von) AND %s"),
                                {buchTable, belegSql}));
    q.SetParam(QStringLiteral("von"), firstDay);
    q.Open();
    Money saldo;
    // Receipts of 100.00 and 50.00 with a payment of 30.00 add up to 120.00.
    for (q.First(); !q.Eof(); q.Next())
        saldo += q.AsMoney(QStringLiteral("BBR_H1")) - q.AsMoney(QStringLiteral("BBR_H2"));
    return saldo;
}

void StoreAswOpeningBalance(const QString& belegFile, const QString& bba, Money balance) {
    db::Table t(belegFile);
    t.Open();
    // Only an existing row is edited; a missing type doesn't get one.
    if (t.Locate(QStringLiteral("BBA"), bba)) {
        t.Edit();
        t.SetFieldValue(QStringLiteral("ASA_A"), balance.ToDecimalText()); // exact, rounded to the field
        t.Post();
    }
    t.Close();
}
