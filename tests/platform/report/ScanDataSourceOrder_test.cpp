#include "platform/base/Parts.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/report/ScanDataSource.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

using db::DbfFile;
using db::FieldDef;

namespace {

constexpr int kRows = 420;
constexpr unsigned kSeed = 20241217;

// A year of rows booked about in date order, as the journal's bookings are: each key field tests one way the
// pick's order can go wrong. Every 13th record is deleted; two dates are not days.
//   KEY   date of the row, 3 days either way, and a number of 1 digit of 4 (many equal keys); some
//         rows without the number (a shorter key first) or blank
//   ASC   ascending already (no sort needed), equal in pairs
//   DESC  descending: every part's rows go after the next part's
//   SAME  three values in runs of 50 rows, so equal keys and keys out of order meet at every seam
//   MIXED KEY, but record 300 holds a letter and record 202 a colon: their parts sort as bytes, the others
//         as numbers
//   WIDE  18 digits from all nines to all zeros: too wide to sort as one number with its record numbers
//   DAT   the row's date; TAG a code of digits, blank in some rows
QString MakeYear(const testsupport::TempFolder& tmp) {
    const QString path = tmp.file("ORDER.DBF");
    DbfFile::Create(path, {FieldDef::Char("KEY", 12), FieldDef::Char("ASC", 12), FieldDef::Char("DESC", 12),
                           FieldDef::Char("SAME", 12), FieldDef::Char("MIXED", 12),
                           FieldDef::Char("WIDE", 18), FieldDef::Date("DAT"), FieldDef::Char("TAG", 4)});
    auto f = DbfFile::Open(path);
    std::mt19937 rng(kSeed);
    const QDate first(2024, 1, 1);
    for (int i = 0; i < kRows; ++i) {
        const QDate day = first.addDays(i / 4 + int(rng() % 7) - 3);
        QString key = day.toString("yyyyMMdd") + QString::asprintf("%04d", int(rng() % 4));
        if (i % 37 == 5)
            key = day.toString("yyyyMMdd");
        if (i % 53 == 9)
            key.clear();
        QString mixed = key;
        if (i == 299)
            mixed = QStringLiteral("2024A1010001");
        // ':' follows '9': taken for a digit, "2024011:" would make the number of "2024012" (which it
        // precedes)
        if (i == 200)
            mixed = QStringLiteral("2024012");
        if (i == 201)
            mixed = QStringLiteral("2024011:");
        const QString wide =
            i % 2 == 0 ? QString(18, QChar(u'0' + (9 - i % 10))) : QString::asprintf("%018d", i);
        f->Append({key, QString::asprintf("%012d", i / 2), QString::asprintf("%012d", kRows - i),
                   QString::asprintf("20240%d", i / 50 % 3), mixed, wide, day,
                   i % 11 == 3 ? QString() : QString::asprintf("%02d", int(rng() % 3))});
    }
    for (uint32_t recno = 13; recno <= kRows; recno += 13)
        f->SetDeleted(recno, true);
    f.reset();
    // two dates that are no days: NULL to SQL, blank keys to the pick
    for (const uint32_t recno : {40u, 41u}) {
        auto g = DbfFile::Open(path);
        const FieldDef& d = g->fields()[size_t(g->FieldIndex("DAT"))];
        const qint64 at = g->headerLength() + qint64(recno - 1) * g->recordLength() + d.offset;
        g.reset();
        QFile raw(path);
        EXPECT_TRUE(raw.open(QIODevice::ReadWrite));
        raw.seek(at);
        raw.write("20240230");
    }
    return path;
}

std::vector<uint32_t> SqlOrder(const testsupport::TempFolder& tmp, const QString& order,
                               const QString& where) {
    db::Connection c(tmp.path());
    const auto st = c.Prepare(QStringLiteral("SELECT rowid FROM \"ORDER.DBF\" %1 ORDER BY %2, rowid")
                                  .arg(where.isEmpty() ? QString() : "WHERE " + where, order));
    std::vector<uint32_t> rows;
    while (st->Step())
        rows.push_back(uint32_t(sqlite3_column_int64(st->handle(), 0)));
    return rows;
}

} // namespace

TEST(ScanDataSourceOrder, PickedRowsInTheOrderOfTheStatement) {
    testsupport::TempFolder tmp;
    const QString path = MakeYear(tmp);
    struct Case {
        QStringList order;
        bool dates; // only the rows of 10 February to 20 March
    };
    const Case cases[] = {
        {{"KEY"}, false},  {{"KEY"}, true},         {{"ASC"}, false},          {{"DESC"}, false},
        {{"SAME"}, false}, {{"MIXED"}, false},      {{"WIDE"}, false},         {{"DAT", "TAG"}, false},
        {{"DAT"}, true},   {{"TAG", "KEY"}, false}, {{"SAME", "DESC"}, false},
    };
    const QDate from(2024, 2, 10), to(2024, 3, 20);
    for (const int parts : {1, 2, 3, 7, 16})
        for (const Case& c : cases) {
            const par::ForcedParts forced(parts);
            SCOPED_TRACE("order " + c.order.join(", ").toStdString() + (c.dates ? ", dates" : "") +
                         ", parts " + std::to_string(parts) + ", seed " + std::to_string(kSeed));
            const std::vector<uint32_t> want =
                SqlOrder(tmp, c.order.join(", "),
                         c.dates ? QStringLiteral("dat >= '%1' AND dat <= '%2'")
                                       .arg(from.toString("yyyy-MM-dd"), to.toString("yyyy-MM-dd"))
                                 : QString());
            ASSERT_GT(want.size(), c.dates ? 100u : 350u);
            rpt::ScanDataSource source(path, {"KEY"});
            source.orderBy = c.order;
            if (c.dates)
                source.KeepDatesBetween("DAT", from, to);
            source.Open();
            std::vector<uint32_t> got;
            for (int row = 0; row < source.RecordCount(); ++row)
                got.push_back(source.RecordNumber(row));
            EXPECT_EQ(got, want);
            source.Close();
        }
}
