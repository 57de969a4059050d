#pragma once

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/BuchRec.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

// Carrying the bookings of one booking type from one installation to another: the export copies the active
// rows not yet exported into the export file (a table in the bookings layout) and marks them "E" in BMZ;
// the import appends the rows of such a file to the same client's year.

// The mark of an exported row in BMZ.
inline const QString kExportMark = QStringLiteral("E");

// "(bm1 < 98) AND (bmz = 'E') AND (bba = '…')" for the exported rows, with bmz = '' for the others.
QString ExportCondition(const QString& bba, bool exported);

struct TExportCounts {
    int exported = 0;
    int notExported = 0;
};
TExportCounts CountExportRows(const QString& buchFile, const QString& bba);

// One row of the export list: the active rows of a booking type in the table's natural order.
struct TExportRow {
    uint32_t recno = 0;
    TBuchRec rec;
};
std::vector<TExportRow> ListExportRows(const QString& buchFile, const QString& bba);

// Writes the active, not yet exported rows of the booking type into a new export file (an existing one is
// replaced only once the new one is complete) and marks exactly those rows as exported: rows posted
// meanwhile by another workstation wait for the next export. All or nothing: when the marks cannot all
// be written, those written are taken back and the new file is removed. Answers the rows exported.
int ExportBookings(const QString& buchFile, const QString& bba, const QString& exportFile);

// Unmarks the list's row `index` (Space in the list): an ordinary row alone; a split head with the rows of
// its group that follow it in the list. Other rows, and rows not marked, stay. Answers the list indexes
// whose mark was removed (the list's rows are updated too).
std::vector<size_t> UnmarkExportRow(const QString& buchFile, std::vector<TExportRow>& rows, size_t index);

// Removes the export mark of every row of the year (every booking type); answers the rows changed.
int ClearAllExportMarks(const QString& buchFile);

// What the import form shows of an export file. Reading refuses, with a message and before anything is
// written, a file that is not a bookings export of this layout, holds rows of another year or is damaged.
struct TExportFileInfo {
    int rows = 0;
    QString bba;        // the booking type of the first row
    QDateTime modified; // the file's date
};
TExportFileInfo ReadExportFile(const QString& exportFile, const QString& buchFile, int year);

// True when `fileName` is the year's export file name (compared without regard to case).
bool IsExportFileName(const QString& fileName, const QString& expected);

// Appends every row of the export file to the year's bookings: each row's booking type must exist in the
// year (else "Belegkreis '%s' nicht vorhanden" and nothing is written), the rows get new running numbers
// and their split groups new group numbers, and every account and booking type touched is recomputed.
// All or nothing. On success the export file is emptied. Answers the rows imported.
int ImportBookings(const TYearFiles& files, const QString& exportFile);
