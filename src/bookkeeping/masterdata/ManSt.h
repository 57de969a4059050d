#pragma once

#include <QString>

namespace db {
class Table;
}

// The rules of the client master editor that need no screen: the client number, the defaults and checks
// of a row before it is posted, and the copy of a chart of accounts for a new client.

// The message for a client number other than "001".."999".
extern const char* const kInvalidFNrMessage;
// Raises kInvalidFNrMessage (InvalidInput) unless the number is three digits from "001" to "999": the
// number becomes the client's folder, so nothing else may reach the file system.
void RequireValidFNr(const QString& fnr);

// The lowest number from "001" to "999" that no row of the client master table holds; "001" for an empty
// or missing table, "999" when all are taken.
QString NextFreeFNr(const QString& masterFile);

// The defaults and checks of a client row in edit or insert state before it is posted: a UID number of
// fewer than 11 characters becomes empty, an empty currency "EUR"; a surplus statement ("U") has no
// beverage tax and no percentages; empty fiscal start month, VAT system, kind of statement and VAT period
// become "12", "N", "E" and "0".
void ApplyManStPostRules(db::Table& table);

// The newest year from this year down to 1980 for which the client in `folder` has all four year tables
// (R, P, O, U); 1979 when there is none.
int FindLatestCompleteYear(const QString& folder, const QString& fnr);

// Copies the chart of accounts (O) and the account groups (P) of the source client's latest complete year
// over the new client's tables of `targetYear` in the data folder; the accounts' totals and row counts
// become 0 and both indexes are rebuilt. A copy that cannot be made raises with the file's name and leaves
// the new client's table as it was.
void CopyChartFromClient(const QString& dataFolder, const QString& sourceFnr, const QString& targetFnr,
                         int targetYear);
