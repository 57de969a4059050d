#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <string_view>

// Decimal text, read and written the one way of the program: blanks around, an optional sign, digits with at
// most one decimal separator (the caller's), and where the caller allows it an exponent ("1.5E3"). No
// thousands separators, no "inf" or "nan". Blanks are ASCII white space and NUL bytes (DBF fields pad with
// either); the QString versions also take other Unicode spaces.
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
};

// The parts of `text`, or nullopt when it is no decimal text (no digit at all, a second separator, any
// other character).
std::optional<Parts> Scan(std::string_view text, Syntax syntax = {});

// The double nearest to the value; nullopt when it is beyond the range of a double (1e400) or below its
// smallest step (1e-400).
std::optional<double> ToDouble(const Parts& parts);
// The value times 10^decimals as an integer, the digits after that rounded half away from zero; nullopt when
// it does not fit 64 bits.
std::optional<qint64> ToScaled(const Parts& parts, int decimals);
// The value as an integer when the text is one (no separator, no exponent) and it fits 64 bits.
std::optional<qint64> ToInteger(const Parts& parts);

// Scan and conversion in one.
std::optional<double> ParseDouble(std::string_view text, Syntax syntax = {});
std::optional<double> ParseDouble(const QString& text, QChar separator, bool exponent);
std::optional<qint64> ParseScaled(std::string_view text, int decimals, Syntax syntax = {});
std::optional<qint64> ParseScaled(const QString& text, int decimals, QChar separator);

// The text of scaled / 10^scaleDigits: a '-' for negative values, the integer digits, then the separator and
// at least `minDecimals` decimals, more only where the value has them (ScaledText(12345, 4, 2) is "1.2345",
// ScaledText(125000, 4, 2) is "12.50", ScaledText(120000, 4, 0) is "12").
QString ScaledText(qint64 scaled, int scaleDigits, int minDecimals, QChar separator = QLatin1Char('.'));

} // namespace dec
