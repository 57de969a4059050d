/*
 * Writes numbers, amounts and dates as text and reads numbers and dates back, with separators,
 * names and formats taken from a FormatSettings. Doubles, integers and amounts first become
 * decimal digits with an exponent (DecimalRec); rounding, sign and digit placement then work on
 * those digits alone. Format walks patterns with '%' placeholders, FormatFloat and FormatCurr walk
 * digit pictures with sections for positive, negative and zero, and FormatDateTime walks date
 * letters. The object behind UserSettings is shared by the whole process. Dates without a full
 * year are completed from sys::Today, so a fixed date acts here too.
 */
#include "platform/system/Format.h"

#include "platform/base/AppException.h"
#include "platform/base/DecimalText.h"
#include "platform/system/Clock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace txt {
namespace {

// The platform converted its extended floats to at most 18 decimal digits before rounding them for display.
constexpr int kExtendedDigits = 18;
// Significant digits of FloatToStr, %g and %e.
constexpr int kGeneralDigits = 15;
// A fixed-point amount has four decimals.
constexpr int kCurrencyScaleDigits = 4;
constexpr qint64 kMSecsPerDay = 86400000;
// Day 0 of the date-time numbers, and the date FormatDateTime shows for an invalid value.
const QDate kDateBase(1899, 12, 30);

// A number as decimal digits: value = 0.d1d2d3... × 10^exponent. No leading or trailing zeros in
// digits; empty digits is zero.
struct DecimalRec {
    bool negative = false;
    bool nan = false;
    bool infinite = false;
    QByteArray digits;
    // Where the point stands relative to the first digit: 12.5 is "125" with exponent 2, 0.05 is
    // "5" with exponent -1.
    int exponent = 0;

    bool IsZero() const { return !nan && !infinite && digits.isEmpty(); }
};

// Restores the rule that digits neither begin nor end with '0', on which IsZero and the rounding
// rely. Each leading zero removed lowers the exponent by one, trailing ones do not touch it:
// "00120" with exponent 3 becomes "12" with exponent 1, still 1.2.
void Normalize(DecimalRec& r) {
    int lead = 0;
    while (lead < r.digits.size() && r.digits[lead] == '0')
        ++lead;
    r.digits.remove(0, lead);
    r.exponent -= lead;
    while (!r.digits.isEmpty() && r.digits.back() == '0')
        r.digits.chop(1);
    if (r.digits.isEmpty())
        r.exponent = 0;
}

// Takes the digits from scientific notation: 1234.5 is printed as 1.23450000000000000e+03, which
// gives "12345" with exponent 4. A negative zero loses its sign here, so it never shows a minus.
DecimalRec DecimalOfDouble(double value) {
    DecimalRec r;
    if (std::isnan(value)) {
        r.nan = true;
        return r;
    }
    r.negative = std::signbit(value) && value != 0.0;
    if (std::isinf(value)) {
        r.infinite = true;
        return r;
    }
    if (value == 0.0)
        return r;
    // 18 significant digits, correctly rounded; independent of the C locale.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                                   kExtendedDigits - 1);
    const std::string text(buf, res.ptr);
    const auto ePos = text.find('e');
    for (std::size_t i = 0; i < ePos; ++i)
        if (text[i] != '.')
            r.digits.append(text[i]);
    // Scientific notation has one digit before the point, DecimalRec has none, hence the one
    // added.
    r.exponent = std::atoi(text.c_str() + ePos + 1) + 1;
    Normalize(r);
    return r;
}

// The amount is a count of 1/10000, so the point stands four digits from the right: -12.34 arrives
// as -123400, six digits, exponent 6 - 4 = 2, and ends as "1234" with exponent 2.
DecimalRec DecimalOfScaled(qint64 scaled) {
    DecimalRec r;
    r.negative = scaled < 0;
    // Negating in unsigned arithmetic also works for the smallest qint64, whose positive
    // counterpart does not fit a qint64.
    const quint64 magnitude = r.negative ? 0 - static_cast<quint64>(scaled) : static_cast<quint64>(scaled);
    r.digits = QByteArray::number(magnitude);
    r.exponent = static_cast<int>(r.digits.size()) - kCurrencyScaleDigits;
    Normalize(r);
    return r;
}

// Rounds to at most `precision` significant digits and at most `decimals` digits after the point,
// half away from zero on the decimal digits.
DecimalRec RoundDecimal(DecimalRec r, int precision, int decimals) {
    if (r.nan || r.infinite || r.digits.isEmpty())
        return r;
    // The number of leading digits that survive. For 12.345 with two decimals the exponent 2 gives
    // keep = 4; the digit after them is '5', so "1234" is raised to "1235", which is 12.35.
    const int keep = std::min(precision, r.exponent + decimals);
    if (keep >= r.digits.size())
        return r;
    // The value lies more than one place below the last decimal shown, so it cannot round up:
    // 0.0009 with two decimals has keep = -1. At keep = 0 it still can: 0.006 leaves no digits,
    // and the carry below makes it 0.01.
    if (keep < 0) {
        r.digits.clear();
        r.exponent = 0;
        return r;
    }
    const bool up = r.digits[keep] >= '5';
    r.digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        // Carries through the nines. 9.996 with two decimals keeps "999", turns it into "000",
        // then puts a '1' in front and raises the exponent from 1 to 2, which reads as 10.00.
        while (i >= 0 && r.digits[i] == '9') {
            r.digits[i] = '0';
            --i;
        }
        if (i < 0) {
            r.digits.prepend('1');
            ++r.exponent;
        } else {
            r.digits[i] = static_cast<char>(r.digits[i] + 1);
        }
    }
    Normalize(r);
    return r;
}

