#include "platform/base/Money.h"

#include "platform/base/AppException.h"
#include "platform/base/DecimalText.h"

#include <cfenv>
#include <cmath>
#include <limits>

// The cent rounding divides with a quotient of 64 significant bits; a long double narrower than that would
// round the binary half-cents (0.015, 0.025 ...) differently.
static_assert(std::numeric_limits<long double>::digits == 64,
              "money rounding needs a long double with a 64-bit mantissa (x87 extended precision)");

namespace {

// Sets round-to-nearest for the lifetime of the guard and gives the caller's mode back afterwards.
class NearestRounding {
public:
    NearestRounding() : saved_(std::fegetround()) {
        if (saved_ != FE_TONEAREST)
            std::fesetround(FE_TONEAREST);
    }
    ~NearestRounding() {
        if (saved_ != FE_TONEAREST)
            std::fesetround(saved_);
    }
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
    int saved_;
};

// An extended value to the nearest integer, ties to even (under NearestRounding). rintl rounds as
// nearbyintl does; it only may raise the inexact flag, which nobody reads, and costs a fraction of it
// (nearbyintl saves and restores the whole floating-point environment on every call).
qint64 ToScaled(long double value) {
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr long double kLimit = 9223372036854775808.0L;
    const long double r = std::rintl(value);
    if (std::isnan(r) || r >= kLimit || r < -kLimit)
        Money::RaiseOutOfRange();
    return static_cast<qint64>(r);
}

} // namespace

Money Money::FromDouble(double value) {
    NearestRounding nearest;
    return Money(ToScaled(static_cast<long double>(value) * static_cast<long double>(kScale)));
}

Money Money::FromExtendedScaled(long double scaled) {
    NearestRounding nearest;
    return Money(ToScaled(scaled));
}

std::optional<Money> Money::TryFromDecimalText(const QString& text) {
    if (const auto scaled = dec::ParseScaled(text, kScaleDigits, QLatin1Char('.')))
        return Money(*scaled);
    return std::nullopt;
}

Money Money::FromDecimalText(const QString& text) {
    const auto m = TryFromDecimalText(text);
    if (!m)
        RaiseError(QString("'%1' ist kein gültiger Gleitkommawert").arg(text));
    return *m;
}

double Money::ToDouble() const {
    constexpr qint64 kExactDouble = qint64(1) << 53;
    if (scaled_ > -kExactDouble && scaled_ < kExactDouble) {
        // The quotient of two exact doubles, correctly rounded: the nearest double to the amount.
        return static_cast<double>(scaled_) / static_cast<double>(kScale);
    }
    // Beyond 2^53 the count is no exact double itself: the amount's 53 significant bits are found in
    // integers, m = count × 2^shift / 10000 rounded to even, and the result is m × 2^-shift.
    const unsigned __int128 count =
        scaled_ < 0 ? 0 - static_cast<unsigned __int128>(scaled_) : static_cast<unsigned __int128>(scaled_);
    constexpr unsigned __int128 kLow = static_cast<unsigned __int128>(1) << 52;
    int shift = 52 - std::ilogb(static_cast<double>(scaled_) / kScale); // 3 to 13 for these amounts
    for (;;) {
        const unsigned __int128 scaledUp = count << shift;
        unsigned __int128 m = scaledUp / kScale;
        if (m >= 2 * kLow) {
            --shift; // the guessed exponent was one too small
            continue;
        }
        if (m < kLow) {
            ++shift;
            continue;
        }
        const unsigned __int128 rest = scaledUp % kScale;
        if (2 * rest > kScale || (2 * rest == kScale && (m & 1) != 0))
            ++m;
        const double magnitude = std::ldexp(static_cast<double>(m), -shift);
        return scaled_ < 0 ? -magnitude : magnitude;
    }
}

QString Money::ToDecimalText(int minDecimals) const {
    return dec::ScaledText(scaled_, kScaleDigits, minDecimals);
}

QVariant Money::ToVariant() const {
    return QVariant::fromValue(*this);
}

Money Money::Times(double factor, Rounding rounding) const {
    switch (rounding) {
    case Rounding::HalfEven: { // rintl under round-to-nearest
        NearestRounding nearest;
        const long double value = static_cast<long double>(scaled_) / kScale;
        return Money(ToScaled(value * factor * kScale));
    }
    }
    Q_UNREACHABLE();
}

Money Money::DividedBy(double divisor, Rounding rounding) const {
    if (divisor == 0.0)
        RaiseError("Gleitkommadivision durch Null");
    switch (rounding) {
    case Rounding::HalfEven: { // rintl under round-to-nearest
        NearestRounding nearest;
        const long double value = static_cast<long double>(scaled_) / kScale;
        return Money(ToScaled(value / divisor * kScale));
    }
    }
    Q_UNREACHABLE();
}

Money Money::Percentage(Money part, Money whole) {
    return (part * 100).DividedBy(whole.ToDouble(), Rounding::HalfEven);
}

void Money::RaiseOutOfRange() {
    RaiseError("Ungültige Gleitkommaoperation");
}

Money RoundCurr(Money value) {
    NearestRounding nearest;
    // The double nearest 0.01, obtained through the extended quotient.
    const double factor = static_cast<double>(1.0L / 100.0L);
    const double amount = value.ToDouble();
    // volatile keeps each step at its own precision: the quotient in extended, the product as a double.
    volatile long double quotient = static_cast<long double>(amount) / static_cast<long double>(factor);
    const long double cents = std::rintl(quotient);
    volatile double rounded = static_cast<double>(cents * static_cast<long double>(factor));
    return Money::FromScaled(ToScaled(static_cast<long double>(rounded) * Money::kScale));
}

QString CurrencyOfYear(int year) {
    return year > kLastSchillingYear ? "EUR" : "ATS";
}

Money WholeSchillings(Money amount) {
    constexpr qint64 kUp = Money::kScale * 49 / 100; // 0.49
    return Money::FromScaled((amount.Scaled() + kUp) / Money::kScale * Money::kScale);
}
