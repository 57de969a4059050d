#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

// Decimal text, read and written the one way of the program: blanks around, an optional sign, digits with at
// most one decimal separator (the caller's), and where the caller allows it an exponent ("1.5E3"). No
// thousands separators, no "inf" or "nan". Blanks are spaces and NUL bytes (DBF fields pad with either); the
// QString versions take every Unicode space (tabs and line ends too).
namespace dec {

struct Syntax {
    char separator = '.';
    bool exponent = false; // "e" or "E", an optional sign and at least one digit after the digits
};

// A decimal text split up; the views point into the text that was scanned.
struct Parts {
    bool negative = false;
    bool separator = false; // the text has its decimal separator ("5." has one, "5" none)
    bool exponent = false;  // the text has an exponent
    std::string_view intDigits;
    std::string_view fracDigits;
    int exponentValue = 0; // |exponent| is at most 99999; more is refused
    // The integer of intDigits followed by fracDigits, gathered while scanning; digitsFit is false when it
    // does not fit 64 bits (the conversions then go by the digits themselves).
    quint64 digitsValue = 0;
    bool digitsFit = true;
};

namespace detail {
// Powers of ten that a double holds exactly.
inline constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int kMaxExactPower = 22;

std::optional<double> SlowDouble(const Parts& parts);
void GatherLongDigits(Parts& parts);
// The exponent after its 'e' into parts; false when there is none (no digit, more than 99999).
bool ScanExponent(const char*& p, const char* e, Parts& parts);
} // namespace detail

// Scan, ScanInto, ToDouble and ToInteger are inline: the readers of DBF fields call them for every numeric
// field of every record.

// The parts of `text` into `r` (all of it is written); false when it is no decimal text (no digit at all, a
// second separator, any other character). Inlined always, so that its work stays in the caller's registers.
[[gnu::always_inline]] inline bool ScanInto(std::string_view text, Syntax syntax, Parts& r) {
    auto isBlank = [](char c) { return c == ' ' || c == '\0'; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = text.data();
    const char* e = p + text.size();
    // Numbers stand right-aligned in their fields: eight leading spaces at a time first.
    constexpr quint64 kEightSpaces = 0x2020202020202020;
    while (e - p >= 8) {
        quint64 eight;
        std::memcpy(&eight, p, 8);
        if (eight != kEightSpaces)
            break;
        p += 8;
    }
    while (p < e && isBlank(*p))
        ++p;
    while (e > p && isBlank(e[-1]))
        --e;
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    quint64 value = 0; // wraps when there are too many digits; see below
    const char* intBegin = p;
    for (; p < e && isDigit(*p); ++p)
        value = value * 10 + quint64(*p - '0');
    const char* intEnd = p;
    const char* fracBegin = p;
    bool separator = false;
    if (p < e && *p == syntax.separator) {
        separator = true;
        fracBegin = ++p;
        for (; p < e && isDigit(*p); ++p)
            value = value * 10 + quint64(*p - '0');
    }
    if (intBegin == intEnd && fracBegin == p)
        return false;
    r = Parts{negative,
              separator,
              false,
              std::string_view(intBegin, size_t(intEnd - intBegin)),
              std::string_view(fracBegin, size_t(p - fracBegin)),
              0,
              value,
              true};
    if ((intEnd - intBegin) + (p - fracBegin) > std::numeric_limits<quint64>::digits10)
        detail::GatherLongDigits(r);
    if (syntax.exponent && p < e && (*p == 'e' || *p == 'E') && !detail::ScanExponent(++p, e, r))
        return false;
    return p == e;
}

// The parts of `text`, or nullopt when it is no decimal text.
inline std::optional<Parts> Scan(std::string_view text, Syntax syntax = {}) {
    // Built in place and returned as it is: a copy into an optional at the end would read back in one piece
    // what was just written in pieces, and that stalls the processor.
    std::optional<Parts> result(std::in_place);
    if (!ScanInto(text, syntax, *result))
        result.reset();
    return result;
}

// The double nearest to the value; nullopt when it is beyond the range of a double (1e400) or below its
// smallest step (1e-400).
inline std::optional<double> ToDouble(const Parts& parts) {
    // Up to 2^53 the digits are an exact double, and so is 10^k up to 22: one multiplication or division of
    // the two is then the correctly rounded result.
    if (!parts.digitsFit || parts.digitsValue > quint64(1) << 53)
        return detail::SlowDouble(parts);
    const int power = parts.exponentValue - int(parts.fracDigits.size());
    double value = 0;
    if (parts.digitsValue == 0)
        value = 0;
    else if (power >= 0 && power <= detail::kMaxExactPower)
        value = double(parts.digitsValue) * detail::kExactPowers[power];
    else if (power < 0 && power >= -detail::kMaxExactPower)
        value = double(parts.digitsValue) / detail::kExactPowers[-power];
    else
        return detail::SlowDouble(parts);
    return parts.negative ? -value : value;
}

// The value as an integer when the text is one (no separator, no exponent) and it fits 64 bits.
inline std::optional<qint64> ToInteger(const Parts& parts) {
    if (parts.separator || parts.exponent || !parts.digitsFit)
        return std::nullopt;
    // The magnitude of the most negative 64-bit integer is one more than the most positive.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (parts.negative ? 1 : 0);
    if (parts.digitsValue > limit)
        return std::nullopt;
    return parts.negative ? qint64(0 - parts.digitsValue) : qint64(parts.digitsValue);
}

namespace detail {
// Powers of ten and, for each, the largest digits value that times it still fits a positive 64-bit integer.
inline constexpr quint64 kScalePowers[] = {1ULL,
                                           10ULL,
                                           100ULL,
                                           1000ULL,
                                           10000ULL,
                                           100000ULL,
                                           1000000ULL,
                                           10000000ULL,
                                           100000000ULL,
                                           1000000000ULL,
                                           10000000000ULL,
                                           100000000000ULL,
                                           1000000000000ULL,
                                           10000000000000ULL,
                                           100000000000000ULL,
                                           1000000000000000ULL,
                                           10000000000000000ULL,
                                           100000000000000000ULL,
                                           1000000000000000000ULL};
inline constexpr int kMaxScaleShift = 18;
template <size_t... I> constexpr auto ScaleLimits(std::index_sequence<I...>) {
    return std::array<quint64, sizeof...(I)>{quint64(std::numeric_limits<qint64>::max()) /
                                             kScalePowers[I]...};
}
inline constexpr auto kScaleLimits = ScaleLimits(std::make_index_sequence<kMaxScaleShift + 1>());

// Every case the inline path leaves: digits to round away, too many digits, the edge of the range.
std::optional<qint64> SlowScaled(const Parts& parts, int decimals);
} // namespace detail

// The value times 10^decimals as an integer, the digits after that rounded half away from zero; nullopt when
// it does not fit 64 bits. Inline: postings read every amount of the year through here.
inline std::optional<qint64> ToScaled(const Parts& parts, int decimals) {
    const int shift = decimals - int(parts.fracDigits.size()) + parts.exponentValue;
    if (parts.digitsFit && shift >= 0 && shift <= detail::kMaxScaleShift &&
        parts.digitsValue <= detail::kScaleLimits[size_t(shift)]) {
        // No digit to round away: the digits times a power of ten (the usual amount, "  -123.45").
        const qint64 magnitude = qint64(parts.digitsValue * detail::kScalePowers[shift]);
        return parts.negative ? -magnitude : magnitude;
    }
    return detail::SlowScaled(parts, decimals);
}

// Scan and conversion in one.
std::optional<double> ParseDouble(std::string_view text, Syntax syntax = {});
std::optional<double> ParseDouble(const QString& text, QChar separator, bool exponent);
inline std::optional<qint64> ParseScaled(std::string_view text, int decimals, Syntax syntax = {}) {
    Parts parts;
    if (!ScanInto(text, syntax, parts))
        return std::nullopt;
    return ToScaled(parts, decimals);
}
std::optional<qint64> ParseScaled(const QString& text, int decimals, QChar separator);

// The text of scaled / 10^scaleDigits: a '-' for negative values, the integer digits, then the separator and
// at least `minDecimals` decimals, more only where the value has them (ScaledText(12345, 4, 2) is "1.2345",
// ScaledText(125000, 4, 2) is "12.50", ScaledText(120000, 4, 0) is "12").
QString ScaledText(qint64 scaled, int scaleDigits, int minDecimals, QChar separator = QLatin1Char('.'));

} // namespace dec
