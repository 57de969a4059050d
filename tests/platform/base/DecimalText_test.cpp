/*
 * Checks how decimal text is read as doubles, as 64-bit integers scaled by a power of ten and as
 * whole numbers, and how scaled integers are written back. A syntax from the caller names the
 * separator and says whether an exponent may follow. Results are compared with strtod or with
 * values worked out by hand, and std::nullopt stands for a refused text. Scaled values need all 19
 * digits of a qint64, more than a double carries.
 */
#include "platform/base/DecimalText.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// Point as separator, exponent allowed; the default syntax takes no exponent.
constexpr dec::Syntax kWithExponent{'.', true};

// The C library's strtod (in the "C" locale) reads each number independently; the codec must give the same
// correctly rounded double, whether its shortcut for short numbers takes it or not.
TEST(DecimalText, ReadsDoublesAsTheCLibraryDoes) {
    const char* const texts[] = {
        "0",
        "-0",
        "1234.50",
        "0.1",
        "0.30000000000000004",
        "-0.05",
        "9007199254740992", // 2^53, the last integer of the shortcut
        "9007199254740993", // 2^53 + 1: a tie, to even
        "9007199254740995", // a tie, to even upwards
        "123456789012345678901234567890",
        "0.000000000000000000000000000123456789",
        "1e22",
        "1e23", // not exact: beyond the powers of ten a double holds
        "8.5e-5",
        "2.5E+10",
        "1.7976931348623157e308",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "00000000000000000000000000001.5",
        "3.14159265358979323846264338327950288",
    };
    // strtod takes its separator from the locale: under a German one it would stop at the point in
    // 1234.50 and return 1234.
    std::setlocale(LC_NUMERIC, "C");
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto v = dec::ParseDouble(text, kWithExponent);
        ASSERT_TRUE(v.has_value());
        const double expected = std::strtod(text, nullptr);
        EXPECT_EQ(*v, expected);
        // -0 and 0 compare equal, so a lost minus sign would show up only in the sign bit.
        EXPECT_EQ(std::signbit(*v), std::signbit(expected));
    }
}

TEST(DecimalText, RefusesWhatIsNoDecimalTextOrNoFiniteDouble) {
    // strtod would accept some of these, such as 0x10, inf or the leading part of 12a; here the
    // whole text has to fit. 1e400 lies beyond the largest double, and 1e-400 is refused rather
    // than read as zero.
    const char* const texts[] = {"",      " ",     "-",      ".",        "+.",   "1.2.3", "1,5", "+-5",
                                 "1 000", "12a",   "0x10",   "inf",      "-inf", "nan",   "1e",  "1e+",
                                 "e5",    "1e400", "1e-400", "1e999999", "--1",  "1e2.5"};
    for (const char* text : texts)
        EXPECT_FALSE(dec::ParseDouble(text, kWithExponent).has_value()) << text;
    EXPECT_FALSE(dec::ParseDouble("1e3").has_value()) << "an exponent only where the caller allows it";
}

TEST(DecimalText, TakesTheCallersSeparatorAndBlanksAround) {
    // The length is passed because a plain C string would end at the first NUL byte.
    EXPECT_EQ(dec::ParseDouble(std::string_view("\0 -2,25\0 ", 9), {',', false}), -2.25)
        << "DBF fields pad with blanks or NUL bytes";
    EXPECT_EQ(dec::ParseDouble(std::string_view("                 7.5\0", 21)), 7.5)
        << "right-aligned in a wide field";
    EXPECT_EQ(dec::ParseDouble(std::string_view("        \0       7.5", 20)), 7.5);
    EXPECT_EQ(dec::ParseDouble(QStringLiteral("\t1,5\r\n"), QLatin1Char(','), false), 1.5);
    EXPECT_EQ(dec::ParseDouble("2,25", {'.', false}), std::nullopt);
    // Unicode blanks count as padding too, here a no-break space and an em space.
    EXPECT_EQ(dec::ParseDouble(QStringLiteral("\u00a01,5E2\u2003"), QLatin1Char(','), true), 150.0);
    EXPECT_EQ(dec::ParseDouble(QStringLiteral("1.5"), QLatin1Char(','), true), std::nullopt);
    EXPECT_EQ(dec::ParseDouble(QStringLiteral("1\u00b75"), QChar(0x00b7), false), 1.5)
        << "a separator beyond ASCII";
    EXPECT_EQ(dec::ParseDouble(QStringLiteral("1\u00b75"), QLatin1Char('.'), false), std::nullopt);
    EXPECT_EQ(dec::ParseDouble(QStringLiteral("1\u0665"), QLatin1Char('.'), false), std::nullopt)
        << "digits of other scripts are no digits here";
}

