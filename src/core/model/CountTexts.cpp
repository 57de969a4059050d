/*
 * Builds counted German phrases: each public function hands its own three wordings to CountText,
 * which picks one by the count and appends the suffix.
 */
#include "core/model/CountTexts.h"

#include "platform/system/Format.h"

namespace {

// One form for none, one and many; the many form has the count with thousands separators.
QString CountText(qint64 count, const char* none, const char* one, const char* many, const QString& suffix) {
    // Zero and one use fixed texts without a placeholder; any other count, a negative one too,
    // goes through the many form. It is passed as a double because the 'n' format takes a
    // floating-point value.
    QString text;
    if (count == 0)
        text = QString::fromUtf8(none);
    else if (count == 1)
        text = QString::fromUtf8(one);
    else
        text = txt::Format(QString::fromUtf8(many), {static_cast<double>(count)});
    return suffix.isEmpty() ? text : text + " " + suffix;
}

} // namespace

QString CountMandText(qint64 count, const QString& suffix) {
    return CountText(count, "Keine Mandanten", "1 Mandant", "%.0n Mandanten", suffix);
}

QString CountRecordsText(qint64 count, const QString& suffix) {
    return CountText(count, "Kein Datensatz", "1 Datensatz", "%.0n Datensätze", suffix);
}

QString RecordCountText(qint64 count, const QString& suffix) {
    return CountText(count, "Keine Datensätze", "1 Datensatz", "%.0n Datensätze", suffix);
}

QString CountBuchText(qint64 count, const QString& suffix) {
    return CountText(count, "Keine Buchung", "1 Buchung", "%.0n Buchungen", suffix);
}
