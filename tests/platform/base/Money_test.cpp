/*
 * Pins down Money, an amount held as a 64-bit count of ten-thousandths, and the functions that
 * round, format and cut such amounts. Amounts enter as decimal text, as a double or as a raw
 * count, and the tests compare either whole amounts or the count behind them. The rounding rule
 * depends on the path: text rounds half away from zero, conversion from a double sends ties to the
 * even neighbour, and RoundCurr follows the binary value. Two pieces of shared state come in, the
 * floating-point rounding mode and the user's format settings.
 */
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/system/Format.h"

#include <cfenv>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <utility>

// GoogleTest finds this printer by argument-dependent lookup, so it stands outside the anonymous
// namespace. Four decimals show the full count, so two amounts that differ by one unit also differ
// in a failure message.
void PrintTo(const Money& m, std::ostream* os) {
    *os << m.ToDecimalText(4).toStdString();
}

namespace {

// FromDecimalText throws on malformed text, so a mistyped literal fails its test instead of
// turning into some other amount.
Money M(const char* text) {
    return Money::FromDecimalText(text);
}

// Asks at compile time whether the product exists at all. This lets a test assert that an operator
// is absent, which ordinary code could not do without failing to compile.
template <class A, class B>
concept Multipliable = requires {
    std::declval<A>() * std::declval<B>();
};
template <class A, class B>
concept Divisible = requires {
    std::declval<A>() / std::declval<B>();
};

struct RoundCase {
    const char* amount;
    const char* cents;
};

// Half-cents round by their binary value. The divisor, the double nearest 0.01, lies a little above 0.01,
// so the quotient of an exact binary half (0.125, 0.375) falls just below the tie and rounds down.
const RoundCase kRoundCases[] = {
    {"0.015", "0.01"},   {"0.025", "0.03"},   {"0.035", "0.04"},    {"0.045", "0.04"},   {"0.075", "0.07"},
    {"0.155", "0.15"},   {"2.675", "2.67"},   {"1.005", "1.00"},    {"0.125", "0.12"},   {"10.125", "10.12"},
    {"-0.025", "-0.03"}, {"-0.015", "-0.01"}, {"-2.675", "-2.67"},  {"-0.125", "-0.12"}, {"0.375", "0.37"},
    {"0.0149", "0.01"},  {"0.0151", "0.02"},  {"16.6667", "16.67"}, {"0.005", "0.00"},   {"0.0050", "0.00"},
    {"0", "0.00"},       {"0.9999", "1.00"},  {"-0.9999", "-1.00"},
};

TEST(RoundCurr, RoundsEachExampleByItsBinaryValue) {
    for (const auto& c : kRoundCases)
        EXPECT_EQ(RoundCurr(M(c.amount)), M(c.cents)) << c.amount;
}

TEST(RoundCurr, LeavesWholeCentsUnchanged) {
    // One cent is 100 units, so the loop covers all cent amounts from -2000.00 to 2000.00. ASSERT
    // ends the test at the first mismatch instead of reporting up to 400001 of them.
    for (qint64 cents = -200000; cents <= 200000; ++cents) {
        const Money m = Money::FromScaled(cents * 100);
        ASSERT_EQ(RoundCurr(m), m) << cents;
    }
    for (const char* big : {"12345678.90", "-98765432.10", "999999999.99", "0.01", "-0.01"})
        EXPECT_EQ(RoundCurr(M(big)), M(big)) << big;
}

TEST(RoundCurr, RoundsToNearestWhateverTheCallersRoundingMode) {
    // The rounding mode outlives the test, so it is saved here and set back at the end; later
    // tests on this thread would otherwise calculate under FE_TOWARDZERO.
    const int saved = std::fegetround();
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        EXPECT_EQ(RoundCurr(M("0.015")), M("0.01"));
        EXPECT_EQ(RoundCurr(M("0.025")), M("0.03"));
        // Under FE_UPWARD or FE_TOWARDZERO a calculation that kept the caller's mode could be
        // drawn towards -0.01.
        EXPECT_EQ(RoundCurr(M("-0.0151")), M("-0.02"));
        EXPECT_EQ(std::fegetround(), mode) << "the caller's mode comes back";
    }
    std::fesetround(saved);
}

