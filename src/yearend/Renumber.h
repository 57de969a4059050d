#pragma once

#include "bookkeeping/ledger/BelegRec.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

// New document numbers (BBN, four digits) for the bookings of one booking type in a range of months of a
// year: counted on from a start number row by row, per day or per month.

enum class TNumbering { Continuous = 0, Daily = 1, Monthly = 2 };

constexpr int kHighestBelegNr = 9999;

// A booking as the numbering sees it.
struct TNumberRow {
    QDate date;  // BDA
    int bm1 = 0; // the booking marker
};

// The numbers of the rows, in the order given (date, then old number):
// - continuous: each normal row and split head (BM1 10 or less) takes the next number, every other row
//   (split parts, reversed rows, counter rows) the number of the row before it, start - 1 for a first one;
// - daily: the rows of one day share a number, the next day the next one; a counter row never starts a day;
// - monthly: the rows of one month share a number.
// No number goes beyond 9999.
std::vector<int> NewBelegNumbers(const std::vector<TNumberRow>& rows, TNumbering mode, int start);

struct TRenumberJob {
    QString bba;       // the booking type
    int year = 0;      // of the dates
    int fromMonth = 1; // first month of the range
    int toMonth = 12;  // last month of the range
    TNumbering mode = TNumbering::Continuous;
    int start = 1; // the first number
};

// Renumbers the bookings of the job's type dated in its months, walked by their sort key CHRON (date and
// old number; rows of one key in file order). Each row gets its new number and the sort key made from it;
// a booking type that keeps a balance gets the running balance of its rows in the new order. All rows or
// none, also when killed: the bookings table is built anew and replaced whole (platform/db/TableReplace.h),
// so it must not be open elsewhere. A failure names its cause and whether the numbers changed: only one
// after the new table is in its place (the folder not synced) leaves them changed. Without a row in the
// range: "Keine Daten vorhanden", nothing changed. `progress` hears the rows done and all rows. Answers the
// rows numbered.
int RenumberBookings(const TYearFiles& files, const TRenumberJob& job,
                     const std::function<void(int done, int total)>& progress = {});
