#pragma once

#include "bookkeeping/ledger/BelegRec.h"
#include "platform/db/DbfFile.h"

#include <QString>
#include <functional>

// A year whose sums a writer is changing carries a mark that every workstation sees: a small file beside
// its bookings table ("A001Y24U.DBF" -> "A001Y24U.SUM"). A writer sets it under the writers' lock before
// it writes its first row and removes it once the sums of the accounts and booking types are written.
// A writer killed in between leaves it behind; the next writer, or the next opening of the year, then
// recomputes every sum and balance of the year before anything else. The counted rows stay as they are,
// so other programs reading them are not disturbed; only a row the killed writer left beyond the count
// goes, as the program never counted it.

// What a writer killed under the mark may have left half written: the sums and the running balances BSA
// of the booking types that keep one (any writer of rows; the default), or the sums alone (a writer that
// never touches BSA, so that the repair leaves every BSA as the writer found it).
enum class TSumsMarkScope { SumsAndBalances, SumsOnly };

// The mark's path for a year's bookings table.
QString SumsMarkPath(const QString& buchFile);
bool SumsMarked(const QString& buchFile);
// Sets and removes the mark; the caller holds the writers' lock of the bookings table. A mark of the sums
// alone never narrows one that is there already, and appears with its bytes or not at all.
void MarkSumsOpen(const QString& buchFile, TSumsMarkScope scope = TSumsMarkScope::SumsAndBalances);
void MarkSumsWritten(const QString& buchFile);

// With the writers' lock of `buch` (the year's open bookings table) held by the caller: when the year is
// marked, removes what lies beyond the table's counted rows, rebuilds its index, then recomputes every
// account's sums, every booking type's balance and count and, unless the mark holds the sums alone, the
// running balance BSA of every booking type that keeps one (as the booking form's view of the type
// computes it), then removes the mark. Answers whether it did.
bool RepairMarkedSums(const TYearFiles& files, db::DbfFile& buch);

// The same on opening the year: takes the writers' lock itself (waiting up to `waitMs` for another
// workstation's posting); nothing happens when the year is not marked.
bool RepairMarkedYear(const TYearFiles& files, int waitMs = db::kWritersWaitMs);

// One writer of booking rows and their sums, for its scope: takes the writers' lock of `buch` (refused as
// busy after `waitMs`) and first repairs a year that a killed writer left marked. The writer calls Rows()
// before its first row write, Sums() between its last row write and its first sum write, and Done() after
// its last sum write. A writer that leaves by an exception before Done() leaves the mark for the next
// opening to repair.
class TSumsWriter {
public:
    TSumsWriter(const TYearFiles& files, db::DbfFile& buch, int waitMs = db::kWritersWaitMs);
    TSumsWriter(const TSumsWriter&) = delete;
    TSumsWriter& operator=(const TSumsWriter&) = delete;

    void Rows();
    void Sums();
    void Done();

private:
    QString buchFile_;
    db::WritersLock lock_;
};

// For tests: called by every writer at Sums(), the moment a killed writer leaves rows without their sums;
// what it throws stops the writer there. An empty function removes it.
void SetSumsWriterInterruption(std::function<void()> interruption);
