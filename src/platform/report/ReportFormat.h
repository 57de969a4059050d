#pragma once

#include "platform/base/Money.h"
#include "platform/report/ReportElement.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// The display formats of report texts, on the program's one formatter (txt::FormatFloat and
// txt::FormatDateTime in the user's settings: German separators, Austrian month names).
namespace rpt {

// The print date and time of the designs' footers.
inline const QString kPrintDateTimeFormat = QStringLiteral("D. MMMM YYYY - hh:mm");

// Numbers by a FormatFloat pattern (or their shortest text without one); dates and date-times by a
// FormatDateTime pattern (or the short date, with the time when there is one); text as it is, NULL empty.
// A QVariant holding Money is formatted as the amount below.
QString FormatValue(const QVariant& value, const QString& displayFormat = {});
// An amount by a FormatFloat pattern (or its shortest text without one), from its exact value: 2.675 with
// "0.00" is "2,68", where the double nearest 2.675 gives "2,67".
QString FormatValue(Money value, const QString& displayFormat = {});

// The text of a system variable on page `pageNo` of `pageCount`.
QString SystemVarText(SystemVarKind kind, int pageNo, int pageCount, const QDateTime& printTime,
                      const QString& displayFormat = {});

} // namespace rpt