QString Special(const DecimalRec& r) {
    if (r.nan)
        return "NAN";
    return r.negative ? "-INF" : "INF";
}

// Digit i (0-based) of the rounded number, '0' beyond the stored digits.
char DigitAt(const DecimalRec& r, int i) {
    return (i >= 0 && i < r.digits.size()) ? r.digits[i] : '0';
}

// Counts the digits still to come, so groups form from the right: in "1234567" separators fall
// before the second and the fifth digit. A null separator switches grouping off.
QString GroupThousands(const QString& intDigits, QChar separator) {
    if (separator.isNull())
        return intDigits;
    QString out;
    const int n = static_cast<int>(intDigits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += intDigits[i];
    }
    return out;
}

// Fixed notation without sign: integer digits ("0" at least) and exactly `decimals` digits after the point.
QString FixedDigits(const DecimalRec& r, int decimals, bool group, const FormatSettings& fs) {
    QString intPart;
    // An exponent of zero or less yields no integer digits, and the "0" below stands in. Missing
    // digits of large numbers read as '0' through DigitAt.
    for (int i = 0; i < r.exponent; ++i)
        intPart += QChar::fromLatin1(DigitAt(r, i));
    if (intPart.isEmpty())
        intPart = "0";
    if (group)
        intPart = GroupThousands(intPart, fs.thousandSeparator);
    if (decimals <= 0)
        return intPart;
    QString frac;
    // The index may be negative, which DigitAt answers with '0'. For 0.05 the exponent is -1, so
    // two decimals read places -1 and 0, giving "05".
    for (int i = 0; i < decimals; ++i)
        frac += QChar::fromLatin1(DigitAt(r, r.exponent + i));
    return intPart + fs.decimalSeparator + frac;
}

// A negative exponent carries its sign in any case; plusSign only decides about the '+'. The
// padding counts digits without the sign, so 5 with three digits becomes "005".
QString ExponentText(int exponent, bool plusSign, int minDigits) {
    QString digits = QString::number(std::abs(exponent));
    while (digits.size() < minDigits)
        digits.prepend('0');
    if (exponent < 0)
        return "-" + digits;
    return plusSign ? "+" + digits : digits;
}

// The shortest text with at most `precision` significant digits, fixed unless the number is too large or
// too small for it.
QString GeneralText(DecimalRec r, int precision, int expDigits, const FormatSettings& fs) {
    if (r.nan || r.infinite)
        return Special(r);
    // 9999 decimals is more than a double's exponent can use up, so the precision alone limits the
    // digits.
    r = RoundDecimal(r, precision, 9999);
    if (r.IsZero())
        return "0";
    const QString sign = r.negative ? "-" : "";
    const QString digits = QString::fromLatin1(r.digits);
    // With 15 digits, 10^15 has exponent 16 and turns into "1E15", while 123456789012345 stays
    // fixed. At the small end 0.0001 has exponent -3 and stays fixed, 0.00001 has -4 and becomes
    // "1E-5".
    if (r.exponent > precision || r.exponent < -3) {
        QString mantissa = digits.left(1);
        if (digits.size() > 1)
            mantissa += fs.decimalSeparator + digits.mid(1);
        return sign + mantissa + "E" + ExponentText(r.exponent - 1, false, expDigits);
    }
    if (r.exponent <= 0)
        return sign + "0" + fs.decimalSeparator + QString(-r.exponent, '0') + digits;
    QString intPart = digits.left(r.exponent);
    // Puts back the zeros that Normalize cut off: "12" with exponent 4 is 1200.
    intPart += QString(std::max(0, r.exponent - static_cast<int>(digits.size())), '0');
    const QString frac = digits.mid(r.exponent);
    return sign + intPart + (frac.isEmpty() ? QString() : fs.decimalSeparator + frac);
}

// "d.ddd…E+ddd" with `precision` digits in all.
QString ExponentFormat(DecimalRec r, int precision, int expDigits, const FormatSettings& fs) {
    if (r.nan || r.infinite)
        return Special(r);
    r = RoundDecimal(r, precision, 9999);
    // Zero has no first digit to count from, so its exponent is set to 0. 1234.5 with four digits
    // rounds to "1235" with exponent 4, and with '.' as separator and three exponent digits shows
    // 1.235E+003.
    const int exponent = r.IsZero() ? 0 : r.exponent - 1;
    QString mantissa = QChar::fromLatin1(DigitAt(r, 0));
    if (precision > 1) {
        mantissa += fs.decimalSeparator;
        for (int i = 1; i < precision; ++i)
            mantissa += QChar::fromLatin1(DigitAt(r, i));
    }
    const QString sign = (r.negative && !r.IsZero()) ? "-" : "";
    return sign + mantissa + "E" + ExponentText(exponent, true, expDigits);
}

QString FixedFormat(DecimalRec r, int decimals, bool group, const FormatSettings& fs) {
    if (r.nan || r.infinite)
        return Special(r);
    // Beyond 18 integer digits fixed notation would show digits that are not known, so the general
    // form takes over: 10^18 has exponent 19 and shows as 1E18, whatever decimals or grouping were
    // asked for.
    if (r.exponent > kExtendedDigits)
        return GeneralText(r, kGeneralDigits, 0, fs);
    r = RoundDecimal(r, kExtendedDigits, decimals);
    // The sign is decided after rounding, so -0.004 with two decimals shows no minus.
    const QString sign = (r.negative && !r.IsZero()) ? "-" : "";
    return sign + FixedDigits(r, decimals, group, fs);
}

