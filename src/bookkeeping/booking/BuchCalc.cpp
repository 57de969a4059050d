#include "bookkeeping/booking/BuchCalc.h"

#include "platform/base/AppException.h"

namespace {

// The amount as the scaled integer in extended precision, the operand of the rate arithmetic below.
long double Ext(Money m) {
    return static_cast<long double>(m.Scaled());
}

constexpr long double kScale = Money::kScale;
const Money kHundred = Money::FromScaled(100 * Money::kScale);

// gross × 100 / (rate + 100), to 1/10000.
Money NetOf(Money gross, Money rate) {
    const Money divisor = rate + kHundred;
    if (divisor.IsZero())
        RaiseError("Gleitkommadivision durch Null");
    // (g × 100) / (r + 100) as a plain quotient of the scaled integers, then back to 1/10000 units.
    return Money::FromExtendedScaled(Ext(gross) * 100 / Ext(divisor) * kScale);
}

// a × b / 100 for two money values, to 1/10000.
Money PercentOf(Money a, Money b) {
    return Money::FromExtendedScaled(Ext(a) * Ext(b) / kScale / 100);
}

} // namespace

Money TaxFromGross(Money gross, Money rate) {
    if (gross.IsZero())
        return {};
    const Money net = NetOf(gross, rate);
    return RoundCurr(PercentOf(rate, net));
}

Money TaxFromNet(Money net, Money rate) {
    if (net.IsZero() || rate.IsZero())
        return {};
    return RoundCurr(PercentOf(net, rate));
}

Money NetFromGross(Money gross, Money rate) {
    if (gross.IsZero())
        return {};
    return RoundCurr(NetOf(gross, rate));
}

Money PercentOfAmount(Money amount, Money rate) {
    return PercentOf(amount, rate);
}

Money RateFromTaxAndNet(Money tax, Money net) {
    const bool bothPositive = tax > Money() && net > Money();
    const bool bothNegative = tax < Money() && net < Money();
    if (!bothPositive && !bothNegative)
        return {};
    if ((bothPositive && tax > net) || (bothNegative && tax < net))
        return kHundred;
    // tax / (net / 100) on the scaled integers, back to 1/10000
    return RoundCurr(Money::FromExtendedScaled(Ext(tax) * 100 / Ext(net) * kScale));
}

bool ValidSelfAssessedRate(Money rate) {
    for (const char* valid : {"0", "4.9", "5", "10", "13", "20"})
        if (rate == Money::FromDecimalText(QString::fromLatin1(valid)))
            return true;
    return false;
}
