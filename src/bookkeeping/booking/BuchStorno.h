#pragma once

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/BuchRec.h"
#include "bookkeeping/ledger/BuchScan.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>
#include <vector>

// Reversal of posted bookings and the running balances of a booking type. A reversed row keeps its place
// with BM1 98, BZZ "!" and " *STO" after its text; a counter row (BM1 99, the next running number) carries
// its amounts negated, so the two cancel each other in every sum.

// The text of a reversed row: the text left-aligned in 25 places followed by " *STO", cut to 30.
QString ReversedText(const QString& bte);

// The counter row of a row marked as reversed: the seven amounts negated, BM1 99, running number recNo.
TBuchRec CounterRow(const TBuchRec& reversed, qint32 recNo);

// Reverses every active row of the group `group` (a split booking as a whole); answers the rows reversed.
// All or nothing: the counter rows are written first and the rows marked afterwards; when anything fails
// what was written is taken back and "Stornobuchungen nicht ordnungsgemäß durchgeführt" is raised with the
// cause. A group without active rows is refused with "Buchung bereits storniert".
int ReverseBookingGroup(const TYearFiles& files, qint32 group);
// Reverses the one active row with the running number recNo, all or nothing as above; a row that is no
// longer there or already reversed is refused.
void ReverseSingleBooking(const TYearFiles& files, qint32 recNo);
// The journal's reversal: a split row (account 9991 or BM1 other than 0) with its whole group, any other
// row alone. Recomputes the sums of every account touched and of the booking type.
void ReverseBooking(const TYearFiles& files, const TBuchRec& row);
// The question before a reversal.
QString ReverseQuestion(const TBuchRec& row);

// The running balances of rows in the order given: start + BBR_H1 - BBR_H2 cumulated.
std::vector<Money> RunningBalances(const std::vector<TBuchRec>& rows, Money start);
// Writes the running balances of BelegRunningBalanceChanges (BuchScan.h) into the year's bookings file, all
// or none, as a writer of its rows (SumsMark.h).
void RecalcBelegRunningBalance(const TYearFiles& files, const QString& code, bool clearFirst, Money start,
                               const TBelegBalanceScope& scope = {});
// Deletes the taken-over booking (still an active ordinary row, found by its running number) and
// recomputes its booking type's balance and its account's sums. False when the row is no longer there.
bool DeleteCustomerBooking(const TYearFiles& files, const TBuchRec& rec);
