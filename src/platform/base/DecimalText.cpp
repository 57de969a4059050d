/*
 * Reads decimal text into doubles or scaled integers and writes scaled integers back as text.
 * QString input is first mapped to ASCII with '.' as its separator, so that ScanInto, which splits
 * a text into Parts, serves both kinds of string. The header's inline conversions finish the
 * common case and come here with long digit rows, large exponents and values at the edge of the
 * range. A refused text or value comes back as nullopt.
 */
#include "platform/base/DecimalText.h"

#include <QByteArray>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace dec {
namespace {

// The text's characters for Scan: the separator becomes '.', Unicode spaces ' ', and every other character
// outside ASCII (or a '.' that is not the separator) one that Scan refuses.
QByteArray ToScanText(const QString& text, QChar separator) {
    // The separator is tested first, so a '.' counts only where the caller chose it. With ',' the
    // text "1.234,5" becomes '1', 0x7f, "234.5", and ScanInto stops at the 0x7f.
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

namespace detail {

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

// Gathers digitsValue again for more digits than 64 bits always hold, leading zeros being common.
void GatherLongDigits(Parts& r) {
    // Up to this bound any further digit fits: 1844674407370955160 * 10 + 9 is still below 2^64.
    constexpr std::uint64_t kRoomForADigit = (std::numeric_limits<std::uint64_t>::max() - 9) / 10;
    // ScanInto's sum may have wrapped, so it starts over; eighteen zeros followed by "12" give 12
    // and still fit.
    r.digitsValue = 0;
    r.digitsFit = true;
    for (const std::string_view digits : {r.intDigits, r.fracDigits})
        for (const char c : digits) {
            if (r.digitsValue > kRoomForADigit) {
                r.digitsFit = false;
                return;
            }
            r.digitsValue = r.digitsValue * 10 + std::uint64_t(c - '0');
        }
}

bool ScanExponent(const char*& p, const char* e, Parts& parts) {
    constexpr int kMaxExponent = 99999;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p == e || !isDigit(*p))
        return false;
    int value = 0;
    for (; p < e && isDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // Checked at each digit, which also keeps `value` from overflowing an int however long the
        // exponent is.
        if (value > kMaxExponent)
            return false;
    }
    parts.exponent = true;
    parts.exponentValue = negative ? -value : value;
    return true;
}

} // namespace detail

namespace detail {

std::optional<qint64> SlowScaled(const Parts& parts, int decimals) {
    // The negative range reaches one further, so the text of the smallest value reads back.
    const std::uint64_t kLargest =
        std::uint64_t(std::numeric_limits<qint64>::max()) + (parts.negative ? 1 : 0);
    const long intLen = long(parts.intDigits.size());
    const long fracLen = long(parts.fracDigits.size());
    // Positions outside the digits read as 0, so a positive exponent appends zeros and a negative
    // one can leave nothing to gather: "5e-4" with two decimals has `end` -1 and gives 0.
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
    // For "1.235" and two decimals `end` is 3: the loop gathers 123, and the 5 at position 3
    // rounds it to 124.
    std::uint64_t magnitude = 0;
    for (long k = 0; k < end; ++k) {
        const std::uint64_t d = digitAt(k);
        if (magnitude > (kMax - d) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + d;
    }
    if (magnitude > kLargest)
        return std::nullopt;
    // The first dropped digit alone decides, and rounding up can leave the range:
    // 9223372036854775807.5 without decimals is refused, while its negative gives the smallest
    // qint64.
    if (digitAt(end) >= 5 && ++magnitude > kLargest)
        return std::nullopt;
    return parts.negative ? qint64(0 - magnitude) : qint64(magnitude);
}

} // namespace detail

std::optional<double> ParseDouble(std::string_view text, Syntax syntax) {
    Parts parts;
    if (!ScanInto(text, syntax, parts))
        return std::nullopt;
    return ToDouble(parts);
}

std::optional<double> ParseDouble(const QString& text, QChar separator, bool exponent) {
    const QByteArray scanText = ToScanText(text, separator);
    return ParseDouble(View(scanText), Syntax{'.', exponent});
}

std::optional<qint64> ParseScaled(const QString& text, int decimals, QChar separator) {
    const QByteArray scanText = ToScanText(text, separator);
    return ParseScaled(View(scanText), decimals);
}

QString ScaledText(qint64 scaled, int scaleDigits, int minDecimals, QChar separator) {
    const bool negative = scaled < 0;
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(scaled) : static_cast<quint64>(scaled);
    // Holds up to 19 digits; 10^20 would wrap 64 bits.
    quint64 scale = 1;
    for (int i = 0; i < scaleDigits; ++i)
        scale *= 10;
    // As a number the remainder loses its leading zeros, so they are put back: 10005 with four
    // digits gives "0005".
    QString frac =
        scaleDigits > 0 ? QString::number(magnitude % scale).rightJustified(scaleDigits, u'0') : QString();
    while (frac.size() > std::max(0, minDecimals) && frac.endsWith(u'0'))
        frac.chop(1);
    // The sign is written apart because -5 with two digits has the integer part 0 and must read
    // "-0.05".
    QString out = (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / scale);
    if (!frac.isEmpty())
        out += separator + frac;
    return out;
}

} // namespace dec
