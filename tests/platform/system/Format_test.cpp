/*
 * Pins the exact texts that numbers, amounts and dates turn into, and what is accepted when
 * numbers and dates are read back. Most tests are tables run with German settings, where a comma
 * marks the decimals and a point groups thousands; SqlSettings swaps the two. Format takes percent
 * patterns with a list of arguments, while FormatFloat, FormatCurr and FormatDateTime fill a
 * picture with a single value. The Try functions answer bad text with an empty optional, where
 * StrToFloat throws. Reading dates depends on the current day, so its fixture pins that.
 */
#include "platform/system/Format.h"

#include "platform/base/AppException.h"
#include "platform/system/Clock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace txt;

namespace {

// German defaults, independent of what another test did to the user's settings.
const FormatSettings kDe;

// The arguments are variants and keep the type of their literal: {7} is an integer and {7.0} a
// double, which matters because the conversions check the type.
struct FormatCase {
    const char* pattern;
    QVariantList args;
    const char* expected;
};

// For integers the precision is a minimum number of digits that leaves the sign out, so -5 with
// ".2" gives "-05" and 123 stays whole. For texts it is a maximum, and "abc" is cut to "ab". The
// width pads with blanks and never cuts.
TEST(Format, FormatsIntegersAndTexts) {
    // An int of -1 is taken as 32 bits by %u and %x, giving 4294967295 and FFFFFFFF, while a
    // qint64 keeps its full range under %d. An index also moves the position for what follows:
    // after "%1:s" a plain "%s" takes argument 2. A star takes the width or precision from the
    // list, ahead of the value.
    const FormatCase cases[] = {
        {"%d", {42}, "42"},
        {"%.2d", {5}, "05"},
        {"%.4d", {12}, "0012"},
        {"%.2d", {-5}, "-05"},
        {"%.2d", {123}, "123"},
        {"%2d", {3}, " 3"},
        {"%4d", {12}, "  12"},
        {"%-5d|", {42}, "42   |"},
        {"%d", {qint64(-9000000000)}, "-9000000000"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%s", {QString("abc")}, "abc"},
        {"%.2s", {QString("abc")}, "ab"},
        {"[%6s]", {QString("abc")}, "[   abc]"},
        {"[%-6s]", {QString("abc")}, "[abc   ]"},
        {"%s-%s", {QString("a"), QChar('b')}, "a-b"},
        {"100%%", {}, "100%"},
        {"%1:s %0:s", {QString("a"), QString("b")}, "b a"},
        {"%1:s %s", {QString("a"), QString("b"), QString("c")}, "b c"},
        {"%*d", {5, 42}, "   42"},
        {"%.*f", {1, 2.25}, "2,3"},
        {"SELECT * FROM \"%s\" %s;",
         {QString("A001Y24U.DBF"), QString("WHERE x")},
         "SELECT * FROM \"A001Y24U.DBF\" WHERE x;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.pattern, c.args, kDe), c.expected) << c.pattern;
}

TEST(Format, FormatsFloatsFromTheirEighteenDigitExpansion) {
    // Without a precision %f, %n and %m use two decimals. For %e the precision counts all
    // significant digits, so ".3" gives "1,23", and the default is 15. Rounding happens before
    // grouping: 999999.96 with one decimal becomes 1.000.000,0. The last row passes 2.675 as an
    // exact amount and gets 2,68, where the double 2.675 gives 2,67.
    const FormatCase cases[] = {
        {"%f", {1234.5}, "1234,50"},
        {"%.3f", {1234.5}, "1234,500"},
        {"%.0f", {2.5}, "3"}, // decimal halves round away from zero
        {"%.0f", {-2.5}, "-3"},
        {"%f", {0.125}, "0,13"},
        {"%.2f", {2.675}, "2,67"},           // the double is 2.67499999999999982...
        {"%.2f", {129809.495}, "129809,49"}, // 129809.494999999995...
        {"%.2f", {1.005}, "1,00"},
        {"%f", {-0.001}, "0,00"}, // no minus sign on a zero result
        {"%f", {7}, "7,00"},      // an integer counts as a float here
        {"%n", {1234567.891}, "1.234.567,89"},
        {"%.0n", {1234.0}, "1.234"},
        {"%.0n", {999.0}, "999"},
        {"%.0n", {-1234567.0}, "-1.234.567"},
        {"%.1n", {999999.96}, "1.000.000,0"},
        {"%m", {1234.5}, "€ 1.234,50"},
        {"%m", {-1234.5}, "-€ 1.234,50"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"%.3e", {-0.00012345}, "-1,23E-004"},
        {"%g", {1234.5}, "1234,5"},
        {"%g", {0.1}, "0,1"},
        {"%10.2f|", {3.14159}, "      3,14|"},
        {"%f", {Money::FromScaled(26750).ToVariant()}, "2,68"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.pattern, c.args, kDe), c.expected) << c.pattern;
}

TEST(Format, SqlSettingsUseAPoint) {
    EXPECT_EQ(Format("%.2f", {1234.5}, SqlSettings()), "1234.50");
    EXPECT_EQ(Format("%n", {1234.5}, SqlSettings()), "1,234.50");
    EXPECT_EQ(SqlSettings().decimalSeparator, QChar('.'));
}

// Two errors are told apart: an argument of the wrong type or an invalid pattern, and too few
// arguments. Nothing is converted to fit, so %s refuses 42 and %f refuses "1". Indexes start at 0,
// which makes "%2:d" ask for a third argument of two.
TEST(Format, RefusesMissingAndMismatchedArguments) {
    struct Bad {
        const char* pattern;
        QVariantList args;
        const char* message;
    };
    const Bad cases[] = {
        {"%d", {1.5}, "Format '%d' ungültig oder nicht kompatibel mit Argument"},
        {"%s", {42}, "Format '%s' ungültig oder nicht kompatibel mit Argument"},
        {"%f", {QString("1")}, "Format '%f' ungültig oder nicht kompatibel mit Argument"},
        {"%q", {1}, "Format '%q' ungültig oder nicht kompatibel mit Argument"},
        {"%d %d", {1}, "Kein Argument für Format '%d %d'"},
        {"%2:d", {1, 2}, "Kein Argument für Format '%2:d'"},
        {"50%", {}, "Format '50%' ungültig oder nicht kompatibel mit Argument"},
    };
    for (const auto& c : cases) {
        try {
            Format(c.pattern, c.args, kDe);
            // ADD_FAILURE does not leave the test, so the remaining rows are still checked.
            ADD_FAILURE() << "no exception for " << c.pattern;
        } catch (const AppException& e) {
            EXPECT_EQ(e.message(), c.message) << c.pattern;
        }
    }
}

struct FloatCase {
    const char* pattern;
    double value;
    const char* expected;
};

// A '0' prints a digit in any case and a '#' only where there is one, so 0 gives "" with "#" and
// 12 gives "0012" with "0000". A comma in the picture switches on grouping wherever it stands.
// Surplus digits before the decimals are not lost, and literals such as the '-' in "000-000" stay
// between the digits.
TEST(FormatFloat, FillsThePlaceholders) {
    // "E+" always prints the exponent's sign, "E-" only a negative one, hence "1,2E03". The zeros
    // before the point set how many digits stand there: 12345 with "00.0E+0" is 12,3 times ten to
    // the third. Quoted text is copied, so in "'0.00'0" only the last 0 is a placeholder and 5
    // gives "0.005". NaN and infinity ignore the picture.
    const FloatCase cases[] = {
        {"0.00", 2.675, "2,67"},
        {"0.00", 0.125, "0,13"},
        {"#,##0.00", 129809.495, "129.809,49"},
        {"##########0.00", 1234567.891, "1234567,89"},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0.00", -1234.5, "-1.234,50"},
        {",0.00", 999.999, "1.000,00"},
        {"#,##0", 1234567, "1.234.567"},
        {"#,##0", 123, "123"},
        {"0000", 12, "0012"},
        {"000-000", 123456, "123-456"},
        {"#", 12.5, "13"},
        {"#", 0, ""},
        {"0", 0.5, "1"},
        {"0", -0.5, "-1"},
        {"0", -0.4, "0"},
        {"0.##", 1, "1"},
        {"0.##", 1.5, "1,5"},
        {"0.0#", 1.5, "1,5"},
        {"0.0#", 1.567, "1,57"},
        {"#.00", 0.5, ",50"},
        {"0.00 'EUR'", 5, "5,00 EUR"},
        {"\"Betrag: \"0", 5, "Betrag: 5"},
        {"'0.00'0", 5, "0.005"},
        {"0.00E+00", 12345.6789, "1,23E+04"},
        {"0.###E-0", 0.000123, "1,23E-4"},
        {"0.0E-00", 1234.5, "1,2E03"},
        {"00.0E+0", 12345, "12,3E+3"},
        {"0.00E+00", 0, "0,00E+00"},
        {"0", 1e20, "1E20"}, // too many digits for a fixed pattern: the general format
        {"", 1234.5, "1234,5"},
        {"0.00", std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {"0.00", -std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value, kDe), c.expected) << c.pattern << " " << c.value;
}

// The sections are for positive, negative and zero values, separated by semicolons. A negative
// section gets the value without its sign, so -5 prints as "(5,00)" and the section has to supply
// any minus itself. An empty zero section falls back to the first one.
TEST(FormatFloat, PicksTheSectionBySignAndRoundedZero) {
    const FloatCase cases[] = {
        {"0.00;(0.00);'null'", 5, "5,00"},
        {"0.00;(0.00);'null'", -5, "(5,00)"},
        {"0.00;(0.00);'null'", 0, "null"},
        {"0.00;(0.00);'null'", -0.001, "null"}, // rounds to zero: the zero section
        {"0.00;(0.00)", -0.001, "0,00"},        // no zero section, no minus sign
        {"0.00;;", -5, "-5,00"},                // empty negative section: the first with a minus
        {"0.00;;'-'", 0, "-"},
        {"#,##0.00;-#,##0.00;", 0, "0,00"},
        {"'a;b' 0", 3, "a;b 3"}, // a quoted ';' splits nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value, kDe), c.expected) << c.pattern << " " << c.value;
}

// Amounts count ten-thousandths, so 26750 is exactly 2.675 and rounds up to 2,68; going through a
// double would give 2,67.
TEST(FormatCurr, FormatsTheFixedPointAmountExactly) {
    EXPECT_EQ(FormatCurr("0.00", Money::FromScaled(26750), kDe), "2,68");
    EXPECT_EQ(FormatCurr("0.00", Money::FromScaled(-26750), kDe), "-2,68");
    EXPECT_EQ(FormatCurr("#,##0.00", Money::FromScaled(12345678900), kDe), "1.234.567,89");
    EXPECT_EQ(FormatCurr("0.0000", Money::FromScaled(123456), kDe), "12,3456");
    // The smallest qint64 has no positive counterpart, so dropping the sign by plain negation
    // would overflow. Its exact value ends in .5808, which rounds to ,58.
    EXPECT_EQ(FormatCurr("0.00", Money::FromScaled(std::numeric_limits<qint64>::min()), kDe),
              "-922337203685477,58");
}

// Rounding to 15 significant digits hides binary noise: 0.1 + 0.2 is 0.30000000000000004 as a
// double and prints as 0,3. Fixed notation holds for 0.0001 and for 15 digits before the comma;
// 0.00001 and 1e20 already switch to an exponent.
TEST(FloatToStr, GivesTheShortestTextWithFifteenDigits) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {1234.5, "1234,5"},
        {0.1, "0,1"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3.0, "0,333333333333333"},
        {100, "100"},
        {0, "0"},
        {-0.0001, "-0,0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1,5E-7"},
        {1e20, "1E20"},
        {123456789012345678.0, "1,23456789012346E17"},
        {999999999999999.0, "999999999999999"},
        {2.675, "2,675"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value, kDe), c.expected) << c.value;
    EXPECT_EQ(FloatToStr(1234.5, SqlSettings()), "1234.5");
}

// Blanks around the number are ignored, and digits may be missing on one side of the comma, but a
// sign alone is refused. The grouping point is not accepted, so "1.000,5" is no number. "1e999"
// has the right form but exceeds a double and is refused as well.
TEST(StrToFloat, ReadsTheUsersNumberFormat) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1,5", 1.5},
        {" -2,25 ", -2.25},
        {"1E3", 1000.0},
        {"2,5e-1", 0.25},
        {",5", 0.5},
        {"5,", 5.0},
        {"+7", 7.0},
        {"1.5", std::nullopt},
        {"1.000,5", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1e", std::nullopt},
        {"1,5,", std::nullopt},
        {"-", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = TryStrToFloat(c.text, kDe);
        // After this check both optionals are filled or both are empty, so testing one of them is
        // enough before dereferencing the two.
        ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.value) << c.text;
        }
    }
    EXPECT_EQ(TryStrToFloat("1.5", SqlSettings()), 1.5);
    EXPECT_EQ(StrToFloat("0,1", kDe), 0.1);
    try {
        StrToFloat("x1", kDe);
        FAIL();
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), "'x1' ist kein gültiger Gleitkommawert");
    }
}