TEST(Money, FromDoubleRoundsToNearestTenThousandthWithTiesToEven) {
    EXPECT_EQ(Money::FromDouble(0.1).Scaled(), 1000);
    EXPECT_EQ(Money::FromDouble(2.675).Scaled(), 26750);
    EXPECT_EQ(Money::FromDouble(-1234.5678).Scaled(), -12345678);
    // The same digits given as text round up to 123457, because there the half is exact.
    EXPECT_EQ(Money::FromDouble(12.34565).Scaled(), 123456); // the double lies below the half
    EXPECT_EQ(Money::FromDouble(12.34575).Scaled(), 123458); // and this one above
    EXPECT_EQ(Money::FromDouble(0.00004999).Scaled(), 0);
    // Exact ties only occur where the double has a binary fraction of 1/32: then even wins.
    EXPECT_EQ(Money::FromDouble(100000000000000.03125).Scaled(), 1000000000000000312);
    // In units this is 1000000000000000937.5, a tie between 937 and 938 at the end, and 938 is
    // even. The case before it ends in 312.5 and goes down to 312, so the pair tells ties-to-even
    // from rounding that always goes up or down.
    EXPECT_EQ(Money::FromDouble(100000000000000.09375).Scaled(), 1000000000000000938);
    EXPECT_EQ(Money::FromDouble(-100000000000000.03125).Scaled(), -1000000000000000312);
}

TEST(Money, FromDoubleRefusesWhatDoesNotFit) {
    EXPECT_THROW(Money::FromDouble(1e300), AppException);
    // NaN compares false with any bound, so a plain test for too large or too small would let it
    // through.
    EXPECT_THROW(Money::FromDouble(std::numeric_limits<double>::quiet_NaN()), AppException);
}

TEST(Money, ToDoubleGivesTheNearestDouble) {
    EXPECT_EQ(M("0.015").ToDouble(), 0.015);
    EXPECT_EQ(M("-1234.5678").ToDouble(), -1234.5678);
    EXPECT_EQ(Money::FromDouble(2.675).ToDouble(), 2.675);
    // beyond 2^53 units the count itself is no exact double
    EXPECT_EQ(M("123456789012345.00").ToDouble(), 123456789012345.0);
    EXPECT_EQ(M("-123456789012345.02").ToDouble(), -123456789012345.02);
    // This is 2^53 + 1 units, the first count that a double cannot hold. Converting the count
    // first and dividing by 10000 afterwards would round twice and could miss the nearest double.
    EXPECT_EQ(M("900719925474.0993").ToDouble(), 900719925474.0993);
    EXPECT_EQ(Money::FromScaled(std::numeric_limits<qint64>::max()).ToDouble(), 922337203685477.5807);
    EXPECT_EQ(Money::FromScaled(std::numeric_limits<qint64>::min()).ToDouble(), -922337203685477.5808);
}

TEST(Money, ParsesDecimalTextExactly) {
    struct Case {
        const char* text;
        // Empty where the text must be refused.
        std::optional<qint64> scaled;
    };
    // Blanks around the number are allowed, and digits may be absent on one side of the point but
    // not on both. An exponent is refused here. The range is lopsided by one unit:
    // 922337203685477.5808 is too large, while the same digits with a minus sign are exactly the
    // smallest count.
    const Case cases[] = {
        {"1234.56", 12345600},
        {" -0.05 ", -500},
        {"12.3456", 123456},
        {"+3", 30000},
        {"1.", 10000},
        {".5", 5000},
        {"12.34565", 123457}, // the fifth decimal rounds half away from zero
        {"-12.34565", -123457},
        {"12.34564999", 123456},
        {"922337203685477.5807", std::numeric_limits<qint64>::max()},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,5", std::nullopt},
        {"12a", std::nullopt},
        {"1e3", std::nullopt},
        {"922337203685477.5808", std::nullopt},
        {"-922337203685477.5808", std::numeric_limits<qint64>::min()},
        {"-922337203685477.5809", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto m = Money::TryFromDecimalText(c.text);
        // ASSERT rather than EXPECT, because the check below reads c.scaled whenever m holds a
        // value.
        ASSERT_EQ(m.has_value(), c.scaled.has_value()) << c.text;
        EXPECT_EQ(Money::TryFromDecimalBytes(QByteArray(c.text)), m)
            << c.text << ": the stored bytes read alike";
        if (m) {
            EXPECT_EQ(m->Scaled(), *c.scaled) << c.text;
        }
    }
    try {
        // The throwing variant quotes the offending text in its message, which the user gets to
        // read.
        Money::FromDecimalText("x1");
        FAIL() << "no exception";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), "'x1' ist kein gültiger Gleitkommawert");
    }
}