// Builds the digits without a sign, always grouped, then places sign and currency text by the
// codes in the settings. Unlike FixedFormat it never changes to exponent notation, so amounts keep
// their shape whatever their size.
QString CurrencyFormat(DecimalRec r, int decimals, const FormatSettings& fs) {
    if (r.nan || r.infinite)
        return Special(r);
    r = RoundDecimal(r, kExtendedDigits, decimals);
    const QString num = FixedDigits(r, decimals, true, fs);
    const QString& cur = fs.currencyString;
    // An amount that rounds to zero is laid out as positive. The default covers code 2 and any
    // code not listed.
    if (!r.negative || r.IsZero()) {
        switch (fs.currencyFormat) {
        case 0:
            return cur + num;
        case 1:
            return num + cur;
        case 3:
            return num + " " + cur;
        default:
            return cur + " " + num;
        }
    }
    // The code fixes the order of sign, number and currency: for -5 with two decimals and "EUR",
    // code 8 gives "-5,00 EUR" and code 15 "(5,00 EUR)" when the decimal separator is a comma. The
    // default covers code 9 and any code not listed.
    switch (fs.negCurrFormat) {
    case 0:
        return "(" + cur + num + ")";
    case 1:
        return "-" + cur + num;
    case 2:
        return cur + "-" + num;
    case 3:
        return cur + num + "-";
    case 4:
        return "(" + num + cur + ")";
    case 5:
        return "-" + num + cur;
    case 6:
        return num + "-" + cur;
    case 7:
        return num + cur + "-";
    case 8:
        return "-" + num + " " + cur;
    case 10:
        return num + " " + cur + "-";
    case 11:
        return cur + " " + num + "-";
    case 12:
        return cur + " -" + num;
    case 13:
        return num + "- " + cur;
    case 14:
        return "(" + cur + " " + num + ")";
    case 15:
        return "(" + num + " " + cur + ")";
    default:
        return "-" + cur + " " + num;
    }
}

// ---- FormatFloat ----

// Splits a pattern into its ';' sections, leaving quoted text alone.
QStringList SplitSections(const QString& pattern) {
    // Quotes stay in the sections because AnalyseSection and ApplySection need them to tell text
    // from placeholders. The last section is added even when empty, so the list has at least one
    // entry and FormatDecimal may read sections[0]. The pattern "0;'a;b'" gives two sections, not
    // three.
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

struct SectionLayout {
    int intPlaces = 0;      // '0' and '#' before the point
    int intZeros = 0;       // integer places from the first '0' on: the least integer digits shown
    int fracPlaces = 0;     // '0' and '#' after the point
    int fracZeros = 0;      // after the point up to the last '0': the least decimals shown
    bool thousands = false; // a ',' before the point
    bool scientific = false;
    bool expPlus = false; // "E+": sign always; "E-": only when negative
    // The zeros after the exponent's sign: the least exponent digits shown.
    int expDigits = 0;
};

// An 'E' without a sign behind it is ordinary text. AnalyseSection and ApplySection share this
// test, so both see the exponent at the same place.
bool IsExponentAt(const QString& s, int i) {
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Measures a section before any digit is written, because rounding and padding depend on the whole
// picture. "#,##0.0#" gives four integer places with one required digit, two decimals with one
// required, and grouping. Quoted characters count for nothing.
SectionLayout AnalyseSection(const QString& s) {
    SectionLayout l;
    bool afterPoint = false;
    bool seenIntZero = false;
    QChar quote;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                ++l.fracPlaces;
                if (c == '0')
                    l.fracZeros = l.fracPlaces;
            } else {
                ++l.intPlaces;
                if (c == '0')
                    seenIntZero = true;
                // Once a '0' has been met, the '#' after it count as required as well: "0##" shows
                // at least three digits.
                if (seenIntZero)
                    ++l.intZeros;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            if (!afterPoint)
                l.thousands = true;
        } else if (IsExponentAt(s, i)) {
            l.scientific = true;
            l.expPlus = s[i + 1] == '+';
            int j = i + 2;
            while (j < s.size() && s[j] == '0') {
                ++l.expDigits;
                ++j;
            }
            // What follows the exponent holds no further places, so the counts end here.
            break;
        }
    }
    return l;
}