// Pins today to 15 June 2024 for each test, because a missing year and the century of a two-digit
// year would otherwise change with the calendar.
class StrToDate : public ::testing::Test {
protected:
    void SetUp() override { sys::SetToday(QDate(2024, 6, 15)); }
    // The pinned day is shared by the whole program, so it has to be taken away again or later
    // tests would see it.
    void TearDown() override { sys::SetToday(std::nullopt); }
};

TEST_F(StrToDate, ReadsTheShortDateFormat) {
    // A date without a year gets the pinned 2024. Two-digit years fall in the hundred years from
    // 1974, so 74 is 1974 and 73 is 2073. An invalid QDate in a row means that the text is
    // refused, as for the 29th of February 2023.
    const struct {
        const char* text;
        QDate date;
    } cases[] = {
        {"1.1.00", QDate(2000, 1, 1)},
        {"31.12.1999", QDate(1999, 12, 31)},
        {"05.03.2024", QDate(2024, 3, 5)},
        {"5.3.", QDate(2024, 3, 5)},
        {"5.3", QDate(2024, 3, 5)},
        {"1.1.74", QDate(1974, 1, 1)},
        {"1.1.73", QDate(2073, 1, 1)},
        {" 2.1.24 ", QDate(2024, 1, 2)},
        {"29.2.2023", QDate()},
        {"32.1.2024", QDate()},
        {"abc", QDate()},
        {"1-1-2000", QDate()},
        {"1.1.2000.", QDate()},
        {"5", QDate()},
        {"", QDate()},
    };
    for (const auto& c : cases) {
        const auto d = TryStrToDate(c.text, kDe);
        // value_or turns a refusal into the invalid QDate that the table uses for it.
        EXPECT_EQ(d.value_or(QDate()), c.date) << c.text;
    }
    // The order of the parts comes from the format: "3/5/2024" is the 5th of March here, whereas
    // day-first settings would make it the 3rd of May.
    FormatSettings us = kDe;
    us.shortDateFormat = "M/d/yyyy";
    us.dateSeparator = '/';
    EXPECT_EQ(TryStrToDate("3/5/2024", us), QDate(2024, 3, 5));
}

