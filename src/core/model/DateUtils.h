#pragma once

#include <QDateTime>
#include <optional>

// Year, month and day boundaries, Easter and the replacing of date-time parts.
//
// Date values are QDateTime wall-clock values. Every helper computes on QDate and QTime and puts the result
// back in the time zone kind of its input (local time for the helpers that take a year), so a daylight-saving
// change never shifts a day. An invalid QDateTime stands for the empty date value, 30.12.1899 00:00.
// "End" of a period is its last millisecond, 23:59:59.999.

// Marks a part that ReplaceDateTimeParts keeps.
constexpr int kKeepPart = 65535;

struct DateTimeParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

// 28 to 31; February by the Gregorian leap-year rule. 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);
int DateYear(const QDateTime& date);
int DateMonth(const QDateTime& date);
// The VAT month as the bookings store it (BMO) and the statements compare it: "%2d" (" 3", "12").
QString MakeBmo(int month);

QDateTime YearEndOf(const QDateTime& date);
QDateTime MonthEndOf(const QDateTime& date);
QDateTime DayEndOf(const QDateTime& date);
QDateTime YearStart(int year);
QDateTime YearEnd(int year);
QDateTime MonthStart(int year, int month);
QDateTime MonthEnd(int year, int month);

// Easter Sunday 00:00 by the Gregorian rule of Gauss.
QDateTime EasterSunday(int year);
// 1 Monday to 7 Sunday.
int IsoDayOfWeek(const QDateTime& date);
// The date moved by n × 12 months; 29 February becomes 28 February in a common year.
QDateTime AddYears(const QDateTime& date, int years);

DateTimeParts SplitDateTime(const QDateTime& date);
// False when the parts make no valid date-time; `date` is then left alone.
bool TryMakeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                     QDateTime& date);

// Replace parts of a date-time. Parts that make no valid date-time throw AppException
// "''<parts>'' ist kein gültiges Datum und Zeit" (year.month.day hour:minute:second,msec with the
// separators of the user's format; a kept part of an empty date value shows "?").
QDateTime ReplaceYear(const QDateTime& date, int year);
QDateTime ReplaceTime(const QDateTime& date, int hour, int minute, int second, int msec);
// A part passed as kKeepPart keeps its value.
QDateTime ReplaceDateTimeParts(const QDateTime& date, int year, int month, int day, int hour, int minute,
                               int second, int msec);

// A date as a German user types it: day, month and year with points ("3.11.2026", "03.11.26") or as six or
// eight digits without ("031126", "03112026"); day and month of one or two digits, the year of two or
// four. A two-digit year falls into the hundred years that begin 50 years before this year. Blanks around
// the text are ignored; anything else is no date.
std::optional<QDate> TryParseTypedDate(const QString& text);
// The same; a text that is no date throws AppException "'<text>' ist kein gültiges Datum".
QDate ParseTypedDate(const QString& text);

// True only for the whole year (months 1 to 12) once today is on or after 1 January of the next year.
bool IsYearOver(int year, int fromMonth, int toMonth);