// Walks the section and puts the digits of the (already rounded, unsigned) number into its placeholders.
QString ApplySection(const QString& s, const SectionLayout& l, const DecimalRec& r,
                     const FormatSettings& fs) {
    QString intDigits;
    QString fracDigits;
    int shownExponent = 0;
    if (l.scientific) {
        // The exponent form takes one integer digit even if the section has no place before the
        // point.
        const int intCount = std::max(l.intPlaces, 1);
        for (int i = 0; i < intCount; ++i)
            intDigits += QChar::fromLatin1(DigitAt(r, i));
        for (int i = 0; i < l.fracPlaces; ++i)
            fracDigits += QChar::fromLatin1(DigitAt(r, intCount + i));
        // The exponent drops by the digits moved before the point. 1234.5 in "0.00E+00" is rounded
        // to "123" with exponent 4; one digit goes before the point, so 4 - 1 = 3 is shown:
        // 1.23E+03.
        shownExponent = r.IsZero() ? 0 : r.exponent - intCount;
        // Leading zeros of the integer part are shown only where the pattern has '0'.
        while (intDigits.size() > l.intZeros && intDigits.startsWith('0'))
            intDigits.remove(0, 1);
    } else {
        for (int i = 0; i < r.exponent; ++i)
            intDigits += QChar::fromLatin1(DigitAt(r, i));
        // Required places are filled from the left, so 5 in "000" becomes "005". With '#' alone
        // 0.5 has no integer digit, and "#.00" shows it as .50.
        while (intDigits.size() < l.intZeros)
            intDigits.prepend('0');
        for (int i = 0; i < l.fracPlaces; ++i)
            fracDigits += QChar::fromLatin1(DigitAt(r, r.exponent + i));
    }
    // Zeros at the end survive only as far as the last '0' of the section: 1.5 in "0.0#" has the
    // decimals "50" and keeps "5".
    while (fracDigits.size() > l.fracZeros && fracDigits.endsWith('0'))
        fracDigits.chop(1);

    QString out;
    const int intLen = static_cast<int>(intDigits.size());
    int intPlace = 0;  // integer placeholders met so far
    int fracPlace = 0; // fraction placeholders met so far
    bool afterPoint = false;
    // Writes a range of integer digits and sets a separator wherever a multiple of three digits
    // remains. Counting what remains keeps the groups right even when literal text stands between
    // the placeholders.
    auto emitInt = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            out += intDigits[k];
            const int rest = intLen - 1 - k;
            if (l.thousands && rest > 0 && rest % 3 == 0)
                out += fs.thousandSeparator;
        }
    };
    QChar quote;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                if (fracPlace < fracDigits.size())
                    out += fracDigits[fracPlace];
                ++fracPlace;
            } else {
                // The first placeholder also takes every digit the pattern has no room for.
                const int excess = intLen - l.intPlaces;
                // 1234 in "00" has two digits too many: the first place writes "12" and then its
                // own '3', the second writes '4'.
                if (intPlace == 0 && excess > 0)
                    emitInt(0, excess);
                const int k = intLen - l.intPlaces + intPlace;
                // Negative for places to the left of the number, which then write nothing.
                // Required zeros are already part of intDigits, so these places are '#'.
                if (k >= 0)
                    emitInt(k, k + 1);
                ++intPlace;
            }
        } else if (c == '.') {
            // The point depends on the decimals left after trimming: 3 in "0.##" shows as 3,
            // without a point.
            if (!afterPoint && !fracDigits.isEmpty())
                out += fs.decimalSeparator;
            afterPoint = true;
        } else if (c == ',') {
            // placement comes from the digits
        } else if (l.scientific && IsExponentAt(s, i)) {
            out += c;
            if (shownExponent < 0)
                out += '-';
            else if (l.expPlus)
                out += '+';
            QString e = QString::number(std::abs(shownExponent));
            while (e.size() < l.expDigits)
                e.prepend('0');
            out += e;
            // Steps over the sign and the zeros that expDigits already accounts for; otherwise
            // they would be written a second time as placeholders.
            i += 1;
            while (i + 1 < s.size() && s[i + 1] == '0')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Picks the section, rounds the value to the places of that section, then picks again if rounding
// made it zero. An empty pattern means the general form with 15 digits.
QString FormatDecimal(const QString& pattern, const DecimalRec& value, const FormatSettings& fs) {
    if (value.nan || value.infinite)
        return Special(value);
    if (pattern.isEmpty())
        return GeneralText(value, kGeneralDigits, 0, fs);
    const QStringList sections = SplitSections(pattern);
    auto sectionAt = [&](int i) { return i < sections.size() ? sections[i] : QString(); };

    int index = 0;
    // A missing or empty section does not count, and the first one serves instead. So "0.00;;-"
    // shows a negative number by the first section and zero as a dash.
    if (value.IsZero() && !sectionAt(2).isEmpty())
        index = 2;
    else if (value.negative && !value.IsZero() && !sectionAt(1).isEmpty())
        index = 1;
    QString section = sectionAt(index);
    if (section.isEmpty())
        section = sections[0];

    SectionLayout layout = AnalyseSection(section);
    DecimalRec r = value;
    if (layout.scientific) {
        // In the exponent form the places before and after the point together set the significant
        // digits; in the fixed form below, the decimals do.
        r = RoundDecimal(r, std::max(1, std::max(layout.intPlaces, 1) + layout.fracPlaces), 9999);
    } else {
        // As in FixedFormat, the general form replaces the section here, including its literal
        // text.
        if (r.exponent > kExtendedDigits)
            return GeneralText(value, kGeneralDigits, 0, fs);
        r = RoundDecimal(r, kExtendedDigits, layout.fracPlaces);
    }
    // A value that rounds to zero takes the zero section, else the first one (no sign shows anyway).
    if (r.IsZero() && index == 1) {
        // -0.001 in "0.00;(0.00)" starts with the second section, rounds to zero and so shows 0.00
        // without brackets. Zero needs no new rounding for the layout of the other section.
        index = sectionAt(2).isEmpty() ? 0 : 2;
        section = sectionAt(index).isEmpty() ? sections[0] : sectionAt(index);
        layout = AnalyseSection(section);
    } else if (r.IsZero() && index == 0 && !sectionAt(2).isEmpty()) {
        index = 2;
        section = sectionAt(2);
        layout = AnalyseSection(section);
    }
    // A second section brings its own marks for negative numbers, so the minus is added just when
    // the first one serves: -5 is -5.00 in "0.00" but (5.00) in "0.00;(0.00)".
    const bool minus = r.negative && !r.IsZero() && index == 0;
    return (minus ? "-" : "") + ApplySection(section, layout, r, fs);
}

// ---- Format ----

[[noreturn]] void InvalidFormat(const QString& pattern) {
    // StringOfVariant ends its default branch with this call and no return value, so it must never
    // return.
    RaiseError(QString("Format '%1' ungültig oder nicht kompatibel mit Argument").arg(pattern));
}

// Booleans are not in the list, so Format refuses them for number placeholders and for '*'.
bool IsIntegerVariant(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsFloatVariant(const QVariant& v) {
    const int id = v.typeId();
    return id == QMetaType::Double || id == QMetaType::Float || id == qMetaTypeId<Money>();
}

// Integers and amounts go to digits directly, not through double, which would lose digits above
// 2^53. The unsigned 64-bit types come first because their upper half does not fit the qint64 used
// for the other integers.
DecimalRec DecimalOfVariant(const QVariant& v) {
    if (v.typeId() == qMetaTypeId<Money>())
        return DecimalOfScaled(v.value<Money>().Scaled());
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
        DecimalRec r;
        r.digits = QByteArray::number(v.toULongLong());
        r.exponent = static_cast<int>(r.digits.size());
        Normalize(r);
        return r;
    }
    if (IsIntegerVariant(v)) {
        DecimalRec r;
        const qint64 n = v.toLongLong();
        r.negative = n < 0;
        r.digits = QByteArray::number(r.negative ? 0 - static_cast<quint64>(n) : static_cast<quint64>(n));
        r.exponent = static_cast<int>(r.digits.size());
        Normalize(r);
        return r;
    }
    return DecimalOfDouble(v.toDouble());
}

// A text placeholder takes texts, single characters and UTF-8 bytes; numbers are refused instead
// of being converted.
QString StringOfVariant(const QVariant& v, const QString& pattern) {
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QChar:
        return QString(v.toChar());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        InvalidFormat(pattern);
    }
}

} // namespace