TEST(FormatDateTime, FormatsThePatterns) {
    // All parts but the year have one digit, so each row shows whether a part is padded.
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 5, 7, 7));
    // The same letters depend on what surrounds them: "mm" is the month in "dd.mm.yyyy" but the
    // minute in "hh:mm", while "nn" is the minute in either place. An am/pm mark changes the hour
    // to the twelve-hour clock.
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"dd.mm.yyyy", "05.03.2024"},
        {"dd.MM.yyyy", "05.03.2024"},
        {"d.m.yy", "5.3.24"},
        {"yyyymmdd", "20240305"},
        {"hh:nn:ss", "09:05:07"},
        {"hh:mm", "09:05"}, // 'm' after the hour is the minute
        {"h:m", "9:5"},
        {"zzz", "007"},
        {"z", "7"},
        {"ddd dddd", "Di Dienstag"},
        {"mmm mmmm", "Mär März"},
        {"c", "05.03.2024 09:05:07"},
        {"ddddd", "05.03.2024"},
        {"dddddd", "Dienstag, 05. März 2024"},
        {"t", "09:05"},
        {"tt", "09:05:07"},
        {"dd/mm/yyyy", "05.03.2024"},
        {"'Jahr' yyyy", "Jahr 2024"},
        {"\"mm\" mm", "mm 03"},
        {"hh am/pm", "09 am"},
        {"h ampm", "9 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.pattern, t, kDe), c.expected) << c.pattern;

    // At midnight "c" leaves the time out altogether.
    EXPECT_EQ(FormatDateTime("c", QDateTime(QDate(2024, 3, 5), QTime(0, 0)), kDe), "05.03.2024");
    EXPECT_EQ(FormatDateTime("hh am/pm", QDateTime(QDate(2024, 3, 5), QTime(13, 0)), kDe), "01 pm");
    // An invalid date is formatted as day zero of the day count, not as an empty text or an error.
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy", QDateTime(), kDe), "30.12.1899");
    // The default month names are the Austrian ones, with "Jänner" for January.
    EXPECT_EQ(FormatDateTime("mmmm", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), kDe), "Jänner");
    FormatSettings dash = kDe;
    dash.dateSeparator = '-';
    dash.timeSeparator = '.';
    // '/' and ':' in a pattern stand for the separators of the settings and are not copied, which
    // is why both change here.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", t, dash), "05-03-2024 09.05");
}

