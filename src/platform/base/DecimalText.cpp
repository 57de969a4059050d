#include "platform/base/DecimalText.h"

#include <QByteArray>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace dec {
namespace {

constexpr int kMaxExponent = 99999;

bool IsBlank(char c) {
    return c == ' ' || c == '\0' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr std::uint64_t kMaxExactMantissa = std::uint64_t(1) << 53;

// The general conversion, correctly rounded, for what the exact shortcut cannot take.
std::optional<double> SlowDouble(const Parts& parts) {
    std::string text;
    text.reserve(parts.intDigits.size() + parts.fracDigits.size() + 10);
    if (parts.negative)
        text += '-';
    text += parts.intDigits;
    text += '.';
    text += parts.fracDigits;
    if (parts.intDigits.empty() && parts.fracDigits.empty())
        text += '0';
    if (parts.exponent) {
        text += 'e';
        text += std::to_string(parts.exponentValue);
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The text's characters for Scan: the separator becomes '.', Unicode spaces ' ', and every other character
// outside ASCII (or a '.' that is not the separator) one that Scan refuses.
QByteArray ToScanText(const QString& text, QChar separator) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == separator)
            out[i] = '.';
        else if (c.isSpace())
            out[i] = ' ';
        else if (c.unicode() < 0x80 && c != QLatin1Char('.'))
            out[i] = char(c.unicode());
        else
            out[i] = '\x7f';
    }
    return out;
}

std::string_view View(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

} // namespace

std::optional<Parts> Scan(std::string_view text, Syntax syntax) {
    const char* p = text.data();
    const char* e = p + text.size();
    while (p < e && IsBlank(*p))
        ++p;
    while (e > p && IsBlank(e[-1]))
        --e;
    Parts r;
    if (p < e && (*p == '+' || *p == '-'))
        r.negative = *p++ == '-';
    const char* b = p;
    while (p < e && IsDigit(*p))
        ++p;
    r.intDigits = std::string_view(b, size_t(p - b));
    if (p < e && *p == syntax.separator) {
        r.separator = true;
        b = ++p;
        while (p < e && IsDigit(*p))
            ++p;
        r.fracDigits = std::string_view(b, size_t(p - b));
    }
    if (r.intDigits.empty() && r.fracDigits.empty())
        return std::nullopt;
    if (syntax.exponent && p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < e && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        if (p == e || !IsDigit(*p))
            return std::nullopt;
        int value = 0;
        for (; p < e && IsDigit(*p); ++p) {
            value = value * 10 + (*p - '0');
            if (value > kMaxExponent)
                return std::nullopt;
        }
        r.exponent = true;
        r.exponentValue = negative ? -value : value;
    }
    if (p != e)
        return std::nullopt;
    return r;
}

std::optional<double> ToDouble(const Parts& parts) {
    // Up to 2^53 the digits are an exact double, and so is 10^k up to 22: one multiplication or division of
    // the two is then the correctly rounded result.
    std::uint64_t mantissa = 0;
    for (const std::string_view digits : {parts.intDigits, parts.fracDigits})
        for (const char c : digits) {
            if (mantissa > (kMaxExactMantissa - 9) / 10)
                return SlowDouble(parts);
            mantissa = mantissa * 10 + std::uint64_t(c - '0');
        }
    const int power = parts.exponentValue - int(parts.fracDigits.size());
    double value = 0;
    if (mantissa == 0)
        value = 0;
    else if (power >= 0 && power <= kMaxExactPower)
        value = double(mantissa) * kExactPowers[power];
    else if (power < 0 && power >= -kMaxExactPower)
        value = double(mantissa) / kExactPowers[-power];
    else
        return SlowDouble(parts);
    return parts.negative ? -value : value;
}

std::optional<qint64> ToScaled(const Parts& parts, int decimals) {
    const long intLen = long(parts.intDigits.size());
    const long fracLen = long(parts.fracDigits.size());
    auto digitAt = [&](long k) -> std::uint64_t {
        if (k < 0)
            return 0;
        if (k < intLen)
            return std::uint64_t(parts.intDigits[size_t(k)] - '0');
        k -= intLen;
        return k < fracLen ? std::uint64_t(parts.fracDigits[size_t(k)] - '0') : 0;
    };
    // Digit k stands for 10^(end - 1 - k) of the scaled value.
    const long end = intLen + parts.exponentValue + decimals;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t magnitude = 0;
    for (long k = 0; k < end; ++k) {
        const std::uint64_t d = digitAt(k);
        if (magnitude > (kMax - d) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + d;
    }
    constexpr std::uint64_t kLargest = std::uint64_t(std::numeric_limits<qint64>::max());
    if (magnitude > kLargest)
        return std::nullopt;
    if (digitAt(end) >= 5 && ++magnitude > kLargest)
        return std::nullopt;
    return parts.negative ? -qint64(magnitude) : qint64(magnitude);
}

std::optional<qint64> ToInteger(const Parts& parts) {
    if (parts.separator || parts.exponent)
        return std::nullopt;
    // The magnitude of the most negative 64-bit integer, one more than the most positive.
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<qint64>::max()) + (parts.negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    for (const char c : parts.intDigits) {
        const std::uint64_t d = std::uint64_t(c - '0');
        if (magnitude > (limit - d) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + d;
    }
    return parts.negative ? qint64(0 - magnitude) : qint64(magnitude);
}

std::optional<double> ParseDouble(std::string_view text, Syntax syntax) {
    const auto parts = Scan(text, syntax);
    if (!parts)
        return std::nullopt;
    return ToDouble(*parts);
}

std::optional<double> ParseDouble(const QString& text, QChar separator, bool exponent) {
    const QByteArray scanText = ToScanText(text, separator);
    return ParseDouble(View(scanText), Syntax{'.', exponent});
}

std::optional<qint64> ParseScaled(std::string_view text, int decimals, Syntax syntax) {
    const auto parts = Scan(text, syntax);
    if (!parts)
        return std::nullopt;
    return ToScaled(*parts, decimals);
}

std::optional<qint64> ParseScaled(const QString& text, int decimals, QChar separator) {
    const QByteArray scanText = ToScanText(text, separator);
    return ParseScaled(View(scanText), decimals);
}

QString ScaledText(qint64 scaled, int scaleDigits, int minDecimals, QChar separator) {
    const bool negative = scaled < 0;
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(scaled) : static_cast<quint64>(scaled);
    quint64 scale = 1;
    for (int i = 0; i < scaleDigits; ++i)
        scale *= 10;
    QString frac =
        scaleDigits > 0 ? QString::number(magnitude % scale).rightJustified(scaleDigits, u'0') : QString();
    while (frac.size() > std::max(0, minDecimals) && frac.endsWith(u'0'))
        frac.chop(1);
    QString out = (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / scale);
    if (!frac.isEmpty())
        out += separator + frac;
    return out;
}

} // namespace dec
