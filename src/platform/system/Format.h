#pragma once

#include "platform/base/Money.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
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
    QString shortDateFormat = "dd.MM.yyyy"; // FormatDateTime pattern of a short date
    QString longTimeFormat = "hh:nn:ss";
    QString longDateFormat = "dddd, dd. mmmm yyyy";
    QString shortTimeFormat = "hh:nn";
    QString timeAMString = "AM"; // for the "ampm" pattern
    QString timePMString = "PM";
    // Index 0 is January and Sunday respectively.
    QStringList shortMonthNames = {"Jän", "Feb", "Mär", "Apr", "Mai", "Jun",
                                   "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    QStringList longMonthNames = {"Jänner", "Februar", "März",      "April",   "Mai",      "Juni",
                                  "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    QStringList shortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    QStringList longDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                "Donnerstag", "Freitag", "Samstag"};
    // %m: the currency symbol and where it goes, by the usual currency-format codes
    // (positive 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €"; negative 0 to 15, 9 is "-€ 1").
    QString currencyString = "€";
    int currencyFormat = 2;
    int negCurrFormat = 9;
    int currencyDecimals = 2;
};

// The program's settings (the user's format). Tests may change them; SqlSettings() always has ".".
FormatSettings& UserSettings();
const FormatSettings& SqlSettings();

// printf-like formatting with the directives %s %d %u %x %f %n %e %g %m %%, index, '-' flag, width and
// precision ("%.2d", "%-10s", "%.0n"): %f and %n default to two decimals, %n groups thousands.
// A directive whose argument is missing or of the wrong kind throws AppException.
// Doubles are formatted from their 18-digit decimal expansion, rounded half away from zero on the decimal
// digits: 0.125 gives "0,13", the double nearest 2.675 (2.67499999999999982...) gives "2,67".
QString Format(const QString& pattern, const QVariantList& args, const FormatSettings& fs = UserSettings());

// Number patterns with '0', '#', '.', ',', 'E+', quoted text and up to three ';' sections; rounding as for
// Format. A value that rounds to zero shows no minus sign.
QString FormatFloat(const QString& pattern, double value, const FormatSettings& fs = UserSettings());
// The same for an amount, exactly: FormatCurr("0.00", Money::FromScaled(26750)) is "2,68".
QString FormatCurr(const QString& pattern, Money value, const FormatSettings& fs = UserSettings());

// Date-time patterns: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz am/pm, '/' and ':' as the
// separators of the settings, quoted text; "c" as short date plus long time.
QString FormatDateTime(const QString& pattern, const QDateTime& value,
                       const FormatSettings& fs = UserSettings());

// Shortest text of a double with at most 15 significant digits ("1234.5", "0.1", "1E20").
QString FloatToStr(double value, const FormatSettings& fs = UserSettings());
// The same for an amount, from its exact value ("12,5", "0,0001").
QString CurrToStr(Money value, const FormatSettings& fs = UserSettings());
std::optional<double> TryStrToFloat(const QString& text, const FormatSettings& fs = UserSettings());
// Throws AppException "'%s' ist kein gültiger Gleitkommawert".
double StrToFloat(const QString& text, const FormatSettings& fs = UserSettings());
// Day, month and year in the order of the short date format, joined by the date separator. Without a year
// it is this year (sys::Today()); a one- or two-digit year falls into the hundred years that begin 50 years
// before this year ("1.1.00" is 1 January 2000).
std::optional<QDate> TryStrToDate(const QString& text, const FormatSettings& fs = UserSettings());

// Date-time values as the program computes with them: days since 30.12.1899, the time as the fraction.
// Before 30.12.1899 the integer part counts the day and the fraction's absolute value is still the time
// (-1.25 is 29.12.1899 06:00). An invalid QDateTime is the empty value 0; FromDateTimeValue answers a
// local wall-clock time (milliseconds rounded) and an invalid QDateTime for NaN or infinity.
double ToDateTimeValue(const QDateTime& value);
QDateTime FromDateTimeValue(double value);

} // namespace txt

// The amount with the pattern "##########0.00" (no thousands separator), the first character of
// `separator` as decimal separator (the user's one when `separator` is empty).
QString FormatCurrSep(const QString& separator, Money value);
