#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

// Formatting as the program's format strings mean it: the user's number and date format (German by
// default), and a variant with "." for SQL texts.
namespace txt {

struct FormatSettings {
    QChar decimalSeparator = ',';
    QChar thousandSeparator = '.';
    QChar dateSeparator = '.';
    QChar timeSeparator = ':';
    QString shortDateFormat = "dd.MM.yyyy";   // FormatDateTime pattern of a short date
    QString longTimeFormat = "hh:nn:ss";
};

// The program's settings (the user's format). Tests may change them; SqlSettings() always has ".".
FormatSettings& UserSettings();
const FormatSettings& SqlSettings();

// printf-like formatting with the directives %s %d %u %x %f %n %e %g %m %%, index, '-' flag, width and
// precision ("%.2d", "%-10s", "%.0n"): %f and %n default to two decimals, %n groups thousands.
QString Format(const QString& pattern, const QVariantList& args, const FormatSettings& fs = UserSettings());

// Number patterns with '0', '#', '.', ',', 'E+', quoted text and up to three ';' sections.
QString FormatFloat(const QString& pattern, double value, const FormatSettings& fs = UserSettings());

// Date-time patterns: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz am/pm, '/' and ':' as the
// separators of the settings, quoted text; "c" as short date plus long time.
QString FormatDateTime(const QString& pattern, const QDateTime& value, const FormatSettings& fs = UserSettings());

// Shortest text of a double with at most 15 significant digits ("1234.5", "0.1", "1E20").
QString FloatToStr(double value, const FormatSettings& fs = UserSettings());
std::optional<double> TryStrToFloat(const QString& text, const FormatSettings& fs = UserSettings());
// Throws AppException "'%s' ist kein gültiger Gleitkommawert".
double StrToFloat(const QString& text, const FormatSettings& fs = UserSettings());
std::optional<QDate> TryStrToDate(const QString& text, const FormatSettings& fs = UserSettings());

// Date-time values as the program computes with them: days since 30.12.1899, the time as the fraction.
double ToDateTimeValue(const QDateTime& value);
QDateTime FromDateTimeValue(double value);

} // namespace txt
