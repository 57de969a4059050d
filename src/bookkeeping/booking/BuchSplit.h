#pragma once

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/booking/BuchEntry.h"
#include "platform/base/Money.h"

#include <QString>

// The open state of split bookings. Every operation here works on the rows of one group (REC): a split
// that another workstation is entering in the same year is never touched.

// The amount of the split group still open: the head's BBR_SPL − BST, moved by each part's BBR as its
// account kind lies on the head's side or the other; cent-rounded; 0 when the group has no open row.
// headWithoutTax becomes whether the head carries no tax.
Money GetSplitRemainder(const QString& buchFile, qint32 group, bool& headWithoutTax);
// The head of the group: isExpense its direction is "A", withoutTax its BST is 0; both false without head.
void ReadSplitHead(const QString& buchFile, qint32 group, bool& isExpense, bool& withoutTax);
// Refuses a part (BM1 11) of a group whose head carries the document's tax (an expense head) on an income
// account (kinds 0, 1, 6): "Falsche Kontoart ...".
void CheckSplitPartSide(const QString& buchFile, const TBuchRec& part);
// The split complete: clears the mark "#" of the group's rows; answers how many.
int ClearOpenSplitMarks(const QString& buchFile, qint32 group);
// After a correction of the head: its booking type, document number, VAT month and date (and so CHRON)
// onto every row of the group; recomputes the balances of the booking types involved.
void CopySplitHeadToParts(const TYearFiles& files, qint32 group);
// Cancels the unfinished split of the group: deletes its rows still marked "#" and recomputes the sums of
// their accounts and booking type. Answers the rows deleted. A group whose parts add up to its head is
// complete and is never deleted: it only loses its marks.
int CancelSplit(const TYearFiles& files, qint32 group);
// The rows of the year marked "#" (an unfinished split, here or at another workstation).
int CountOpenSplitRows(const QString& buchFile);

// After a head or a part of the group is posted: the entry's split state (remainder, kind of head, split
// mode on while something is open); a group that is complete loses its open marks.
void UpdateSplitState(const QString& buchFile, qint32 group, TBuchEntry& entry);
// Leaves split mode (after the split was cancelled).
void EndSplitState(TBuchEntry& entry);
// The split panel's text while an amount is open: the caption by the head's direction and the remainder.
QString SplitPanelText(const TBuchEntry& entry);
