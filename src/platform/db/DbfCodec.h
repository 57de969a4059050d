#pragma once

#include "platform/base/DecimalText.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The bytes of DBF fields as the program reads them, the same in the table layer and in SQL. Text of
// character fields is code page 850 on disk, UTF-8 QString inside the program.
namespace db {

// Decodes `size` bytes of code page 850.
QString FromCp850(const char* data, qsizetype size);
inline QString FromCp850(const QByteArray& bytes) {
    return FromCp850(bytes.constData(), bytes.size());
}

// Encodes to code page 850; characters the code page lacks become '?' (one per character, also for
// characters outside the basic plane).
QByteArray ToCp850(const QString& text);

// The Unicode character of one code page 850 byte.
char16_t Cp850ToUnicode(unsigned char byte);

// A numeric field ('N', 'F') holds a finite decimal number: blanks around, an optional sign, '.' as the
// separator, an exponent allowed. Anything else, blank, "inf" and "nan" included, is empty.
struct NumericField {
    enum class Kind : unsigned char { Empty, Integer, Real };
    Kind kind = Kind::Empty;
    qint64 integer = 0;
    double real = 0;
};
// With `integral` a whole number written without separator and exponent that fits 64 bits comes back as
// Integer (SQL reads 'N' fields without decimals so); every other number as Real. Inline: SQL calls it for
// every numeric field of every record.
inline NumericField DecodeNumeric(const char* field, qsizetype width, bool integral) {
    NumericField out;
    dec::Parts parts;
    if (!dec::ScanInto(std::string_view(field, size_t(width)), dec::Syntax{'.', true}, parts))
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
    }
    return out;
}

std::optional<double> DecodeNumber(const char* field, qsizetype width);

// A logical field: T, Y, J true, F, N false, either case, blanks around; blank, '?' and anything else empty.
std::optional<bool> DecodeLogical(const char* field, qsizetype width);

} // namespace db