TEST(Money, WritesExactDecimalText) {
    // Without an argument at least two decimals are written, and further ones only where they are
    // not zero. The argument changes that minimum: 0 gives a bare 1, 4 gives 1.2000.
    EXPECT_EQ(M("12.5").ToDecimalText(), "12.50");
    EXPECT_EQ(M("12.3456").ToDecimalText(), "12.3456");
    EXPECT_EQ(M("-0.05").ToDecimalText(), "-0.05");
    EXPECT_EQ(Money().ToDecimalText(), "0.00");
    EXPECT_EQ(M("1").ToDecimalText(0), "1");
    EXPECT_EQ(M("1.2").ToDecimalText(4), "1.2000");
    EXPECT_EQ(Money::FromScaled(std::numeric_limits<qint64>::min()).ToDecimalText(), "-922337203685477.5808");
}

TEST(Money, AddsSubtractsAndComparesExactly) {
    Money sum;
    // Ten times 0.10 added up as doubles gives 0.9999999999999999; as counts it is 10 × 1000 =
    // 10000 units, exactly 1.00.
    for (int i = 0; i < 10; ++i)
        sum += M("0.10");
    EXPECT_EQ(sum, M("1.00"));
    EXPECT_EQ(M("100.00") - M("16.67"), M("83.33"));
    EXPECT_EQ(-M("5.5"), M("-5.50"));
    Money d = M("3");
    d -= M("4.25");
    EXPECT_EQ(d, M("-1.25"));
    EXPECT_EQ(d.Abs(), M("1.25"));
    EXPECT_LT(M("-0.01"), Money());
    // The smallest positive amount, a single unit, must still differ from zero.
    EXPECT_GT(M("0.0001"), Money());
    EXPECT_TRUE(Money().IsZero());
    EXPECT_EQ(M("1.25") * 3, M("3.75"));
    EXPECT_EQ(qint64{-2} * M("1.25"), M("-2.50"));
}

TEST(Money, IntegerOperatorsRefuseWhatLeavesTheRange) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const Money max = Money::FromScaled(kMax);
    const Money min = Money::FromScaled(kMin);
    const Money unit = Money::FromScaled(1);
    // Both lambdas take the left operand by value, so += and -= change a copy and the shared max
    // and min stay intact for the other cases.
    auto addTo = [](Money m, Money other) { return m += other; };
    auto subtractFrom = [](Money m, Money other) { return m -= other; };
    struct Case {
        const char* what;
        std::function<Money()> op;
        std::optional<qint64> scaled; // none: the error of an amount out of range
    };
    // The cases sit on both sides of each limit. -unit - max is -1 - (2^63 - 1) = -2^63, which
    // just fits, whereas negating min would need 2^63, one more than the maximum. For the same
    // reason 2^32 * 2^31 is refused and 2^32 * -2^31 gives kMin. max + min is -1: operands at the
    // limits are fine as long as the result fits.
    const Case cases[] = {
        {"max + unit", [&] { return max + unit; }, std::nullopt},
        {"min + -unit", [&] { return min + -unit; }, std::nullopt},
        {"max + min", [&] { return max + min; }, -1},
        {"(max - unit) + unit", [&] { return (max - unit) + unit; }, kMax},
        {"min - unit", [&] { return min - unit; }, std::nullopt},
        {"max - -unit", [&] { return max - -unit; }, std::nullopt},
        {"-unit - max", [&] { return -unit - max; }, kMin},
        {"max * 2", [&] { return max * 2; }, std::nullopt},
        {"min * -1", [&] { return min * -1; }, std::nullopt},
        {"-1 * min", [&] { return -1 * min; }, std::nullopt},
        {"max * -1", [&] { return max * -1; }, -kMax},
        {"-unit * kMax", [&] { return -unit * qint64{kMax}; }, -kMax},
        {"2^32 * 2^31", [&] { return Money::FromScaled(qint64{1} << 32) * (qint64{1} << 31); }, std::nullopt},
        {"2^32 * -2^31", [&] { return Money::FromScaled(qint64{1} << 32) * -(qint64{1} << 31); }, kMin},
        {"-min", [&] { return -min; }, std::nullopt},
        {"-max", [&] { return -max; }, -kMax},
        {"min.Abs()", [&] { return min.Abs(); }, std::nullopt},
        {"max += unit", [&] { return addTo(max, unit); }, std::nullopt},
        {"min -= unit", [&] { return subtractFrom(min, unit); }, std::nullopt},
        {"min += max", [&] { return addTo(min, max); }, -1},
    };
    for (const Case& c : cases) {
        try {
            const Money result = c.op();
            ASSERT_TRUE(c.scaled.has_value()) << c.what << " gave " << result.Scaled();
            EXPECT_EQ(result.Scaled(), *c.scaled) << c.what;
        } catch (const AppException& e) {
            // An exception is right only for the cases without an expected count; for the others
            // it is reported with the name of the case.
            EXPECT_FALSE(c.scaled.has_value()) << c.what << " threw";
            EXPECT_EQ(e.message(), "Ungültige Gleitkommaoperation") << c.what;
        }
    }
    // A constant expression may not reach a throw, so the sum has to stay in range: kMax - 1 plus
    // 1 lands exactly on the limit.
    static_assert(Money::FromScaled(kMax - 1) + Money::FromScaled(1) == Money::FromScaled(kMax),
                  "the operators stay usable in constant expressions");
}