// One changeable object for the process, without a lock. A caller that wants different settings
// for one text should change a copy, as FormatCurrSep does.
FormatSettings& UserSettings() {
    static FormatSettings settings;
    return settings;
}

// Constant separators, whatever is changed in UserSettings. The remaining fields keep the defaults
// of FormatSettings.
const FormatSettings& SqlSettings() {
    static const FormatSettings settings = [] {
        FormatSettings s;
        s.decimalSeparator = '.';
        s.thousandSeparator = ',';
        return s;
    }();
    return settings;
}

// Copies plain text, and at each '%' reads the placeholder, takes its argument, converts and pads
// it. argIndex moves on with each argument used, and an explicit index moves it for good: in "%1:s
// %s" the first placeholder takes argument 1, the next one argument 2. Surplus arguments are
// ignored.
QString Format(const QString& pattern, const QVariantList& args, const FormatSettings& fs) {
    QString out;
    int argIndex = 0;
    const int n = static_cast<int>(pattern.size());
    int i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < n && pattern[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // [index ":"] ["-"] [width] ["." prec] type; index, width and prec may be "*".
        auto readNumber = [&](int& value) -> bool {
            // A '*' uses up an argument of its own before the one to be shown: "%*d" with 6 and 42
            // gives 42 in a width of six.
            if (i < n && pattern[i] == '*') {
                ++i;
                if (argIndex >= args.size())
                    RaiseError(QString("Kein Argument für Format '%1'").arg(pattern));
                if (!IsIntegerVariant(args[argIndex]))
                    InvalidFormat(pattern);
                value = args[argIndex++].toInt();
                return true;
            }
            const int start = i;
            while (i < n && pattern[i].isDigit())
                ++i;
            // Nothing was read and i has not moved, so the caller can treat the number as left
            // out.
            if (i == start)
                return false;
            value = pattern.mid(start, i - start).toInt();
            return true;
        };
        int number = 0;
        int width = -1;
        int precision = -1;
        bool leftAlign = false;
        // An index is a number or '*' directly followed by ':'.
        int look = i;
        // An index and a width both start with a number, and just the ':' behind it tells them
        // apart. The look ahead leaves i alone, so in "%10d" the 10 is read again as the width.
        if (look < n && pattern[look] == '*')
            ++look;
        else
            while (look < n && pattern[look].isDigit())
                ++look;
        if (look > i && look < n && pattern[look] == ':') {
            readNumber(number);
            argIndex = number;
            ++i;
        }
        if (i < n && pattern[i] == '-') {
            leftAlign = true;
            ++i;
        }
        if (readNumber(number))
            width = number;
        if (i < n && pattern[i] == '.') {
            // A point without a number means precision 0, which differs from -1, no precision
            // given: "%.f" shows no decimals, "%f" two.
            ++i;
            if (!readNumber(precision))
                precision = 0;
        }
        if (i >= n)
            InvalidFormat(pattern);
        const QChar type = pattern[i].toLower();
        ++i;
        if (argIndex >= args.size())
            RaiseError(QString("Kein Argument für Format '%1'").arg(pattern));
        const QVariant& arg = args[argIndex++];

        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u':
        case 'x': {
            if (!IsIntegerVariant(arg))
                InvalidFormat(pattern);
            const bool isUnsignedType =
                arg.typeId() == QMetaType::ULongLong || arg.typeId() == QMetaType::ULong;
            // Decides how many bits a negative number shows: an Int of -1 in "%x" gives FFFFFFFF,
            // a LongLong of -1 gives sixteen F. Narrower types count as 32-bit.
            const bool is32 = arg.typeId() != QMetaType::LongLong && arg.typeId() != QMetaType::ULongLong &&
                              arg.typeId() != QMetaType::Long && arg.typeId() != QMetaType::ULong;
            bool negative = false;
            quint64 magnitude = 0;
            if (isUnsignedType) {
                magnitude = arg.toULongLong();
            } else {
                const qint64 v = arg.toLongLong();
                if (type == 'd') {
                    negative = v < 0;
                    magnitude = negative ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v);
                } else {
                    // %u and %x show the two's complement of a negative value.
                    magnitude = is32 ? static_cast<quint32>(static_cast<qint32>(v)) : static_cast<quint64>(v);
                }
            }
            QString digits =
                type == 'x' ? QString::number(magnitude, 16).toUpper() : QString::number(magnitude);
            // For integers the precision is the least number of digits, not counting the minus: -7
            // in "%.3d" gives -007.
            while (precision > 0 && digits.size() < precision)
                digits.prepend('0');
            text = (negative ? "-" : "") + digits;
            break;
        }
        case 's':
            text = StringOfVariant(arg, pattern);
            // For text the precision is an upper limit: "%.3s" cuts "abcd" to "abc".
            if (precision >= 0)
                text = text.left(precision);
            break;
        case 'f':
        case 'n':
        case 'e':
        case 'g':
        case 'm': {
            if (!IsFloatVariant(arg) && !IsIntegerVariant(arg))
                InvalidFormat(pattern);
            const DecimalRec r = DecimalOfVariant(arg);
            // More than 18 digits are not held in a converted double. A precision left out stays
            // -1 here, and each branch below puts in its own default.
            const int prec = std::min(precision, kExtendedDigits);
            if (type == 'f')
                text = FixedFormat(r, prec < 0 ? 2 : prec, false, fs);
            else if (type == 'n')
                text = FixedFormat(r, prec < 0 ? 2 : prec, true, fs);
            else if (type == 'm')
                text = CurrencyFormat(r, prec < 0 ? fs.currencyDecimals : prec, fs);
            else if (type == 'e')
                text = ExponentFormat(r, prec < 1 ? kGeneralDigits : prec, 3, fs);
            else
                text = GeneralText(r, prec < 1 ? kGeneralDigits : prec, 3, fs);
            break;
        }
        default:
            InvalidFormat(pattern);
        }
        // The width only pads; a longer text is kept whole.
        if (width > text.size())
            text = leftAlign ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}