TEST(DateTimeValue, CountsDaysSince30December1899) {
    // Before day zero the fraction is still the time of day but carries the minus sign: 6 o'clock
    // on 29 December is one day back and a quarter, -1.25, not -0.75. Noon on 1 December is 29
    // days back and a half, -29.5.
    const struct {
        QDateTime value;
        double number;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 2.0},
        {QDateTime(QDate(2024, 3, 5), QTime(12, 0)), 45356.5},
        {QDateTime(QDate(2024, 3, 5), QTime(18, 0)), 45356.75},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25}, // the day counts back, the time forward
        {QDateTime(QDate(1899, 12, 1), QTime(12, 0)), -29.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToDateTimeValue(c.value), c.number) << c.value.toString().toStdString();
        EXPECT_EQ(FromDateTimeValue(c.number), c.value) << c.number;
    }
    // An invalid date becomes 0.0, the number of 30 December 1899, so the way back cannot tell the
    // two apart. NaN is what yields an invalid date.
    EXPECT_EQ(ToDateTimeValue(QDateTime()), 0.0);
    EXPECT_FALSE(FromDateTimeValue(std::numeric_limits<double>::quiet_NaN()).isValid());
    // Milliseconds round; a time that rounds to midnight is the next day.
    EXPECT_EQ(FromDateTimeValue(45356.0 + 2.4 / 86400000.0), QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0, 2)));
    // The number is less than a hundredth of a millisecond short of midnight, so rounding has to
    // carry into the date, from the 5th to the 6th of March.
    EXPECT_EQ(FromDateTimeValue(45356.9999999999), QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
    // The last millisecond of a month must survive the trip through a double. At about 45351 days
    // neighbouring doubles lie less than a thousandth of a millisecond apart, so rounding to whole
    // milliseconds restores it; cutting off could lose one.
    const QDateTime periodEnd(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    EXPECT_EQ(FromDateTimeValue(ToDateTimeValue(periodEnd)), periodEnd);
}

} // namespace