TEST(Money, MultipliesAndDividesByFloatsToTheNearestTenThousandth) {
    constexpr auto kHalfEven = Money::Rounding::HalfEven;
    EXPECT_EQ(M("10.00").Times(1.5, kHalfEven), M("15.00"));
    EXPECT_EQ(M("1.00").Times(1.0 / 3.0, kHalfEven), M("0.3333"));
    // 1000 / 13.7603 is 72.67283..., cut to four decimals by rounding; the negative amount below
    // must mirror it.
    EXPECT_EQ(M("1000.00").DividedBy(13.7603, kHalfEven), M("72.6728")); // schilling to euro
    EXPECT_EQ(M("-1000.00").DividedBy(13.7603, kHalfEven), M("-72.6728"));
    EXPECT_EQ(M("2.00").DividedBy(3.0, kHalfEven), M("0.6667"));
    // A double division by zero would give infinity, which no count can hold, so it is raised as
    // an error.
    EXPECT_THROW(M("1").DividedBy(0.0, kHalfEven), AppException);
}

TEST(Money, TimesARateRoundsByTheNamedRule) {
    struct Case {
        const char* amount;
        // The factor stays a double, so 0.29 / 100.0 is only the double nearest to that quotient.
        // The product must still come out right to the ten-thousandth.
        double factor;
        const char* product;
    };
    // 12345.67 × 0.0029 = 35.802443; 0.0625 × 0.5 = 0.03125 is an exact binary tie that goes to the even
    // 0.0312, 0.1875 × 0.5 = 0.09375 one that goes up to the even 0.0938
    const Case cases[] = {
        {"12345.67", 0.29 / 100.0, "35.8024"},
        {"10000.00", 0.29 / 100.0, "29.00"},
        {"0.0625", 0.5, "0.0312"},
        {"0.1875", 0.5, "0.0938"},
        {"-0.1875", 0.5, "-0.0938"},
        {"-100.00", 0.2, "-20.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(M(c.amount).Times(c.factor, Money::Rounding::HalfEven), M(c.product)) << c.amount;
    }
    // No product or quotient with a float leaves its rounding unnamed.
    static_assert(Multipliable<Money, int> && !Multipliable<Money, double> && !Multipliable<double, Money> &&
                  !Divisible<Money, double>);
}

TEST(Money, PercentageOfAWhole) {
    struct Case {
        const char* part;
        const char* whole;
        const char* percent;
    };
    // The percentage is itself an amount with four decimals: 1.00 of 3.00 is 33.33333..., kept as
    // 33.3333. Two negative operands give a positive share, as for a credited tax on a credited
    // total. The last row has a tiny whole, so the result is far larger than either operand.
    const Case cases[] = {
        {"100.00", "1000.00", "10"},     // a tax of 10 %
        {"1.00", "3.00", "33.3333"},     // 33.33333...
        {"2.00", "3.00", "66.6667"},     // 66.66666...
        {"-16.67", "-83.33", "20.0048"}, // 20.004800... from a cent-rounded tax
        {"0.01", "0.03", "33.3333"},     // small amounts
        {"1234567.89", "0.01", "12345678900"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Money::Percentage(M(c.part), M(c.whole)), M(c.percent)) << c.part << " / " << c.whole;
    // There is no percentage of a zero whole; the caller has to rule that case out or handle the
    // exception.
    EXPECT_THROW(Money::Percentage(M("1"), Money()), AppException);
}

TEST(Money, FormatsExactlyAsFormatArgument) {
    // Default settings write a point between thousands and a comma before the decimals.
    txt::FormatSettings fs;
    EXPECT_EQ(txt::Format("%n", {M("1234.5").ToVariant()}, fs), "1.234,50");
    // The amount 2.675 is exact here, unlike the double nearest to it.
    EXPECT_EQ(txt::Format("%.2f", {M("2.675").ToVariant()}, fs), "2,68");
    EXPECT_EQ(txt::Format("%.2f", {2.675}, fs), "2,67");
}

TEST(FormatCurrSep, UsesTheGivenSeparatorForThisCallOnly) {
    // These settings are shared by the whole process, so the test fixes the separator it relies on
    // and checks at the end that the calls left it alone.
    txt::UserSettings().decimalSeparator = ',';
    EXPECT_EQ(FormatCurrSep(",", Money::FromDouble(1234567.891)), "1234567,89");
    EXPECT_EQ(FormatCurrSep(".", Money::FromDouble(1234567.891)), "1234567.89");
    // Only the first character of the separator text counts; with an empty text, as further down,
    // the user's own separator is taken.
    EXPECT_EQ(FormatCurrSep(".x", M("-0.5")), "-0.50");
    EXPECT_EQ(FormatCurrSep(".", M("0.004")), "0.00");
    // Formatting works on the exact amount and rounds the half up, whereas RoundCurr turns the
    // same 2.675 into 2.67. Rounding before formatting can therefore change the printed cent.
    EXPECT_EQ(FormatCurrSep(".", M("2.675")), "2.68");
    EXPECT_EQ(FormatCurrSep("", M("7")), "7,00");
    EXPECT_EQ(txt::UserSettings().decimalSeparator, QChar(','));
}

TEST(CurrencyOfYear, SchillingUpTo2001EuroAfter) {
    EXPECT_EQ(CurrencyOfYear(1999), "ATS");
    EXPECT_EQ(CurrencyOfYear(2001), "ATS");
    EXPECT_EQ(CurrencyOfYear(2002), "EUR");
    EXPECT_EQ(CurrencyOfYear(2024), "EUR");
}

} // namespace

// The function adds 0.49 and drops the fraction towards zero. Rounding down instead would turn
// -2.60 + 0.49 = -2.11 into -3, not -2. All four decimals take part: 12345.5099 stays at 12345,
// though rounding it to 12345.51 first would give 12346.
TEST(WholeSchillings, IntegerPartOfAmountPlus49Groschen) {
    struct Case {
        const char* amount;
        const char* expected;
    };
    const Case cases[] = {
        {"0", "0"},
        {"100.00", "100"},
        {"100.49", "100"},       // 100.98 -> 100
        {"100.50", "100"},       // 100.99 -> 100: a half schilling goes down
        {"100.5050", "100"},     // 100.9950 -> 100
        {"100.51", "101"},       // 101.00 -> 101
        {"100.99", "101"},       // 101.48 -> 101
        {"12345.5099", "12345"}, // 12345.9999 -> 12345
        {"-0.40", "0"},          // 0.09 -> 0
        {"-1.20", "0"},          // -0.71, its integer part 0
        {"-2.60", "-2"},         // -2.11, its integer part -2
    };
    for (const Case& c : cases)
        EXPECT_EQ(WholeSchillings(Money::FromDecimalText(QString::fromLatin1(c.amount))),
                  Money::FromDecimalText(QString::fromLatin1(c.expected)))
            << c.amount;
}
