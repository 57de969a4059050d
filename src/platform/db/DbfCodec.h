#pragma once

#include "platform/base/DecimalText.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <optional>

// The bytes of DBF fields as the program reads them, the same in the table layer and in SQL. Text of
// character fields is in the table's code page on disk (850 for the program's own tables), UTF-8 QString
// inside the program.
namespace db {

// The code pages a table's text can be in.
enum class CodePage : unsigned char { Cp850, Cp1252 };

// The code page a table's mark (header byte 29) names: no mark (0) and 0x02 are code page 850, 0x03 and the
// Windows ANSI marks 0x57 to 0x59 Windows-1252; nullopt for a mark the program cannot convert.
std::optional<CodePage> CodePageOfMark(uint8_t mark);
// The mark a table in `cp` carries.
uint8_t MarkOfCodePage(CodePage cp);

// Text of a table in its code page; characters the code page lacks are written as '?'.
QString DecodeText(CodePage cp, const char* data, qsizetype size);
QByteArray EncodeText(CodePage cp, const QString& text);

// Decodes `size` bytes of code page 850.
QString FromCp850(const char* data, qsizetype size);
inline QString FromCp850(const QByteArray& bytes) {
    return FromCp850(bytes.constData(), bytes.size());
}

// A stored date "yyyymmdd" (its 8 bytes) as one number whose order is the text's: a pass compares a date
// with its bounds without a call per byte.
inline quint64 DateWord(const char* field) {
    quint64 word = 0;
    std::memcpy(&word, field, 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
}

// Spaces and NUL bytes only (DBF fields pad with either).
inline bool IsBlankField(const char* field, qsizetype width) {
    for (qsizetype i = 0; i < width; ++i)
        if (field[i] != ' ' && field[i] != '\0')
            return false;
    return true;
}

// Encodes to code page 850; characters the code page lacks become '?' (one per character, also for
// characters outside the basic plane).
QByteArray ToCp850(const QString& text);

// The Unicode character of one code page 850 byte.
char16_t Cp850ToUnicode(unsigned char byte);

// A numeric field ('N', 'F') holds a finite decimal number: blanks around, an optional sign, '.' as the
// separator, an exponent allowed. A blank field is Empty; any other bytes ("inf", "nan", "***", a number
// beyond the range of a double) are Invalid.
struct NumericField {
    enum class Kind : unsigned char { Empty, Integer, Real, Invalid };
    Kind kind = Kind::Empty;
    qint64 integer = 0;
    double real = 0;
};
// With `integral` a whole number written without separator and exponent that fits 64 bits comes back as
// Integer (SQL reads 'N' fields without decimals so); every other number as Real. Inline: SQL calls it for
// every numeric field of every record.
// Scans a numeric field into `parts`; when it holds no number, false with `kind` Empty (blank) or Invalid.
inline bool ScanNumeric(const char* field, qsizetype width, dec::Parts& parts, NumericField::Kind& kind) {
    if (dec::ScanInto(std::string_view(field, size_t(width)), dec::Syntax{'.', true}, parts))
        return true;
    kind = IsBlankField(field, width) ? NumericField::Kind::Empty : NumericField::Kind::Invalid;
    return false;
}

inline NumericField DecodeNumeric(const char* field, qsizetype width, bool integral) {
    NumericField out;
    dec::Parts parts;
    if (!ScanNumeric(field, width, parts, out.kind))
        return out;
    if (integral)
        if (const auto i = dec::ToInteger(parts)) {
            out.kind = NumericField::Kind::Integer;
            out.integer = *i;
            return out;
        }
    if (const auto d = dec::ToDouble(parts)) {
        out.kind = NumericField::Kind::Real;
        out.real = *d;
    } else {
        out.kind = NumericField::Kind::Invalid;
    }
    return out;
}

// The value of a numeric field; nullopt when blank or not a number (Kind Invalid).
std::optional<double> DecodeNumber(const char* field, qsizetype width);

// The value of a numeric field in 1/10000 (Money's count), exact up to four decimals, further digits
// rounded half away from zero. Empty, Invalid or out of the 64-bit range as DecodeNumeric tells.
struct ScaledField {
    NumericField::Kind kind = NumericField::Kind::Empty; // Integer for a value, else Empty or Invalid
    qint64 scaled = 0;
};
// The usual form of a stored amount, right-aligned "  -1234.50": blanks, an optional '-', digits with at
// most four after one '.', blanks, the value in 1/10000 within 18 digits. Answers false for anything else,
// which the full syntax then reads; the value is the same either way.
inline bool PlainScaled(const char* field, qsizetype width, qint64& scaled) {
    qsizetype i = 0;
    // the leading blanks eight at a time: amounts are right-aligned in wide fields
    constexpr quint64 kBlanks = 0x2020202020202020ULL;
    for (quint64 word; i + 8 <= width; i += 8) {
        std::memcpy(&word, field + i, 8);
        if (word != kBlanks)
            break;
    }
    while (i < width && field[i] == ' ')
        ++i;
    const bool negative = i < width && field[i] == '-';
    if (negative)
        ++i;
    quint64 value = 0;
    int digits = 0, decimals = -1;
    for (; i < width; ++i) {
        const char c = field[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + quint64(c - '0');
            ++digits;
            if (decimals >= 0)
                ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            break;
        }
    }
    for (; i < width; ++i)
        if (field[i] != ' ')
            return false;
    // digits and the zeros up to four decimals fit 18 decimal digits, so the count fits 64 bits
    if (digits == 0 || decimals > 4 || digits + 4 - std::max(decimals, 0) > 18)
        return false;
    const qint64 magnitude = qint64(value * dec::detail::kScalePowers[4 - std::max(decimals, 0)]);
    scaled = negative ? -magnitude : magnitude;
    return true;
}

// The form this program writes an N(width, decimals) field in: right-aligned, the '.' at its place for the
// field's decimals ("   -1234.50" in N(11,2)), read from the right. Answers false for anything else, which
// PlainScaled or the full syntax then reads; the value is the same either way.
inline bool FixedScaled(const char* field, qsizetype width, int decimals, qint64& scaled) {
    if (decimals < 0 || decimals > 4 || decimals + 1 > width)
        return false;
    qsizetype end = width; // the integer digits end here
    quint64 fraction = 0;
    if (decimals > 0) {
        end = width - decimals - 1;
        if (field[end] != '.')
            return false;
        for (qsizetype i = end + 1; i < width; ++i) {
            const unsigned digit = unsigned(static_cast<unsigned char>(field[i])) - unsigned('0');
            if (digit > 9)
                return false;
            fraction = fraction * 10 + digit;
        }
    }
    quint64 whole = 0;
    quint64 power = 1;
    qsizetype i = end;
    // at most 14 integer digits: with four decimals the count stays within 18 digits
    for (; i > 0 && end - i < 14; --i) {
        const unsigned digit = unsigned(static_cast<unsigned char>(field[i - 1])) - unsigned('0');
        if (digit > 9)
            break;
        whole += digit * power;
        power *= 10;
    }
    if (decimals == 0 && i == end)
        return false; // no digit at all
    const bool negative = i > 0 && field[i - 1] == '-';
    if (negative)
        --i;
    // the rest blank, eight at a time
    constexpr quint64 kBlanks = 0x2020202020202020ULL;
    qsizetype j = 0;
    for (quint64 word; j + 8 <= i; j += 8) {
        std::memcpy(&word, field + j, 8);
        if (word != kBlanks)
            return false;
    }
    for (; j < i; ++j)
        if (field[j] != ' ')
            return false;
    const qint64 magnitude =
        qint64(whole * dec::detail::kScalePowers[4] + fraction * dec::detail::kScalePowers[4 - decimals]);
    scaled = negative ? -magnitude : magnitude;
    return true;
}

namespace detail {
// Eight digit values (0 to 9 in each byte), the first byte the most significant, as one number.
inline constexpr quint64 EightDigits(quint64 v) {
    v = (v * 2561) >> 8 & 0x00FF00FF00FF00FFULL;
    v = (v * 6553601) >> 16 & 0x0000FFFF0000FFFFULL;
    return (v * 42949672960001ULL) >> 32 & 0xFFFFFFFFULL;
}
} // namespace detail

// FixedScaled for fields of at most 16 bytes, all bytes at once in one 16-byte word, without a branch per
// digit: the same answer for every field. It reads the 16 bytes that end where the field ends, so the
// 16 - width bytes before the field must be readable (a record's earlier bytes); their values do not
// matter. Without 16-byte words it is FixedScaled.
[[gnu::always_inline]] inline bool FixedScaled16(const char* field, qsizetype width, int decimals,
                                                 qint64& scaled) {
#if defined(__SSE2__)
    if (width > 16 || decimals < 0 || decimals > 4 || decimals + 1 > width)
        return false;
    // 0xFF in the top n bytes, for n = 0..16
    alignas(16) static constexpr unsigned char kTop[33] = {
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,   0,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto top = [](int n) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTop + 1 + n)); };
    // byte i of x is the byte at field + width - 16 + i: the field's last byte is byte 15
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + width - 16));
    const int digitsWidth = int(width) - (decimals > 0 ? 1 : 0); // the field without its '.'
    if (decimals > 0) {
        if (field[width - decimals - 1] != '.')
            return false;
        // the integer digits move up over the '.', next to the decimals
        const __m128i fraction = top(decimals);
        x = _mm_or_si128(_mm_andnot_si128(fraction, _mm_slli_si128(x, 1)), _mm_and_si128(fraction, x));
    }
    const __m128i inField = top(digitsWidth);
    const __m128i values = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i isDigit =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(values, _mm_set1_epi8(9)), _mm_set1_epi8(9)), inField);
    // bit i for byte i: the field's bytes that are no digit, blank, '-'
    const unsigned fieldBits = 0xFFFFu << (16 - digitsWidth) & 0xFFFFu;
    const unsigned other = ~unsigned(_mm_movemask_epi8(isDigit)) & fieldBits;
    const unsigned blank = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(' '))));
    const unsigned minus = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('-'))));
    // the bytes that are no digit come first, together: blanks, the last of them may be '-'
    const unsigned lowest = fieldBits & (0u - fieldBits);
    const unsigned above = other + lowest; // the first digit's bit, or 0x10000 for an all-digit field
    const unsigned last = above >> 1 & other;
    const unsigned notBlank = other & ~blank;
    // at least one digit and all decimals (the top max(decimals, 1) bytes); within 18 digits in 1/10000
    const unsigned needed = 0xFFFFu << (16 - std::max(decimals, 1)) & 0xFFFFu;
    if ((above & other) != 0 || (other & needed) != 0 || (notBlank & ~(last & minus)) != 0 ||
        (decimals == 0 && (other & 0x2u) == 0 && fieldBits & 0x2u))
        return false;
    const __m128i digits = _mm_and_si128(values, isDigit);
    // amounts mostly have their digits in the last eight bytes
    const quint64 first = quint64(_mm_cvtsi128_si64(digits));
    quint64 value = detail::EightDigits(quint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits))));
    if (first != 0) [[unlikely]]
        value += detail::EightDigits(first) * 100000000ULL;
    const qint64 magnitude = qint64(value * dec::detail::kScalePowers[4 - decimals]);
    scaled = notBlank != 0 ? -magnitude : magnitude;
    return true;