QString FormatFloat(const QString& pattern, double value, const FormatSettings& fs) {
    return FormatDecimal(pattern, DecimalOfDouble(value), fs);
}

// An amount is exact, so its halves really round up: 1.005 as an amount gives 1.01 in "0.00". As a
// double in FormatFloat it is 1.00499999999999989 and gives 1.00.
QString FormatCurr(const QString& pattern, Money value, const FormatSettings& fs) {
    return FormatDecimal(pattern, DecimalOfScaled(value.Scaled()), fs);
}

QString FloatToStr(double value, const FormatSettings& fs) {
    return GeneralText(DecimalOfDouble(value), kGeneralDigits, 0, fs);
}

// The four stored decimals are not all shown: 12.3400 becomes 12.34 because the general form drops
// zeros at the end.
QString CurrToStr(Money value, const FormatSettings& fs) {
    return GeneralText(DecimalOfScaled(value.Scaled()), kGeneralDigits, 0, fs);
}

std::optional<double> TryStrToFloat(const QString& text, const FormatSettings& fs) {
    return dec::ParseDouble(text, fs.decimalSeparator, true);
}

// The throwing form of TryStrToFloat, for callers that treat bad input as an error.
double StrToFloat(const QString& text, const FormatSettings& fs) {
    const auto v = TryStrToFloat(text, fs);
    if (!v)
        RaiseError(QString("'%1' ist kein gültiger Gleitkommawert").arg(text));
    return *v;
}

