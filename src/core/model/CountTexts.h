#pragma once

#include <QString>

// Counted phrases of the status lines and questions, in one form each for none, one and many.

// "Keine Mandanten", "1 Mandant", "1.234 Mandanten"; a non-empty suffix follows after one blank.
QString CountMandText(qint64 count, const QString& suffix = {});
// "Kein Datensatz", "1 Datensatz", "%.0n Datensätze".
QString CountRecordsText(qint64 count, const QString& suffix = {});
// The file searches' phrase: "Keine Datensätze" for none, else as CountRecordsText.
QString RecordCountText(qint64 count, const QString& suffix = {});
// "Keine Buchung", "1 Buchung", "%.0n Buchungen".
QString CountBuchText(qint64 count, const QString& suffix = {});
