/*
 * Calculates, checks and parses dates for the program on top of QDate and QDateTime. An invalid
 * QDateTime stands for the empty date and is read as 30.12.1899, 0:00, through DateOf and TimeOf,
 * so the readers need no check of their own. Functions that change a given value go through
 * WithDateTime to keep its time zone kind, while those that build one from numbers answer in local
 * time. Typed text takes a separate path that yields a plain QDate or nothing.
 */
#include "core/model/DateUtils.h"

#include "platform/base/AppException.h"
#include "platform/system/Clock.h"
#include "platform/system/Format.h"

#include <QStringList>

namespace {

// Day zero of the date numbering in which a date is a count of days, so DateYear of an invalid
// value is 1899, not 0.
const QDate kEmptyDate(1899, 12, 30);
// The last millisecond of a day, so that a comparison with <= against a period's end includes
// bookings at any time of that day.
const QTime kDayEnd(23, 59, 59, 999);

QDate DateOf(const QDateTime& value) {
    return value.isValid() ? value.date() : kEmptyDate;
}
QTime TimeOf(const QDateTime& value) {
    return value.isValid() ? value.time() : QTime(0, 0);
}

// The same kind of value as `like` (local time, UTC or an offset), on another day and time.
QDateTime WithDateTime(const QDateTime& like, QDate date, QTime time) {
    // An invalid value has no usable time zone kind to carry over, so the result is local time.
    if (!like.isValid())
        return QDateTime(date, time);
    QDateTime out = like;
    out.setDate(date);
    out.setTime(time);
    return out;
}

// A valid date-time: Gregorian calendar, years 1 to 9999.
bool ValidParts(const DateTimeParts& p) {
    return p.year >= 1 && p.year <= 9999 && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
           p.day <= DaysInMonth(p.year, p.month) && p.hour >= 0 && p.hour < 24 && p.minute >= 0 &&
           p.minute < 60 && p.second >= 0 && p.second < 60 && p.msec >= 0 && p.msec < 1000;
}

// The digits of a part of a typed date as a number; -1 unless it has `minDigits` to `maxDigits` ASCII digits.
int DigitsValue(QStringView part, int minDigits, int maxDigits) {
    // The upper limit also keeps the sum below from overflowing. Signs and inner blanks fail the
    // digit test, so "1. 2.2024" is not accepted.
    if (part.size() < minDigits || part.size() > maxDigits)
        return -1;
    int value = 0;
    for (QChar c : part) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// A two-digit year in the hundred years that begin 50 years before this year.
int FullYear(int twoDigits) {
    // In 2024 the base is 1974: 74 becomes 1974, while 73 first gives 1973, lies before the base
    // and moves on to 2073.
    const int base = sys::Today().year() - 50;
    int year = base / 100 * 100 + twoDigits;
    if (year < base)
        year += 100;
    return year;
}

} // namespace

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the array index; with 0 days no day of such a month can pass ValidParts.
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

int DateYear(const QDateTime& date) {
    return DateOf(date).year();
}
int DateMonth(const QDateTime& date) {
    return DateOf(date).month();
}

QDateTime YearEndOf(const QDateTime& date) {
    return WithDateTime(date, QDate(DateYear(date), 12, 31), kDayEnd);
}

QDateTime MonthEndOf(const QDateTime& date) {
    const QDate d = DateOf(date);
    return WithDateTime(date, QDate(d.year(), d.month(), DaysInMonth(d.year(), d.month())), kDayEnd);
}

QDateTime DayEndOf(const QDateTime& date) {
    return WithDateTime(date, DateOf(date), kDayEnd);
}

QDateTime YearStart(int year) {
    return QDateTime(QDate(year, 1, 1), QTime(0, 0));
}
QDateTime YearEnd(int year) {
    return QDateTime(QDate(year, 12, 31), kDayEnd);
}
QDateTime MonthStart(int year, int month) {
    return QDateTime(QDate(year, month, 1), QTime(0, 0));
}
// A month outside 1 to 12 has 0 days here and gives an invalid date-time, not an error.
QDateTime MonthEnd(int year, int month) {
    return QDateTime(QDate(year, month, DaysInMonth(year, month)), kDayEnd);
}

// Gauss's Easter formula: d leads to the full moon, e to the Sunday after it, both counted from 22
// March. For 2024, m = 24, n = 5, d = 4 and e = 5, so 22 March plus 9 days is 31 March.
QDateTime EasterSunday(int year) {
    const int a = year % 19;
    const int b = year % 4;
    const int c = year % 7;
    const int k = year / 100;
    const int p = k / 3;
    const int q = k / 4;
    const int m = (15 + k - p - q) % 30;
    const int n = (4 + k - q) % 7;
    const int d = (19 * a + m) % 30;
    const int e = (2 * b + 4 * c + 6 * d + n) % 7;
    QDate easter = QDate(year, 3, 22).addDays(d + e);
    // The two exceptions of the formula, each a week earlier than the plain sum: 1981 (d = 29, e =
    // 6) gives 19 April instead of 26 April, 1954 (d = 28, e = 6) gives 18 April instead of 25
    // April.
    if (d == 29 && e == 6)
        easter = QDate(year, 4, 19);
    else if (d == 28 && e == 6 && (11 * m + 11) % 30 < 19)
        easter = QDate(year, 4, 18);
    return QDateTime(easter, QTime(0, 0));
}

// Monday is 1 and Sunday 7.
int IsoDayOfWeek(const QDateTime& date) {
    return DateOf(date).dayOfWeek();
}

// 29.02.2024 plus one year is 28.02.2025.
QDateTime AddYears(const QDateTime& date, int years) {
    // QDate::addMonths clamps the day to the length of the target month.
    return WithDateTime(date, DateOf(date).addMonths(12 * years), TimeOf(date));
}

DateTimeParts SplitDateTime(const QDateTime& date) {
    const QDate d = DateOf(date);
    const QTime t = TimeOf(date);
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

// On failure `date` keeps its former value.
bool TryMakeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                     QDateTime& date) {
    const DateTimeParts p{year, month, day, hour, minute, second, msec};
    if (!ValidParts(p))
        return false;
    date = QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
    return true;
}

// Unlike AddYears this does not clamp the day: 29 February moved to 2025 raises an error.
QDateTime ReplaceYear(const QDateTime& date, int year) {
    return ReplaceDateTimeParts(date, year, kKeepPart, kKeepPart, kKeepPart, kKeepPart, kKeepPart, kKeepPart);
}

QDateTime ReplaceTime(const QDateTime& date, int hour, int minute, int second, int msec) {
    return ReplaceDateTimeParts(date, kKeepPart, kKeepPart, kKeepPart, hour, minute, second, msec);
}

// Parts given as kKeepPart come from the old value, and the check sees the finished combination,
// so 31 January with only the month set to 2 raises an error.
QDateTime ReplaceDateTimeParts(const QDateTime& date, int year, int month, int day, int hour, int minute,
                               int second, int msec) {
    const DateTimeParts old = SplitDateTime(date);
    const DateTimeParts wanted{year, month, day, hour, minute, second, msec};
    auto pick = [](int value, int oldValue) { return value == kKeepPart ? oldValue : value; };
    const DateTimeParts p{pick(year, old.year), pick(month, old.month),   pick(day, old.day),
                          pick(hour, old.hour), pick(minute, old.minute), pick(second, old.second),
                          pick(msec, old.msec)};
    if (!ValidParts(p)) {
        // Kept parts of an empty date appear as "?" in the message, since the user never entered
        // 1899; hour 25 on it reads "?.?.? 25:0:0,0" with German separators.
        const bool empty = txt::ToDateTimeValue(date) == 0.0;
        auto shown = [&](int value, int oldValue) {
            if (value != kKeepPart)
                return QString::number(value);
            return empty ? QString("?") : QString::number(oldValue);
        };
        const txt::FormatSettings& fs = txt::UserSettings();
        const QString text =
            shown(wanted.year, old.year) + fs.dateSeparator + shown(wanted.month, old.month) +
            fs.dateSeparator + shown(wanted.day, old.day) + " " + shown(wanted.hour, old.hour) +
            fs.timeSeparator + shown(wanted.minute, old.minute) + fs.timeSeparator +
            shown(wanted.second, old.second) + fs.decimalSeparator + shown(wanted.msec, old.msec);
        RaiseError(QString("''%1'' ist kein gültiges Datum und Zeit").arg(text));
    }
    return WithDateTime(date, QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

// True only for a full year, January to December, that has ended: 2023 counts from 1 January 2024
// on.
bool IsYearOver(int year, int fromMonth, int toMonth) {
    return fromMonth == 1 && toMonth == 12 && sys::Today() >= QDate(year + 1, 1, 1);
}

// Right-aligned to two characters with a blank, not a zero: March is " 3".
QString MakeBmo(int month) {
    return QStringLiteral("%1").arg(month, 2);
}

std::optional<QDate> TryParseTypedDate(const QString& text) {
    const QString t = text.trimmed();
    QStringList parts;
    // A dot decides for the separated form; without one the length must be 6 or 8, so "010224"
    // splits into 01, 02 and 24.
    if (t.contains(u'.'))
        parts = t.split(u'.');
    else if (t.size() == 6 || t.size() == 8)
        parts = {t.left(2), t.mid(2, 2), t.mid(4)}; // ddmmyy or ddmmyyyy
    if (parts.size() != 3)
        return std::nullopt;
    const int day = DigitsValue(parts[0], 1, 2);
    const int month = DigitsValue(parts[1], 1, 2);
    const qsizetype yearDigits = parts[2].size();
    // Three-digit years are refused, and so is the empty third part of "1.2.".
    const int year = yearDigits == 2 || yearDigits == 4 ? DigitsValue(parts[2], 2, 4) : -1;
    if (day < 0 || month < 0 || year < 0)
        return std::nullopt;
    // QDate itself rejects days that don't exist, such as 31.02.
    const QDate date(yearDigits == 2 ? FullYear(year) : year, month, day);
    if (!date.isValid() || date.year() < 1)
        return std::nullopt;
    return date;
}

QDate ParseTypedDate(const QString& text) {
    const auto date = TryParseTypedDate(text);
    if (!date)
        RaiseError(QStringLiteral("'%1' ist kein gültiges Datum").arg(text.trimmed()));
    return *date;
}
