#pragma once

#include "yearend/TableStructure.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace db {
class Table;
}

// The repairs of a client year's tables, run by the reorganisation and by the creation of the previous
// year, the account groups always before the accounts. Each brings its table into the current layout (an
// old file of another layout stays as ".OLD"), rewrites every row by the current rules and restores the
// system rows, in one replacement of the table: all rows or none, its index built with it. A refusal
// raises naming the table, which stays as it was.
//
// Accounts and booking types lose their sums, which the reorganisation computes anew from the bookings:
// from the repair until they are written again the year carries the sums mark (bookkeeping/SumsMark.h),
// set under the writers' lock of the year's bookings before the table is replaced.

// Account groups: rows without number go; of the rows of one number the first stays; the numbers 3 to 9
// go; the system groups 0, 1 and 2 come back where missing. Then every number is written right-aligned in
// three characters, sums and counter are 0, a kind "1" or "2" becomes "E" or "A", and the groups below 10
// are system rows.
// With `spareOldCopy` an existing ".OLD" of the table stays (here and in the two below), see
// RewriteTableRows.
void RepairAccountGroupsFile(const QString& file, bool spareOldCopy = false);

// Booking types: rows without code go. Every balance starts again from the opening balance, empty flags are
// False and empty amounts 0, the currency is the year's ("ATS" before 2002, "EUR" from then), the counter
// 0. The system booking type "AA" comes back when missing, with the currency of the last row (empty in an
// empty table).
void RepairBookingTypesFile(const QString& file, bool spareOldCopy = false);

// Accounts, with the account groups of the same year: rows without number go; the system accounts 9991,
// 9997, 9998 and 9999 that are missing come back (no other account is ever deleted). Every row then gets
// its number right-aligned in four characters, its group in three (group 1 or 2 by its kind when it has
// none), its kind letter from its kind digit, zero sums, and its VAT code, tax kind and form code by the
// rules of its kind; an account whose group does not exist goes to group 0, 1 or 2 by its kind letter.
// A kind digit other than 0 to 7 refuses the repair before anything is written ("Ungültige Kurz-Kontoart",
// naming the account). The counter of each group becomes the number of its accounts.
void RepairAccountsFile(const QString& accountsFile, const QString& groupsFile, bool spareOldCopy = false);

// The rules of the three repairs on rows in memory, read in the current layout by `copy` (TRowCopy), for a
// caller that reads and writes the table itself; `folder` is the year's folder. The accounts' rules take
// the groups by number as stored (the record of each number's first row) and count the accounts of each
// group record in `counts`.
void RepairAccountGroupRows(std::vector<TTableRow>& rows, const TRowCopy& copy, const QString& folder);
void RepairBookingTypeRows(std::vector<TTableRow>& rows, const TRowCopy& copy, const QString& folder,
                           int year);
void RepairAccountRows(std::vector<TTableRow>& rows, const TRowCopy& copy, const QString& folder,
                       const QHash<QString, uint32_t>& groups, QHash<uint32_t, int>& counts);

// The same rules judged on the stored records of a table in the current layout (`records`: `count` live
// records in file order, none deleted), without reading them into rows: true when the repair would write
// every record exactly as it is stored, apart from the values the reorganisation adds anew from the
// bookings (groups: SREC; booking types: ABR and SREC; accounts: the six sums, SREC and KTE). False also
// where the bytes alone cannot tell (a row the repair drops or adds, a value not in the form the table
// writes it, a kind the repair refuses): the caller then repairs rows. The groups' check gives each group
// number as stored with its record (0-based); the accounts' check counts the accounts of each group record
// into `counts` (one entry per group record).
bool GroupRecordsKept(const db::DbfFile& file, const char* records, int count, const QString& folder,
                      QHash<QByteArray, int>& numbers);
bool BookingTypeRecordsKept(const db::DbfFile& file, const char* records, int count, int year);
bool AccountRecordsKept(const db::DbfFile& file, const char* records, int count, const QString& folder,
                        const QHash<QByteArray, int>& groups, std::vector<int>& counts);

// The same on table components. Groups and booking types get their open state back; the accounts
// component stays closed, the groups component is closed and its index choice cleared.
void RepairAccountGroups(db::Table& groups);
void RepairBookingTypes(db::Table& types);
void RepairAccounts(db::Table& accounts, db::Table& groups);
