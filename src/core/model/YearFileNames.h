#pragma once

#include <QString>

// Which files are year tables, their year and their key: what the SQL helpers need of the year tables
// without the tables' layouts and default rows.

// The file name without its folder, for '/' and '\\' alike.
QString BareName(const QString& name);

bool IsClientYearFile(const QString& name);
bool IsAssetYearFile(const QString& name);
// 1900 + yy for 'X', 2000 + yy for 'Y' of a name matching either mask; 0 otherwise.
int YearOfYearFile(const QString& name);
// Strict test of a client-year table name (letters O, P, R, U); year 0 on rejection.
bool TryYearOfClientYearFile(const QString& name, int& year);

// Index tag of a year table by its bare file name ("KNR", "GNR", "BBA", "CHRON", ...); empty for others.
QString GetKeyField(const QString& fileName);

// Tells the SQL engine the key column of each year table, so lookups by key read only their rows, and
// hands the storage's notices of rebuilt index files to the message service. Idempotent; every connection
// made by the core helpers calls it.
void InstallIndexTags();
