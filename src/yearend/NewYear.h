#pragma once

#include "yearend/TableStructure.h"

#include <QString>
#include <functional>
#include <vector>

// The year rollover: the year after the chosen one starts with the chosen year's account groups, accounts
// and booking types, every sum reset, the balances carried of the booking types that carry theirs, in
// euro from 2002 on (or earlier when asked).

// What the rollover is given of the current choice.
struct TNewYearJob {
    QString clientFolder;   // of the client
    QString fnr;            // client number
    int year = 0;           // the chosen year; the new one is the next
    QString currency;       // of the chosen year: "ATS" or "EUR"
    bool euro = false;      // the new year in euro even before 2002
    bool overwrite = false; // bookings already kept in the new year go
    QString mandCurrency;   // CURR of the client row as loaded
    // Writes a SET text into the current client's row of the client master table.
    std::function<void(const QString& setText)> updateMand;
};

// The currency of the new year: "EUR" when asked or after 2001, else the chosen year's.
QString NewYearCurrency(const TNewYearJob& job);

// The rules of the new year's rows, on rows in the current layout.
// Account groups: sums and counter 0, kind "1"/"2" becomes "E"/"A", groups 0 to 9 are system rows.
void RollGroups(std::vector<TTableRow>& groups);
// Accounts: sums and counter 0, the system accounts' kinds, each account counted into its group (an
// account of a group that does not exist goes to group 0, 1 or 2 by its kind letter).
void RollAccounts(std::vector<TTableRow>& accounts, std::vector<TTableRow>& groups);
// Booking types: counter 0; a balance is carried only by a money account that carries it (ASALDO and
// AART), in euro when the year changes from schilling; the carried balance is the opening balance.
void RollTypes(std::vector<TTableRow>& types, const QString& from, const QString& to);

// Runs the rollover. Every table of the new year is held before anything changes; the chosen year's sums
// are repaired first when a writer left them open. Bookings kept in the new year get their sums and
// balances recomputed. Any failure stops it, names the table and leaves the new year as it was; the client
// row's currency changes last.
void RunNewYear(const TNewYearJob& job);
