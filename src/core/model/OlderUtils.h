#pragma once

#include "core/model/ClientYearTables.h"
#include "core/model/FileUtils.h"

#include <QChar>
#include <QDateTime>
#include <QString>

// The operations the file searches, the backup and the restore were written against. Their folders are
// PathRec's (ProgDir, ProgDrive) and their table prefix is SysRec's; where an operation behaves like one of
// the newer helpers it is that helper, and only the differences are written out here.

// The upper-cased executable file name without its extension, whole ("AZUWNEU" of "AZUWNEU.EXE").
QString GetExeBaseName();
// "Software\zarnWERK\" + GetExeBaseName() + "\": the key of the file searches' remembered finds. Equals
// GetRegKey() for an executable whose base name has four characters.
QString GetProgRegKey();

// The calendar year of today; raises "Ungültige System-Jahr '%d'" for 1980 or earlier.
int GetCalendarYear();
// True for 1980 <= year <= GetCalendarYear(); raises "Ungültige Jahr '%d'" for any other year (it never
// answers false). Unlike CheckYear the year after the current one is refused.
bool IsValidYear(int year);
// The bare name of a client-year table, always with the prefix 'A'; raises "Ungültige Mandantennummer"
// for a number other than three digits "001".."999" (checked first) and "Ungültige Jahr '%d'" as IsValidYear
// does.
QString BuildYearFileName(const QString& fnr, int year, QChar letter);

// The client number in a display text: the decimal digits among its first six characters, in order
// ("001" of "[001] Alpha GmbH"). Raises "Ungültige Mandantennummer" unless the result is exactly three
// digits from "001" to "999".
QString GetMandNrOf(const QString& text);

// The path trimmed of blanks, with a trailing '/'; an empty path stays empty.
QString TrimSlash(const QString& path);

// The modification time of the file; 1 January 2000 00:00 when nothing matches.
inline QDateTime GetFileDate(const QString& file) {
    return GetFileDateTime(file);
}

inline bool MatchesClientYearMask(const QString& file) {
    return IsClientYearFile(file);
}
inline bool MatchesAssetYearMask(const QString& file) {
    return IsAssetYearFile(file);
}
// 1900 + yy for 'X', 2000 + yy for 'Y' of a name matching either mask; 0 for any other name.
inline int GetYearOfYearFile(const QString& file) {
    return YearOfYearFile(file);
}

// DeleteIndexFiles (ClientYearTables.h) deletes a table's index files.
// Detaches a client-year or asset-year table from its index: deletes its index files and clears the
// header's index flag (byte 28), so the table opens without them. Byte 29 is cleared as well where zero
// names the same code page (OEM); a table marked with another code page keeps its mark. Other files, and
// files too short for a table header, stay as they are. A table that cannot be opened, read or written
// raises (db::PatchTableHeader) after its index files are gone.
void DetachIndexFile(const QString& file);