std::optional<QDate> TryStrToDate(const QString& text, const FormatSettings& fs) {
    // The order of day, month and year comes from the short date format.
    QString order;
    // Takes each of the letters d, m and y at its first appearance: "dd.mm.yyyy" gives DMY,
    // "yyyy-mm-dd" gives YMD. A format lacking one of them falls back to DMY.
    for (QChar c : fs.shortDateFormat) {
        const QChar u = c.toUpper();
        if ((u == 'D' || u == 'M' || u == 'Y') && !order.contains(u))
            order += u;
    }
    if (order.size() != 3)
        order = "DMY";

    const QString t = text.trimmed();
    QList<int> numbers;
    QList<int> lengths;
    int i = 0;
    const int n = static_cast<int>(t.size());
    while (i < n) {
        const int start = i;
        // isDigit also accepts digits of other scripts, hence the limit to ASCII.
        while (i < n && t[i].isDigit() && t[i].unicode() < 128)
            ++i;
        // Refuses a missing number, as in "1..2024", and one of more than four digits, so the
        // conversion to int cannot overflow.
        if (i == start || i - start > 4)
            return std::nullopt;
        numbers << t.mid(start, i - start).toInt();
        lengths << i - start;
        if (i == n)
            break;
        // Three numbers must end the text. A separator at the end is therefore accepted in "1.1."
        // but not in "1.1.2024.".
        if (t[i] != fs.dateSeparator || numbers.size() == 3)
            return std::nullopt;
        ++i;
        if (i == n)
            break; // a trailing separator is allowed: "1.1."
    }
    if (numbers.size() < 2)
        return std::nullopt;

    int year = sys::Today().year();
    int month = 0;
    int day = 0;
    bool twoDigitYear = false;
    if (numbers.size() == 3) {
        for (int k = 0; k < 3; ++k) {
            if (order[k] == 'D')
                day = numbers[k];
            else if (order[k] == 'M')
                month = numbers[k];
            else {
                year = numbers[k];
                // Judged by the digits typed, not by the value: "24" is completed to a century,
                // "0024" is the year 24.
                twoDigitYear = lengths[k] <= 2;
            }
        }
    } else {
        // Two numbers are day and month in the order of the format.
        const QString dm = QString(order).remove('Y');
        // Without the year the format still decides: "3.4." is 3 April under DMY, and with '/' as
        // separator "3/4" is 4 March under MDY.
        day = dm[0] == 'D' ? numbers[0] : numbers[1];
        month = dm[0] == 'D' ? numbers[1] : numbers[0];
    }
    if (twoDigitYear) {
        // Two-digit years fall into the 100 years that begin 50 years before today's year.
        const int base = sys::Today().year() - 50;
        // With today in 2024 the base is 1974. 80 becomes 1980; 24 first becomes 1924, lies before
        // the base and moves on to 2024. The years reached are 1974 to 2073.
        year += base / 100 * 100;
        if (year < base)
            year += 100;
    }
    // QDate checks the calendar, so 31.4. and, outside leap years, 29.2. are refused.
    const QDate d(year, month, day);
    if (!d.isValid() || year < 1)
        return std::nullopt;
    return d;
}

namespace {

// Whether the pattern has an am/pm marker outside quotes (a 12-hour clock then).
bool HasAmPmMarker(const QString& pattern) {
    // The whole pattern is searched before anything is written, because the marker usually stands
    // behind the hour whose form it changes.
    bool twelveHour = false;
    QChar quote;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == '\'' || c == '"')
            quote = c;
        else if (pattern.mid(i, 5).compare("am/pm", Qt::CaseInsensitive) == 0 ||
                 pattern.mid(i, 3).compare("a/p", Qt::CaseInsensitive) == 0 ||
                 pattern.mid(i, 4).compare("ampm", Qt::CaseInsensitive) == 0)
            twelveHour = true;
    }
    return twelveHour;
}

// Appends the am/pm marker at pattern[i], or the letter itself where none stands there; answers the
// characters taken.
int AppendAmPm(QString& out, const QString& pattern, int i, const QTime& time, const FormatSettings& fs) {
    // The first two forms copy their letters from the pattern and so keep its case: "AM/PM" at
    // 15:00 gives PM, "am/pm" gives pm. "ampm" takes the texts of the settings instead.
    if (pattern.mid(i, 5).compare("am/pm", Qt::CaseInsensitive) == 0) {
        const QString marker = pattern.mid(time.hour() < 12 ? i : i + 3, 2);
        out += marker;
        return 5;
    }
    if (pattern.mid(i, 3).compare("a/p", Qt::CaseInsensitive) == 0) {
        out += pattern[time.hour() < 12 ? i : i + 2];
        return 3;
    }
    if (pattern.mid(i, 4).compare("ampm", Qt::CaseInsensitive) == 0) {
        out += time.hour() < 12 ? fs.timeAMString : fs.timePMString;
        return 4;
    }
    out += pattern[i];
    return 1;
}

} // namespace