#else
    return FixedScaled(field, width, decimals, scaled);
#endif
}

inline ScaledField DecodeScaled(const char* field, qsizetype width) {
    ScaledField out;
    if (PlainScaled(field, width, out.scaled)) {
        out.kind = NumericField::Kind::Integer;
        return out;
    }
    dec::Parts parts;
    if (!ScanNumeric(field, width, parts, out.kind))
        return out;
    if (const auto s = dec::ToScaled(parts, 4)) {
        out.kind = NumericField::Kind::Integer;
        out.scaled = *s;
    } else {
        out.kind = NumericField::Kind::Invalid;
    }
    return out;
}

// The bytes the program writes into an N(width, decimals) field for an amount in 1/10000: rounded half away
// from zero to the decimals, right-aligned, a '-' only before a value that is not 0 ("    -12.50"). False
// when it does not fit the width or the field has more than four decimals.
bool WriteScaled(qint64 scaled, int width, int decimals, char* out);
// Whether an N(width, decimals) field holds exactly what WriteScaled writes for the amount.
inline bool HoldsScaled(const char* field, int width, int decimals, qint64 scaled) {
    char written[32];
    return width <= int(sizeof written) && WriteScaled(scaled, width, decimals, written) &&
           std::memcmp(written, field, size_t(width)) == 0;
}

// A logical field: T, Y, J true, F, N false, either case, blanks around; blank, '?' and anything else empty.
std::optional<bool> DecodeLogical(const char* field, qsizetype width);

} // namespace db
