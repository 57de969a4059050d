/*
 * Turns field values, amounts and system variables into the text a report shows. The QVariant
 * overload chooses the formatter by the type held and hands Money to the overload for amounts,
 * which works without a double. An empty display format selects a default for the type.
 */
#include "platform/report/ReportFormat.h"

#include "platform/system/Format.h"

namespace rpt {

QString FormatValue(const QVariant& value, const QString& displayFormat) {
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        if (displayFormat.isEmpty())
            return txt::FloatToStr(value.toDouble());
        return txt::FormatFloat(displayFormat, value.toDouble());
    // The date is formatted as midnight, so a pattern with a time part shows zero hours and
    // minutes.
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        if (!date.isValid())
            return {};
        return txt::FormatDateTime(displayFormat.isEmpty() ? txt::UserSettings().shortDateFormat
                                                           : displayFormat,
                                   QDateTime(date, QTime(0, 0)));
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return {};
        if (displayFormat.isEmpty())
            return txt::FormatDateTime(QStringLiteral("c"), dt);
        return txt::FormatDateTime(displayFormat, dt);
    }
    default:
        // Money is not a built-in Qt type; its id is assigned at run time and cannot be a case
        // label. Amounts from QueryDataSource arrive here.
        if (value.typeId() == qMetaTypeId<Money>())
            return FormatValue(value.value<Money>(), displayFormat);
        // Text and other remaining types ignore the display format.
        return value.toString();
    }
}

QString FormatValue(Money value, const QString& displayFormat) {
    if (displayFormat.isEmpty())
        return txt::CurrToStr(value);
    return txt::FormatCurr(displayFormat, value);
}

// The display format affects only the date and time kinds. The kinds with a total need the final
// page count, so the pages must be counted before their text is made.
QString SystemVarText(SystemVarKind kind, int pageNo, int pageCount, const QDateTime& printTime,
                      const QString& displayFormat) {
    switch (kind) {
    case SystemVarKind::PageNo:
        return QString::number(pageNo);
    case SystemVarKind::PageNoDesc:
        return QStringLiteral("Seite %1").arg(pageNo);
    case SystemVarKind::PageSet:
        return QStringLiteral("%1/%2").arg(pageNo).arg(pageCount);
    case SystemVarKind::PageSetDesc:
        return QStringLiteral("Seite %1 von %2").arg(pageNo).arg(pageCount);
    case SystemVarKind::PageCount:
        return QString::number(pageCount);
    case SystemVarKind::PrintDate:
        return txt::FormatDateTime(
            displayFormat.isEmpty() ? txt::UserSettings().shortDateFormat : displayFormat, printTime);
    case SystemVarKind::PrintTime:
        return txt::FormatDateTime(displayFormat.isEmpty() ? QStringLiteral("hh:nn") : displayFormat,
                                   printTime);
    case SystemVarKind::PrintDateTime:
        return txt::FormatDateTime(displayFormat.isEmpty() ? kPrintDateTimeFormat : displayFormat, printTime);
    }
    // Reached only by a value outside the enumeration, since each kind returns above.
    return {};
}

} // namespace rpt
