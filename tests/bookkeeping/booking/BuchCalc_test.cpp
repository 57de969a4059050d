#include "bookkeeping/booking/BuchCalc.h"
#include "platform/base/AppException.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <ostream>

void PrintTo(const Money& m, std::ostream* os) {
    *os << m.ToDecimalText(4).toStdString();
}

namespace {

Money M(const char* text) {
    return Money::FromDecimalText(text);
}

struct VatCase {
    const char* amount;
    const char* rate;
    const char* expected;
};

TEST(TaxFromGross, SplitsTheTaxOutOfTheGross) {
    const VatCase cases[] = {
        {"100.00", "20", "16.67"}, // intermediate net 83.3333
        {"120.00", "20", "20.00"},
        {"10.00", "10", "0.91"},
        {"1.00", "20", "0.17"},
        {"-100.00", "20", "-16.67"},
        {"0", "20", "0"},
        {"0", "10", "0"},
        {"0", "0", "0"},
        {"100.00", "0", "0"},
        {"113.00", "13", "13.00"},
        {"0.01", "20", "0.00"},
        {"-0.06", "20", "-0.01"},
        // tax 205761.315: its double lies above the half-cent, the quotient by the double nearest 0.01
        // below it
        {"1234567.89", "20", "205761.31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaxFromGross(M(c.amount), M(c.rate)), M(c.expected)) << c.amount << " at " << c.rate;
}

TEST(TaxFromNet, PutsTheTaxOnTopOfTheNet) {
    const VatCase cases[] = {
        {"83.33", "20", "16.67"},
        {"100.00", "13", "13.00"},
        {"100.00", "0", "0"},
        {"57.31", "0", "0"},
        {"0", "20", "0"},
        {"-83.33", "20", "-16.67"},
        // tax of exactly 0.0050 and 0.0250: cent rounding by the binary value
        {"0.05", "10", "0.00"},
        {"0.25", "10", "0.03"},
        {"0.15", "10", "0.01"},
        {"0.35", "10", "0.04"},
        {"19.99", "4.9", "0.98"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaxFromNet(M(c.amount), M(c.rate)), M(c.expected)) << c.amount << " at " << c.rate;
}

TEST(NetFromGross, TakesTheNetOutOfTheGross) {
    const VatCase cases[] = {
        {"100.00", "13", "88.50"}, {"50.00", "10", "45.45"},   {"120.00", "20", "100.00"},
        {"0", "20", "0"},          {"-50.00", "10", "-45.45"}, {"100.00", "0", "100.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetFromGross(M(c.amount), M(c.rate)), M(c.expected)) << c.amount << " at " << c.rate;
}

TEST(VatArithmetic, TaxFromGrossIsTheExactShareRoundedToTheCent) {
    // The exact tax in a gross amount g at rate p is g * p / (100 + p); the tax taken out of the gross may
    // differ from it by the rounding to the cent (half a cent) and the net's own fourth decimal, no more.
    for (const char* rate : {"10", "13", "20", "4.9"}) {
        const qint64 p = M(rate).Scaled(); // in 1/10000 per cent
        const qint64 hundredPlusP = 100 * Money::kScale + p;
        for (qint64 cents = -2000; cents <= 2000; cents += 7) {
            const Money gross = Money::FromScaled(cents * 100);
            const Money tax = TaxFromGross(gross, M(rate));
            EXPECT_EQ(RoundCurr(tax), tax) << "tax in whole cents";
            const qint64 error = tax.Scaled() * hundredPlusP - gross.Scaled() * p;
            EXPECT_LE(std::abs(error), 51 * hundredPlusP) << cents << " cents at " << rate;
        }
    }
}

TEST(VatArithmetic, ARateOfMinusHundredPercentIsRefused) {
    EXPECT_THROW(TaxFromGross(M("10"), M("-100")), AppException);
    EXPECT_THROW(NetFromGross(M("10"), M("-100")), AppException);
}

} // namespace