// Reads the pattern as runs of one letter, in either case, where the length of the run picks the
// form: "d" is 5, "dd" is 05, longer runs give names or whole formats. Other characters are
// copied, except '/' and ':', which become the separators of the settings. An invalid value is
// shown as midnight of the base date.
QString FormatDateTime(const QString& pattern, const QDateTime& value, const FormatSettings& fs) {
    const QDate date = value.isValid() ? value.date() : kDateBase;
    const QTime time = value.isValid() ? value.time() : QTime(0, 0);

    const bool twelveHour = HasAmPmMarker(pattern);

    QString out;
    bool lastWasHour = false;
    const int n = static_cast<int>(pattern.size());
    auto runOf = [&](int i, QChar letter) {
        int k = i;
        while (k < n && pattern[k].toUpper() == letter)
            ++k;
        return k - i;
    };
    auto two = [](int v) { return QString::number(v).rightJustified(2, '0'); };
    int i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        const QChar u = c.toUpper();
        if (c == '\'' || c == '"') {
            // Quoted text is copied without its quotes; if the closing one is missing, the rest of
            // the pattern counts as text.
            const int end = pattern.indexOf(c, i + 1);
            const int stop = end < 0 ? n : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (u == 'A') {
            i += AppendAmPm(out, pattern, i, time, fs);
            lastWasHour = false;
            continue;
        }
        const int run = runOf(i, u);
        bool hourToken = false;
        switch (u.unicode()) {
        case 'C':
            // The formats in the settings run through this method again, so they must not contain
            // the letters that lead back to themselves, or the calls would not end.
            out += FormatDateTime(fs.shortDateFormat, QDateTime(date, QTime(0, 0)), fs);
            // At midnight exactly the date stands alone.
            if (time.msecsSinceStartOfDay() != 0)
                out += " " + FormatDateTime(fs.longTimeFormat, QDateTime(date, time), fs);
            i += 1;
            break;
        case 'D':
            // QDate counts Monday as 1 and Sunday as 7; the remainder by 7 makes Sunday 0, so the
            // name lists have to begin with Sunday.
            if (run == 1)
                out += QString::number(date.day());
            else if (run == 2)
                out += two(date.day());
            else if (run == 3)
                out += fs.shortDayNames.value(date.dayOfWeek() % 7);
            else if (run == 4)
                out += fs.longDayNames.value(date.dayOfWeek() % 7);
            else if (run == 5)
                out += FormatDateTime(fs.shortDateFormat, QDateTime(date, QTime(0, 0)), fs);
            else
                out += FormatDateTime(fs.longDateFormat, QDateTime(date, QTime(0, 0)), fs);
            // At most six letters belong to one token; further ones start a new token.
            i += std::min(run, 6);
            break;
        case 'M':
            // The same letter means minute right after an hour and month elsewhere: in "dd.mm.
            // hh:mm" the first pair is the month, the second the minute.
            if (lastWasHour) {
                out += run == 1 ? QString::number(time.minute()) : two(time.minute());
            } else if (run == 1) {
                out += QString::number(date.month());
            } else if (run == 2) {
                out += two(date.month());
            } else if (run == 3) {
                out += fs.shortMonthNames.value(date.month() - 1);
            } else {
                out += fs.longMonthNames.value(date.month() - 1);
            }
            i += std::min(run, 4);
            break;
        case 'Y':
            // One or two letters give the last two digits, 2005 as 05; three or more give the full
            // year with at least four digits.
            if (run <= 2)
                out += two(date.year() % 100);
            else
                out += QString::number(date.year()).rightJustified(4, '0');
            i += run;
            break;
        case 'H': {
            int hour = time.hour();
            if (twelveHour) {
                // On the 12-hour clock 13 becomes 1, while 0 and 12 both become 12.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += run == 1 ? QString::number(hour) : two(hour);
            i += std::min(run, 2);
            hourToken = true;
            break;
        }
        case 'N':
            // Means the minute wherever it stands, without looking at the letter before it.
            out += run == 1 ? QString::number(time.minute()) : two(time.minute());
            i += std::min(run, 2);
            break;
        case 'S':
            out += run == 1 ? QString::number(time.second()) : two(time.second());
            i += std::min(run, 2);
            break;
        case 'Z':
            // Seven milliseconds are 7 with one or two letters and 007 with three.
            out +=
                run < 3 ? QString::number(time.msec()) : QString::number(time.msec()).rightJustified(3, '0');
            i += std::min(run, 3);
            break;
        case 'T':
            out +=
                FormatDateTime(run == 1 ? fs.shortTimeFormat : fs.longTimeFormat, QDateTime(date, time), fs);
            i += std::min(run, 2);
            break;
        case '/':
            out += fs.dateSeparator;
            ++i;
            break;
        case ':':
            out += fs.timeSeparator;
            ++i;
            break;
        default:
            out += c;
            ++i;
            break;
        }
        // Only letters count: in "hh:mm" the 'm' after the separator is still the minute.
        if (u.isLetter())
            lastWasHour = hourToken;
    }
    return out;
}

// The whole part counts days, the fraction is the time of day. Before the base date the fraction
// is subtracted, so its size still gives the time: 29.12.1899 06:00 is -1 - 0.25 = -1.25.
// FromDateTimeValue reads it back the same way. An invalid value becomes 0, the base date.
double ToDateTimeValue(const QDateTime& value) {
    if (!value.isValid())
        return 0.0;
    const qint64 days = kDateBase.daysTo(value.date());
    const double fraction = static_cast<double>(value.time().msecsSinceStartOfDay()) / kMSecsPerDay;
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

QDateTime FromDateTimeValue(double value) {
    if (!std::isfinite(value))
        return {};
    // Cutting towards zero separates day and time on both sides of the base date: -1.25 gives day
    // -1 and 0.25, six o'clock. For the base date itself the sign has no effect, so -0.25 and 0.25
    // are the same moment.
    double whole = std::trunc(value);
    qint64 msecs = std::llround(std::fabs(value - whole) * kMSecsPerDay);
    // Rounding to milliseconds can fill the day, as with 1.9999999999. QTime has no 24:00, so the
    // result is midnight of the next day, here day 2.
    if (msecs >= kMSecsPerDay) {
        msecs -= kMSecsPerDay;
        whole += 1;
    }
    return QDateTime(kDateBase.addDays(static_cast<qint64>(whole)),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

} // namespace txt

QString FormatCurrSep(const QString& separator, Money value) {
    // A copy, so the separator applies to this one text and the shared settings stay as they are.
    txt::FormatSettings fs = txt::UserSettings();
    if (!separator.isEmpty())
        fs.decimalSeparator = separator[0];
    // Without a ',' in the pattern there is no grouping, and two decimals are always shown: 1234.5
    // with "." gives 1234.50. Only the first character of the separator counts; an empty one keeps
    // the user's.
    return txt::FormatCurr("##########0.00", value, fs);
}
