/*
 * Checks the date helpers: month and year boundaries, Easter, year arithmetic, building and
 * replacing parts, and reading typed dates. Results are compared with values built by At, failures
 * with the message text caught by ConversionError. Tests that depend on the current day set it
 * through sys::SetToday and reset it in TearDown, so that one test's day does not reach the next.
 * An empty QDateTime counts as 30.12.1899 throughout, which several cases rely on.
 */
#include "core/model/DateUtils.h"

#include "platform/base/AppException.h"
#include "platform/system/Clock.h"
#include "platform/system/Format.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds a local-time value; the time defaults to midnight, so At(2024, 3, 1) is the first instant
// that MonthStart should give.
QDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, n, s, ms));
}

// Returns "no error" when nothing is thrown, which matches no expected message, so a missing
// exception fails the comparison. Exceptions of other types pass through and fail the test.
QString ConversionError(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppException& e) {
        return e.message();
    }
    return "no error";
}

// 1900 and 2100 are divisible by 100 but not by 400, so February has 28 days; 2000 is divisible by
// 400 and has 29. A month outside 1 to 12 gives 0 days instead of an error.
TEST(DaysInMonth, FollowsTheGregorianLeapYearRule) {
    const struct {
        int year, month, days;
    } cases[] = {
        {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28},  {2000, 2, 29}, {2100, 2, 28},
        {2024, 1, 31}, {2024, 4, 30}, {2024, 12, 31}, {2024, 13, 0}, {2024, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(DateBoundaries, EndsAtTheLastMillisecond) {
    EXPECT_EQ(MonthEnd(2024, 2), At(2024, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ(MonthEnd(2023, 2), At(2023, 2, 28, 23, 59, 59, 999));
    EXPECT_EQ(MonthStart(2024, 3), At(2024, 3, 1));
    EXPECT_EQ(YearStart(2024), At(2024, 1, 1));
    EXPECT_EQ(YearEnd(2024), At(2024, 12, 31, 23, 59, 59, 999));

    const QDateTime d = At(2024, 2, 10, 13, 14, 15, 16);
    EXPECT_EQ(YearEndOf(d), At(2024, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(MonthEndOf(d), At(2024, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ(DayEndOf(d), At(2024, 2, 10, 23, 59, 59, 999));
    EXPECT_EQ(DateYear(d), 2024);
    EXPECT_EQ(DateMonth(d), 2);
    // The empty date value is 30.12.1899.
    EXPECT_EQ(DateYear(QDateTime()), 1899);
    // The empty value lies in December 1899, so its month ends one day later, on the 31st.
    EXPECT_EQ(MonthEndOf(QDateTime()), At(1899, 12, 31, 23, 59, 59, 999));
}

TEST(DateBoundaries, KeepTheTimeSpecOfTheirInput) {
    const QDateTime utc(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC);
    EXPECT_EQ(DayEndOf(utc), QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 999), Qt::UTC));
    // QDateTime compares instants, so a local value for the same moment would pass the check
    // above; the time spec has to be checked by itself.
    EXPECT_EQ(DayEndOf(utc).timeSpec(), Qt::UTC);
    EXPECT_EQ(AddYears(utc, 1).timeSpec(), Qt::UTC);
}

// The list includes the exceptions of the rule. For 1981 the formula has d = 29 and e = 6, giving
// 22 + 35 = 57 March, that is 26 April, which moves back to the 19th. 1954 and 2049 come out as 25
// April and move to the 18th, while 2038 keeps 25 April, the latest possible date.
TEST(EasterSunday, FollowsTheRuleOfGauss) {
    const QDate cases[] = {
        QDate(2025, 4, 20), QDate(2024, 3, 31), QDate(1981, 4, 19), QDate(2049, 4, 18), QDate(2076, 4, 19),
        QDate(1954, 4, 18), QDate(2000, 4, 23), QDate(2019, 4, 21), QDate(2008, 3, 23), QDate(2038, 4, 25),
    };
    for (const QDate& easter : cases)
        EXPECT_EQ(EasterSunday(easter.year()), QDateTime(easter, QTime(0, 0))) << easter.year();
}

TEST(IsoDayOfWeek, CountsMondayAsOneAndSundayAsSeven) {
    EXPECT_EQ(IsoDayOfWeek(At(2024, 3, 31)), 7);
    EXPECT_EQ(IsoDayOfWeek(At(2024, 4, 1, 23, 59)), 1);
    EXPECT_EQ(IsoDayOfWeek(At(2024, 3, 30)), 6);
}

// Only 29 February needs the clamp: one year on it becomes 28.2.2025, four years on the 29th
// exists again. Negative and zero steps are allowed, and the milliseconds survive.
TEST(AddYears, ClampsTheDayAndKeepsTheTime) {
    EXPECT_EQ(AddYears(At(2024, 2, 29, 10, 0), 1), At(2025, 2, 28, 10, 0));
    EXPECT_EQ(AddYears(At(2024, 2, 29), 4), At(2028, 2, 29));
    EXPECT_EQ(AddYears(At(2024, 3, 5, 10, 11, 12, 13), -2), At(2022, 3, 5, 10, 11, 12, 13));
    EXPECT_EQ(AddYears(At(2024, 12, 31, 23, 59, 59, 999), 0), At(2024, 12, 31, 23, 59, 59, 999));
}

TEST(SplitDateTime, GivesEveryPart) {
    const DateTimeParts p = SplitDateTime(At(2024, 3, 5, 6, 7, 8, 9));
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.month, 3);
    EXPECT_EQ(p.day, 5);
    EXPECT_EQ(p.hour, 6);
    EXPECT_EQ(p.minute, 7);
    EXPECT_EQ(p.second, 8);
    EXPECT_EQ(p.msec, 9);
}

TEST(TryMakeDateTime, RefusesPartsThatMakeNoDate) {
    // Starts with another date, so the check after the first call proves that success writes the
    // result.
    QDateTime d = At(2001, 1, 1);
    EXPECT_TRUE(TryMakeDateTime(2024, 2, 29, 23, 59, 59, 999, d));
    EXPECT_EQ(d, At(2024, 2, 29, 23, 59, 59, 999));
    const struct {
        int y, m, dd, h, n, s, ms;
    } bad[] = {
        {2023, 2, 29, 0, 0, 0, 0},   {2024, 13, 1, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0, 0},   {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0},
        {2024, 1, 1, 0, 0, 0, 1000}, {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0},
    };
    // d still holds the result of the successful call, so each refusal also shows that the output
    // is written only on success. The years 0 and 10000 lie just outside the accepted range.
    for (const auto& b : bad) {
        EXPECT_FALSE(TryMakeDateTime(b.y, b.m, b.dd, b.h, b.n, b.s, b.ms, d));
        EXPECT_EQ(d, At(2024, 2, 29, 23, 59, 59, 999)) << "left alone";
    }
}

TEST(ReplaceParts, ReplacesOnlyWhatIsGiven) {
    const QDateTime d = At(2024, 2, 29, 10, 11, 12, 13);
    EXPECT_EQ(ReplaceYear(d, 2028), At(2028, 2, 29, 10, 11, 12, 13));
    EXPECT_EQ(ReplaceTime(d, 23, 59, 59, 999), At(2024, 2, 29, 23, 59, 59, 999));
    // Month, day and minute are given and the other parts kept: 29.2.2024 10:11:12.013 becomes
    // 1.3.2024 10:00:12.013. The parts are checked together, so February's 29 does not get in the
    // way of the new month.
    EXPECT_EQ(ReplaceDateTimeParts(d, kKeepPart, 3, 1, kKeepPart, 0, kKeepPart, kKeepPart),
              At(2024, 3, 1, 10, 0, 12, 13));
    // The empty value lends its day and month, 30.12., and midnight.
    EXPECT_EQ(ReplaceYear(QDateTime(), 2024), At(2024, 12, 30));
}

// Replacing a year does not clamp as AddYears does: 29 February moved to 2023 is an error. The
// message lists the combined parts without leading zeros, kept ones with their values.
TEST(ReplaceParts, RaisesTheConversionErrorWithTheParts) {
    const testsupport::GermanFormat format;
    EXPECT_EQ(ConversionError([] { ReplaceYear(At(2024, 2, 29), 2023); }),
              "''2023.2.29 0:0:0,0'' ist kein gültiges Datum und Zeit");
    EXPECT_EQ(ConversionError([] { ReplaceTime(At(2024, 3, 5, 1, 2, 3, 4), 25, 0, 0, 0); }),
              "''2024.3.5 25:0:0,0'' ist kein gültiges Datum und Zeit");
    // Kept parts of the empty date value show as "?".
    EXPECT_EQ(ConversionError([] {
                  ReplaceDateTimeParts(QDateTime(), kKeepPart, 2, 30, kKeepPart, kKeepPart, kKeepPart,
                                       kKeepPart);
              }),
              "''?.2.30 ?:?:?,?'' ist kein gültiges Datum und Zeit");
    // The separator is read when the message is built, so the same kind of error now shows
    // slashes; the format object above has to be alive for this.
    txt::UserSettings().dateSeparator = '/';
    EXPECT_EQ(ConversionError([] { ReplaceYear(At(2024, 2, 29, 8), 2023); }),
              "''2023/2/29 8:0:0,0'' ist kein gültiges Datum und Zeit");
}

class IsYearOverTest : public ::testing::Test {
protected:
    void TearDown() override { sys::SetToday(std::nullopt); }
};

// The arguments are a year with its first and last month. Only months 1 to 12 count as a whole
// year, and the year is over from 1 January of the next one, not yet on 31 December.
TEST_F(IsYearOverTest, OnlyTheWholeYearOnceItHasEnded) {
    sys::SetToday(QDate(2024, 12, 31));
    EXPECT_FALSE(IsYearOver(2024, 1, 12));
    sys::SetToday(QDate(2025, 1, 1));
    EXPECT_TRUE(IsYearOver(2024, 1, 12));
    EXPECT_FALSE(IsYearOver(2024, 1, 11));
    EXPECT_FALSE(IsYearOver(2024, 2, 12));
    EXPECT_FALSE(IsYearOver(2025, 1, 12));
    EXPECT_TRUE(IsYearOver(2001, 1, 12));
}

class TypedDateTest : public ::testing::Test {
protected:
    // The two-digit years hang on this day: the window starts 50 years back, so 76 means 1976 and
    // 75 means 2075. Without a fixed day the expected dates would shift each year.
    void SetUp() override { sys::SetToday(QDate(2026, 6, 15)); }
    void TearDown() override { sys::SetToday(std::nullopt); }
};

TEST_F(TypedDateTest, TakesTheFormsAGermanUserTypes) {
    const struct {
        const char* text;
        QDate date;
    } cases[] = {
        // with points: one- and two-digit day and month, four-digit year
        {"05.11.2026", QDate(2026, 11, 5)},
        {"5.11.2026", QDate(2026, 11, 5)},
        {"3.1.2026", QDate(2026, 1, 3)},
        {"20.11.2026", QDate(2026, 11, 20)},
        {"29.2.2024", QDate(2024, 2, 29)},
        // two-digit year: the hundred years from 1976 on (today is 2026)
        {"3.11.26", QDate(2026, 11, 3)},
        {"31.12.99", QDate(1999, 12, 31)},
        {"1.1.76", QDate(1976, 1, 1)},
        {"1.1.75", QDate(2075, 1, 1)},
        {"01.01.00", QDate(2000, 1, 1)},
        // without points: ddmmyyyy and ddmmyy
        {"15112026", QDate(2026, 11, 15)},
        {"151126", QDate(2026, 11, 15)},
        {"01012000", QDate(2000, 1, 1)},
        {"290224", QDate(2024, 2, 29)},
        // blanks around the text
        {"  05.11.2026 ", QDate(2026, 11, 5)},
    };
    // Both entry points get the same inputs: one returns an optional, the other the date itself.
    for (const auto& c : cases) {
        EXPECT_EQ(TryParseTypedDate(c.text), std::optional<QDate>(c.date)) << c.text;
        EXPECT_EQ(ParseTypedDate(c.text), c.date) << c.text;
    }
}

// The lengths leave no room for guessing: without points only six or eight digits count, with
// points the year needs two or four. The wide digits are digits to Unicode too, so a check with
// QChar::isDigit would let them in.
TEST_F(TypedDateTest, RefusesEverythingElse) {
    const char* const cases[] = {
        "",       // nothing
        "15",     // a day alone
        "15.11",  // no year
        "15.11.", // no year after the point
        "15.11.2026.",
        "15..11.2026",
        ".15.11.2026",
        "15.11.202",   // three-digit year
        "15.11.20261", // five-digit year
        "5.11.6",      // one-digit year
        "123.11.2026",
        "15.123.2026",
        "1511",       // four digits
        "1511202",    // seven digits: 1.5.1202 or 15.1.1202?
        "151120261",  // nine digits
        "31.11.2026", // no such day
        "29.02.2026",
        "290226",
        "0.11.2026",
        "15.0.2026",
        "15.13.2026",
        "15.11.0000",
        "15/11/2026",
        "15-11-2026",
        "15,11,2026",
        "2026-11-15", // other separators
        "15. 11. 2026",
        "1a.11.2026",
        "15.11.2O26",
        "heute",
        "１５.１１.２０２６", // digits that are no ASCII digits
    };
    for (const char* text : cases) {
        // The text holds characters beyond ASCII, so it is decoded as UTF-8 before both calls.
        EXPECT_EQ(TryParseTypedDate(QString::fromUtf8(text)), std::nullopt) << text;
        // The same refusal arrives as an exception here, and its message quotes the text without
        // surrounding blanks.
        EXPECT_EQ(ConversionError([&] { ParseTypedDate(QString::fromUtf8(text)); }),
                  QString("'%1' ist kein gültiges Datum").arg(QString::fromUtf8(text).trimmed()))
            << text;
    }
}

} // namespace
