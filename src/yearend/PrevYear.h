#pragma once

#include <QString>

// The year before a client's oldest year, made from copies of the oldest year's account groups, accounts
// and booking types, repaired for their year (sums and counters reset, system rows restored, the currency
// of the year), and an empty bookings table.

struct TPrevYearJob {
    QString clientFolder; // of the client
    QString fnr;          // client number
    int oldest = 0;       // the oldest year; the new one is the year before
    QString caption;      // of the question
};

// Creates the year before the oldest. Every table of that year is held before anything changes; bookings
// a table of that year holds already go only when the user says so (No is the default: nothing changes,
// the answer is false). The bookings table comes last, so the year is listed only complete; any failure
// names the table and leaves the year as it was.
bool CreatePrevYear(const TPrevYearJob& job);
