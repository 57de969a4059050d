#pragma once

#include "platform/base/DecimalText.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <compare>
#include <optional>

// The program's one money type: a signed 64-bit count of 1/10000 (four decimals). Sums and differences are
// exact; every conversion from binary floating point rounds to the nearest 1/10000 with ties to even,
// computed with a 64-bit-mantissa intermediate.
class Money {
public:
    static constexpr qint64 kScale = 10000;
    static constexpr int kScaleDigits = 4;

    constexpr Money() = default;

    static constexpr Money FromScaled(qint64 scaled) { return Money(scaled); }
    // value × 10000 in extended precision, to the nearest integer with ties to even. NaN and values out
    // of range throw AppException "Ungültige Gleitkommaoperation".
    static Money FromDouble(double value);
    // A count of 1/10000 computed in extended precision (a product or quotient of amounts), to the nearest
    // integer with ties to even; the same errors as FromDouble.
    static Money FromExtendedScaled(long double scaled);
    // Exact parse of decimal text as DBF numeric fields hold it: blanks around, an optional sign, digits
    // and at most one '.'; digits beyond the fourth decimal round half away from zero.
    static std::optional<Money> TryFromDecimalText(const QString& text);
    // The same on the stored bytes of a field, without a copy. Inline: postings read every amount of the
    // year through here.
    static std::optional<Money> TryFromDecimalBytes(QByteArrayView text) {
        if (const auto scaled =
                dec::ParseScaled(std::string_view(text.data(), size_t(text.size())), kScaleDigits))
            return Money(*scaled);
        return std::nullopt;
    }
    // Throws AppException "'%s' ist kein gültiger Gleitkommawert".
    static Money FromDecimalText(const QString& text);

    constexpr qint64 Scaled() const { return scaled_; }
    // The nearest double to the amount.
    double ToDouble() const;
    // Exact text with '.': at least `minDecimals` decimals, more only where the amount has them
    // ("12.50", "12.3456", "-0.05").
    QString ToDecimalText(int minDecimals = 2) const;
    // A Format argument that %f, %n and %m format exactly; the registry store keeps it as a currency value.
    QVariant ToVariant() const;

    constexpr bool IsZero() const { return scaled_ == 0; }
    constexpr Money Abs() const { return scaled_ < 0 ? -*this : *this; }

    // The integer operators are exact; a result beyond the 64-bit count throws AppException
    // "Ungültige Gleitkommaoperation", as every other amount out of range does. The overflow builtins
    // cost a flag test on the path that adds every amount of a year.
    constexpr Money operator-() const { return Money(0) - *this; }
    constexpr Money& operator+=(Money other) { return *this = *this + other; }
    constexpr Money& operator-=(Money other) { return *this = *this - other; }
    friend constexpr Money operator+(Money a, Money b) {
        qint64 sum;
        if (__builtin_add_overflow(a.scaled_, b.scaled_, &sum)) [[unlikely]]
            RaiseOutOfRange();
        return Money(sum);
    }
    friend constexpr Money operator-(Money a, Money b) {
        qint64 difference;
        if (__builtin_sub_overflow(a.scaled_, b.scaled_, &difference)) [[unlikely]]
            RaiseOutOfRange();
        return Money(difference);
    }
    friend constexpr Money operator*(Money a, qint64 n) {
        qint64 product;
        if (__builtin_mul_overflow(a.scaled_, n, &product)) [[unlikely]]
            RaiseOutOfRange();
        return Money(product);
    }
    friend constexpr Money operator*(qint64 n, Money a) { return a * n; }
    friend constexpr Money operator*(Money a, int n) { return a * qint64{n}; }
    friend constexpr Money operator*(int n, Money a) { return a * qint64{n}; }
    // How a product or quotient of an amount comes to whole 1/10000; the call names it.
    enum class Rounding {
        HalfEven, // to the nearest, ties to even
    };
    // The amount times a float (a rate, a percentage / 100) in extended precision, rounded by `rounding`.
    Money Times(double factor, Rounding rounding) const;
    // The amount divided by a float (an exchange rate) in extended precision, rounded by `rounding`.
    // Division by zero throws "Gleitkommadivision durch Null".
    Money DividedBy(double divisor, Rounding rounding) const;
    // `part` as a percentage of `whole`: part × 100 divided by the nearest double to `whole` in extended
    // precision, to the nearest 1/10000 with ties to even (the rate of a tax in its net amount). A zero
    // whole throws "Gleitkommadivision durch Null".
    static Money Percentage(Money part, Money whole);

    // Throws the error of an amount out of range: AppException "Ungültige Gleitkommaoperation". Out of
    // line, so the operators stay small.
    [[noreturn, gnu::cold]] static void RaiseOutOfRange();

    friend constexpr bool operator==(Money, Money) = default;
    friend constexpr std::strong_ordering operator<=>(Money, Money) = default;

private:
    constexpr explicit Money(qint64 scaled) : scaled_(scaled) {}
    qint64 scaled_ = 0;
};

// Rounds to whole cents by the binary value of the amount: 0.015 gives 0.01, 0.025 gives 0.03, an exact
// binary half (0.125) rounds to even. Negative amounts round symmetrically.
Money RoundCurr(Money value);

// The last year kept in schilling.
inline constexpr int kLastSchillingYear = 2001;
// The first year that may be kept in euro instead of schilling.
inline constexpr int kFirstEuroYear = 1999;

// A schilling amount to whole schillings as the tax office takes it: the integer part of amount + 0.49
// (x.50 down, x.51 up).
Money WholeSchillings(Money amount);

// "EUR" for a year after kLastSchillingYear, "ATS" (schilling) up to it.
QString CurrencyOfYear(int year);

Q_DECLARE_METATYPE(Money)
