#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <vector>

using namespace db;
using testsupport::TempFolder;

namespace {

// One result of a statement: its SQLite type and value.
struct Result {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
};

Result RunScalar(Connection& con, const QString& sql) {
    const auto st = con.Prepare(sql);
    EXPECT_TRUE(st->Step()) << sql.toStdString();
    Result r;
    r.type = sqlite3_column_type(st->handle(), 0);
    r.integer = sqlite3_column_int64(st->handle(), 0);
    r.real = sqlite3_column_double(st->handle(), 0);
    return r;
}

// A table "T.DBF" with a money column BBR N(16,2), written as the program writes amounts.
struct Column {
    TempFolder tmp;
    Connection con{tmp.path()};

    explicit Column(const std::vector<QVariant>& values) {
        DbfFile::Create(tmp.file("T.DBF"), {FieldDef::Numeric("BBR", 16, 2), FieldDef::Numeric("N", 6, 0)});
        auto file = DbfFile::Open(tmp.file("T.DBF"));
        for (const QVariant& v : values)
            file->Append({v, 1});
    }
};

std::vector<QVariant> Repeat(const std::vector<double>& amounts, int times) {
    std::vector<QVariant> rows;
    for (int i = 0; i < times; ++i)
        for (double a : amounts)
            rows.emplace_back(a);
    return rows;
}

} // namespace

// Columns whose double sum drifts off the exact figure (by cents for the large amounts): the sum is the
// exact total of the stored amounts, and the result reads back as that amount.
TEST(ExactSum, MoneyColumnsAddUpToTheCent) {
    struct Case {
        const char* what;
        std::vector<double> amounts; // one round of rows
        int rounds;
        const char* total; // the hand sum
    };
    const Case cases[] = {
        {"ten thousand dimes", {0.10}, 10000, "1000.00"}, // double: 1000.0000000001588
        {"ten thousand cents", {0.01}, 10000, "100.00"},  // double: 100.00000000001425
        {"large amounts with cents", {1234567890123.45}, 100, "123456789012345.00"}, // double: ...345.2
        {"negative and mixed", {0.07, -0.03}, 3000, "120.00"}, // double: 119.99999999998802
        {"a credit note larger than the rest", {-999.99, 0.33, 0.33, 0.33}, 1000, "-999000.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Column t(Repeat(c.amounts, c.rounds));
        const Result r = RunScalar(t.con, "SELECT SUM(bbr) FROM \"T.DBF\"");
        ASSERT_EQ(r.type, SQLITE_FLOAT);
        EXPECT_EQ(Money::FromDouble(r.real), Money::FromDecimalText(c.total)) << r.real;
        EXPECT_EQ(r.real, Money::FromDecimalText(c.total).ToDouble()) << "the nearest double to the total";
        // the same per group, as the program's statements use it
        EXPECT_EQ(Money::FromDouble(RunScalar(t.con, "SELECT SUM(bbr) FROM \"T.DBF\" GROUP BY n").real),
                  Money::FromDecimalText(c.total));
    }
}

TEST(ExactSum, NullsIntegersTextsAndOverflowAsSQLiteHasThem) {
    TempFolder tmp;
    Connection con(tmp.path());
    struct Case {
        const char* values; // rows of a VALUES list
        int type;
        const char* result; // the integer or the amount
    };
    const Case cases[] = {
        {"(NULL),(NULL)", SQLITE_NULL, ""},
        {"(NULL),(0.10),(NULL),(0.20)", SQLITE_FLOAT, "0.30"},
        {"(1),(2),(NULL),(-7)", SQLITE_INTEGER, "-4"},
        {"(9223372036854775806),(1)", SQLITE_INTEGER, "9223372036854775807"},
        {"(2),(0.5)", SQLITE_FLOAT, "2.50"},             // one real makes the result real
        {"('1.10'),('2'),(0.01)", SQLITE_FLOAT, "3.11"}, // texts read as numbers
        {"('2'),('3')", SQLITE_INTEGER, "5"},
        {"('abc'),(1)", SQLITE_FLOAT, "1.00"},           // a text that is no number counts 0, as a real
        {"(0.00006),(0.00006)", SQLITE_FLOAT, "0.0002"}, // each value to 1/10000 first (Money::FromDouble)
        {"(0.00004),(0.00004)", SQLITE_FLOAT, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        const Result r = RunScalar(con, QStringLiteral("SELECT SUM(column1) FROM (VALUES %1)").arg(c.values));
        EXPECT_EQ(r.type, c.type);
        if (c.type == SQLITE_INTEGER) {
            EXPECT_EQ(r.integer, QByteArray(c.result).toLongLong());
        } else if (c.type == SQLITE_FLOAT) {
            EXPECT_EQ(Money::FromDouble(r.real), Money::FromDecimalText(c.result)) << r.real;
        }
    }
    // the sum overflows only when its result does not fit
    EXPECT_EQ(RunScalar(con, "SELECT SUM(column1) FROM (VALUES (9223372036854775807),(1),(-2))").integer,
              9223372036854775806);
    for (const char* values : {"(9223372036854775807),(1)", "(922337203685477.0),(1.0)"}) {
        const auto st = con.Prepare(QStringLiteral("SELECT SUM(column1) FROM (VALUES %1)").arg(values));
        EXPECT_THROW(st->Step(), AppException) << values;
    }
}

TEST(ExactSum, DistinctAndWindowFrames) {
    Column t(Repeat({0.10, 0.10, 0.20, 0.01}, 3));
    EXPECT_EQ(Money::FromDouble(RunScalar(t.con, "SELECT SUM(DISTINCT bbr) FROM \"T.DBF\"").real),
              Money::FromDecimalText("0.31"));

    // a moving frame takes each row out again exactly: the running sums of two rows
    const auto st = t.con.Prepare("SELECT SUM(bbr) OVER (ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM "
                                  "\"T.DBF\"");
    const char* const expected[] = {"0.10", "0.20", "0.30", "0.21", "0.11", "0.20",
                                    "0.30", "0.21", "0.11", "0.20", "0.30", "0.21"};
    for (const char* e : expected) {
        ASSERT_TRUE(st->Step());
        EXPECT_EQ(Money::FromDouble(sqlite3_column_double(st->handle(), 0)), Money::FromDecimalText(e));
    }
    EXPECT_FALSE(st->Step());
}