TEST(DecimalText, ScalesExactlyAndRoundsHalfAwayFromZero) {
    // The expected value is the number times ten to the power of decimals, then rounded: 1.235
    // with 2 decimals is 123.5 and becomes 124. The range applies after rounding, so
    // 922337203685477.58074 still fits, while the half in ...58075 carries it one past the
    // maximum. 1e-99999 rounds to 0 here, although ParseDouble refuses 1e-400.
    const struct {
        const char* text;
        int decimals;
        std::optional<qint64> scaled;
    } cases[] = {
        {"1234.56", 4, 12345600},
        {"1.2345", 2, 123},
        {"1.235", 2, 124},
        {"-1.235", 2, -124},
        {"-0.005", 2, -1},
        {"0.0049999999999999999999", 2, 0},
        {"5e-1", 0, 1},
        {"4.9999e-1", 0, 0},
        {"1.5e2", 0, 150},
        {"12345e-4", 2, 123},
        {"2E3", 4, 20000000},
        {"9223372036854775807", 0, std::numeric_limits<qint64>::max()},
        {"922337203685477.58074", 4, std::numeric_limits<qint64>::max()},
        {"922337203685477.58075", 4, std::nullopt}, // rounds beyond 64 bits
        {"-9223372036854775808", 0,
         std::numeric_limits<qint64>::min()}, // its text is written, so it reads back
        {"-9223372036854775809", 0, std::nullopt},
        {"18446744073709551616", 0, std::nullopt},
        {"1e99999", 0, std::nullopt},
        {"0e99999", 0, 0},
        {"1e-99999", 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dec::ParseScaled(c.text, c.decimals, kWithExponent), c.scaled)
            << c.text << " " << c.decimals;
}

TEST(DecimalText, ReadsWholeNumbersOnlyWithoutSeparatorOrExponent) {
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {"42", 42},
        {"+42", 42},
        {"-0", 0},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},
        {"12.", std::nullopt},
        {"12.0", std::nullopt},
        {"1e2", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parts = dec::Scan(c.text, kWithExponent);
        // Scan accepts every text in the table, even 12.0 and 1e2, so the refusals come from
        // ToInteger.
        ASSERT_TRUE(parts.has_value()) << c.text;
        EXPECT_EQ(dec::ToInteger(*parts), c.value) << c.text;
    }
}

TEST(DecimalText, WritesScaledValues) {
    // The last number is the fewest decimals to write: 12.5 is padded to 12.50, but 12.3456 keeps
    // all four.
    EXPECT_EQ(dec::ScaledText(125000, 4, 2), "12.50");
    EXPECT_EQ(dec::ScaledText(123456, 4, 2), "12.3456");
    EXPECT_EQ(dec::ScaledText(120000, 4, 0), "12");
    EXPECT_EQ(dec::ScaledText(-500, 4, 2), "-0.05");
    EXPECT_EQ(dec::ScaledText(-500, 4, 2, QLatin1Char(',')), "-0,05");
    // The minimum adds no decimals to a value that is scaled by none.
    EXPECT_EQ(dec::ScaledText(1234, 0, 2), "1234");
    // The smallest qint64 has no positive counterpart, so its digits cannot be had by negating it.
    EXPECT_EQ(dec::ScaledText(std::numeric_limits<qint64>::min(), 4, 2), "-922337203685477.5808");
    // what it writes, it reads back
    for (const qint64 scaled :
         {qint64(0), qint64(1), qint64(-7), qint64(123456789), std::numeric_limits<qint64>::max()})
        EXPECT_EQ(dec::ParseScaled(dec::ScaledText(scaled, 4, 0), 4, QLatin1Char('.')), scaled) << scaled;
}

} // namespace
