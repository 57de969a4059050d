#include "reports/AswOptions.h"

#include "core/frames/FrameYEAR.h"
#include "core/model/DateUtils.h"
#include "platform/base/Money.h"
#include "platform/system/Clock.h"
#include "platform/system/Format.h"

namespace {

QString Long(const QDateTime& d, const char* pattern) {
    return txt::FormatDateTime(QString::fromLatin1(pattern), d);
}

} // namespace

QString TAswOptions::YearCurrency() const {
    return CurrencyOfYear(selYear);
}

QString TAswOptions::BuchTable() const {
    return YearTableName(QChar('A'), fnr, selYear, QChar('U'));
}

int TAswOptions::GetMinMonth() const {
    switch (period) {
    case TPeriodKind::MinMax:
    case TPeriodKind::SinMon:
    case TPeriodKind::SinQua:
        return minMonth;
    default:
        return 1;
    }
}

int TAswOptions::GetMaxMonth() const {
    switch (period) {
    case TPeriodKind::MinMax:
    case TPeriodKind::SinMon:
    case TPeriodKind::SinQua:
        return maxMonth;
    default:
        return 12;
    }
}

QString TAswOptions::GetMinMonthStr() const {
    return QStringLiteral("%1").arg(GetMinMonth(), 2);
}

QString TAswOptions::GetMaxMonthStr() const {
    return QStringLiteral("%1").arg(GetMaxMonth(), 2);
}

QDateTime TAswOptions::GetDateFrom() const {
    if (period == TPeriodKind::Datum && dateFrom.isValid())
        return QDateTime(dateFrom, QTime(0, 0));
    return MonthStart(selYear, GetMinMonth());
}

QDateTime TAswOptions::GetDateTo() const {
    if (period == TPeriodKind::Datum && dateTo.isValid())
        return DayEndOf(QDateTime(dateTo, QTime(0, 0))); // the whole "to" day belongs to the period
    const QDateTime end = GetMonthEnd();
    const QDateTime today(sys::Today(), QTime(0, 0));
    return today >= end ? end : today;
}

QDateTime TAswOptions::GetMonthEnd() const {
    return MonthEnd(selYear, GetMaxMonth());
}

QDate TAswOptions::PeriodFirstDay() const {
    return GetDateFrom().date();
}

QDate TAswOptions::PeriodLastDay() const {
    if (period == TPeriodKind::Datum && dateTo.isValid())
        return dateTo;
    return GetMonthEnd().date();
}

bool TAswOptions::IsFullYear() const {
    return GetDateTo() == YearEnd(selYear) && GetDateFrom() == YearStart(selYear);
}

QString TAswOptions::GetPeriodText() const {
    return Long(GetDateFrom(), "d. mmmm yyyy") + QStringLiteral(" bis ") + Long(GetDateTo(), "d. mmmm yyyy");
}

QString TAswOptions::GetPeriodTextShort() const {
    const QDateTime today(sys::Today(), QTime(0, 0));
    if (period != TPeriodKind::Datum && GetMinMonth() == GetMaxMonth() && today >= GetMonthEnd())
        return Long(GetDateFrom(), "mmmm yyyy");
    return Long(GetDateFrom(), "d. mmmm") + QStringLiteral(" bis ") + Long(GetDateTo(), "d. mmmm yyyy");
}

QString TAswOptions::GetQuarterText() const {
    if (period != TPeriodKind::SinQua)
        return {};
    return Long(MonthStart(selYear, GetMinMonth()), "mmmm") + QStringLiteral(" bis ") +
           Long(GetMonthEnd(), "mmmm yyyy");
}

int TAswOptions::GetMinKnr() const {
    return kontoChoice == 0 ? minKnr : kontoChoice == 1 ? sinKnr : 1;
}

int TAswOptions::GetMaxKnr() const {
    return kontoChoice == 0 ? maxKnr : kontoChoice == 1 ? sinKnr : 9999;
}
