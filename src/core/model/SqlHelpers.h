#pragma once

#include "platform/base/Money.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// Short database operations: each opens a connection of its own on the folder of the table file it is
// given, runs one statement built from a fixed template and lets everything go again.

// A connection on the folder of `path` (a file path gives its folder; a folder path ends in a separator).
std::unique_ptr<db::Connection> CreateAdsConnection(const QString& path);
std::unique_ptr<db::Query> CreateAdsQuery(db::Connection& connection);

// "WHERE " in front of a bare condition; a condition that already begins with the keyword WHERE is kept.
QString MakeWhere(const QString& cond);

// The value as a single-quoted SQL literal with every quote doubled.
QString SqlQuote(const QString& value);

int SqlCountFile(const QString& file, const QString& cond);
int SqlCountGroups(const QString& file, const QString& field, const QString& cond);
Money SqlSum(const QString& file, const QString& field, const QString& cond);
bool SqlExistsFile(const QString& file, const QString& field, const QString& value);
Money SqlMaxCurr(const QString& file, const QString& field, const QString& clause);
qint64 SqlMaxInt(const QString& file, const QString& field, const QString& clause);

int SqlUpdateFile(const QString& file, const QString& setText, const QString& cond);
int SqlDeleteFile(const QString& file, const QString& cond);
void SqlInsertFile(const QString& file, const QString& valuesText);

// German name of a key field for questions ("Kontonummer" for KNR ...); empty for other fields.
QString GetKeyDisplayName(const QString& field);
// Renames a key value in every row after asking; true when done or nothing was to do, false when the user
// declined. All rows or none: when a row cannot be written (the file locked or read-only, say) the rows
// already renamed get their old value back and AppException names the failure. `renamed` receives the
// record numbers changed, for RestoreKeyRows when what follows the rename fails.
bool UpdateKeyConfirmed(const QString& file, const QString& field, const QString& newValue,
                        const QString& oldValue, std::vector<uint32_t>* renamed = nullptr);
// The rename itself, without the question: answers the record numbers changed.
std::vector<uint32_t> UpdateKeyRows(const QString& file, const QString& field, const QString& newValue,
                                    const QString& oldValue);
// Writes `value` back into the field of the given records: the undo of UpdateKeyRows.
void RestoreKeyRows(const QString& file, const QString& field, const QString& value,
                    const std::vector<uint32_t>& records);

// A money value for SQL text: shortest form, "." as decimal separator whatever the user's locale.
QString CurrToSqlStr(Money value);

namespace db {
class Table;
}

// The folder of a table's file with a trailing separator, and the file itself.
QString GetDataSetPath(const db::Table& table);
QString GetDataSetFileName(const db::Table& table);

int SqlCountTable(const db::Table& table, const QString& cond);
bool SqlExistsTable(const db::Table& table, const QString& field, const QString& value);
int SqlUpdateTable(const db::Table& table, const QString& setText, const QString& cond);
int SqlDeleteTable(const db::Table& table, const QString& cond);
void SqlInsertTable(const db::Table& table, const QString& valuesText);

// Re-reads a table and goes back to its current record.
void RefreshTable(db::Table& table);
// Closes and reopens a query; false when it was not open or has no row afterwards.
bool ReopenQuery(db::Query& query, int rowCount);
// Opens a table under the hourglass; an error while opening leaves it closed. Answers whether it is open.
bool OpenTableWait(db::Table& table);
// Removes the deleted records of a table's file; the table's open state is kept. Nothing is packed while
// another user has the file.
void PackTable(db::Table& table);
void PackTableFile(const QString& file);

// Currency of a bookings table: "EUR" when the file is missing or empty; else the first row's BFWC, and
// when that is empty "ATS" for a table of a year before 2002.
QString GetBuchCurrency(const QString& file);
