#pragma once

#include "platform/base/Money.h"

#include <QDate>
#include <QString>

// What the evaluation dialog reads of a client year's tables, without a screen. `folder` is the client's
// data folder; the tables are given by their bare names in it.

// The bookings of the year: how many and the latest booking date (invalid without bookings).
struct TAswBookings {
    int count = 0;
    QDate lastDate;
};
TAswBookings ReadAswBookings(const QString& folder, const QString& buchTable);

// The counts the dialog shows and limits its edits by.
struct TAswCounts {
    int gliedCount = 0;   // the user's groups: numbers above 9
    int accountCount = 0; // every row of the chart
    int maxMonth = 12;    // the latest month booked; 12 without bookings
    int maxGnr = 0;       // the highest user group number the accounts carry; 0 without bookings
};
TAswCounts ReadAswCounts(const QString& folder, const QString& gliedTable, const QString& kontoTable,
                         const QString& buchTable, bool withBookings);

// The booking type chosen by `belegSql` ("(bba = '01')"): whether it keeps a balance and its opening
// balance of the year (ASA_A). `found` is false when the type has no row.
struct TAswBookType {
    bool found = false;
    bool withSaldo = false;
    Money openingBalance;
};
TAswBookType ReadAswBookType(const QString& folder, const QString& belegTable, const QString& belegSql);

// Receipts less payments (BBR_H1 less BBR_H2) of the type's bookings dated before `firstDay`; 0 from the
// first of January. Added row by row, so the sum is exact.
Money AswBelegSaldoBefore(const QString& folder, const QString& buchTable, const QDate& firstDay,
                          const QString& belegSql);

// Stores `balance` as the opening balance of the year (ASA_A) of the booking type `bba`; nothing when the
// type has no row.
void StoreAswOpeningBalance(const QString& belegFile, const QString& bba, Money balance);
