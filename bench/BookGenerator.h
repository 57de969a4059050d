#pragma once

#include "bookkeeping/ledger/BelegRec.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>

// Large books for the benchmarks: a client folder with one year's four tables (account groups P, chart of
// accounts O, booking types R, bookings U), created by the program's own CREATE TABLE texts and filled with
// plausible rows, and data folders of many clients and years. The names, CREATE texts and key tags are the
// program's own (core/ClientYearTables.h).
namespace bench {

struct YearPlan {
    QString client = "001";
    int year = 0;          // 0: this calendar year
    int accounts = 300;    // user accounts; the four system accounts come on top
    int bookingTypes = 10; // 'AA' included
    int bookings = 99999;  // the most a year can hold
    uint32_t seed = 1;     // same seed, same rows
};

// What was written, with the figures the queries must find again.
struct GeneratedYear {
    QString folder; // the client folder
    int year = 0;
    QString groups, accounts, types, bookings; // full paths of the P, O, R and U tables
    QStringList accountNumbers;                // KNR of the user accounts, as stored
    QStringList typeCodes;                     // BBA of every booking type, 'AA' first
    int bookingCount = 0;
    QHash<QString, int> bookingsPerAccount;    // KNR -> rows
    QHash<QString, qint64> grossPerAccount;    // KNR -> sum of BBR in cents
    QHash<QString, qint64> netPerAccount;      // KNR -> sum of BNE in cents
    QHash<QString, qint64> taxPerAccount;      // KNR -> sum of BST in cents
    QHash<QString, QString> lastTextOfAccount; // KNR -> BTE of its last booking
    QHash<QString, int> bookingsPerType;       // BBA -> rows
    QHash<QString, qint64> incomePerType;      // BBA -> sum of BBR_H1 in cents
    QHash<QString, qint64> expensePerType;     // BBA -> sum of BBR_H2 in cents
};

// Creates the client folder below `dataFolder` when missing and writes the year's four tables into it (they
// must not exist yet). Throws AppException when a table cannot be created or written.
GeneratedYear GenerateYear(const QString& dataFolder, const YearPlan& plan);

// For a benchmark's main: generates the standard year (or the one `plan` asks for) below `dataFolder`,
// tells its size on stderr and lets the files settle. False (told on stderr) when it failed.
bool GenerateBenchYear(const QString& dataFolder, GeneratedYear& year, const YearPlan& plan = {});

// The tables of a generated year as the booking operations take them (the calendar year as fiscal year).
TYearFiles YearFilesOf(const GeneratedYear& year);

struct FolderPlan {
    int clients = 50;   // clients "001", "002", ...
    int years = 5;      // each with this many years up to this calendar year
    int accounts = 40;  // per year
    int bookings = 200; // per year
    uint32_t seed = 7;
};

// What a program started afresh meets on a year that another workstation changed a while ago: no key order
// of any table kept in memory, and the file's modification time set a minute back (a nanosecond later at
// each call), so that a copy kept by the file's stamp no longer serves, yet the file counts as settled.
// Throws AppException when the time cannot be set.
void ForgetKeptCopies(const QString& file);

// Fills an empty data folder with many small clients and years.
void GenerateDataFolder(const QString& dataFolder, const FolderPlan& plan);

} // namespace bench
