#pragma once

#include "bookkeeping/BelegRec.h"

#include <QString>

// A year whose sums a writer is changing carries a mark that every workstation sees: a small file beside
// its bookings table ("A001Y24U.DBF" -> "A001Y24U.SUM"). A posting or correction sets it under the writers'
// lock before it writes the row and removes it once the account's and booking type's sums are written.
// A writer killed in between leaves it behind; the next writer, or the next opening of the year, then
// recomputes every sum and balance of the year before anything else. The tables themselves stay as they
// are, so other programs reading them are not disturbed.

// The mark's path for a year's bookings table.
QString SumsMarkPath(const QString& buchFile);
bool SumsMarked(const QString& buchFile);
// Sets and removes the mark; the caller holds the writers' lock of the bookings table.
void MarkSumsOpen(const QString& buchFile);
void MarkSumsWritten(const QString& buchFile);

// With the writers' lock held by the caller: when the year is marked, recomputes every account's sums and
// every booking type's balance from the bookings and removes the mark. Answers whether it did.
bool RepairMarkedSums(const TYearFiles& files);

// The same on opening the year: takes the writers' lock itself (waiting up to `waitMs` for another
// workstation's posting); nothing happens when the year is not marked.
bool RepairMarkedYear(const TYearFiles& files, int waitMs = 10000);
