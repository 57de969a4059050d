#pragma once

#include "core/model/YearFileNames.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Names, layouts and default rows of a client's year tables: account groups (P), chart of accounts (O),
// booking types (R), bookings (U); E names the booking export file of the same year.

// CREATE texts of the four tables (the placeholder is the bare file name).
extern const char* const kCreateBelegart;   // R
extern const char* const kCreateGliederung; // P
extern const char* const kCreateKonten;     // O
extern const char* const kCreateBuchungen;  // U, also E and the filtered copies

// Structure signatures (field count + record length) of the tables above.
constexpr int kSignatureBelegart = 134;
constexpr int kSignatureGliederung = 90;
constexpr int kSignatureKonten = 229;
constexpr int kSignatureBuchungen = 303;

// The calendar year of today; raises "Ungültige System-Jahr '%d'" before 1980.
int GetSystemYear();
// True for 1980 <= year <= system year + 1; raises "Ungültige Jahr '%d'" otherwise.
bool CheckYear(int year);

// "A%s%s%.2d%s.DBF" for client, century letter, year and table letter; raises "Ungültige Mandantennummer"
// unless the client number is three digits "001" to "999".
QString BuildClientYearFileName(const QString& fnr, int year, QChar letter);
// The same with the prefix of the sibling depreciation program ('F').
QString BuildAssetYearFileName(const QString& fnr, int year, QChar letter);

// The first four characters of the trimmed text; raises "Ungültige Jahr" unless they look like a year.
QString CheckYearStr(const QString& text);
int StrToYear(const QString& text);

// The temporary report table of this process in a folder ("_TMP_<host>_<pid>.DBF"). Each workstation and
// process gets its own name, so two users of one client folder never overwrite each other's report data.
QString TempTableName();
// This workstation as the temporary table names carry it (store::WorkstationTag).
QString TempTableHost();
// The workstation and the process that a temporary table name (as TempTableName builds it, in any case)
// belongs to; none for any other name.
struct TTempTableOwner {
    QString host;
    qint64 pid = 0; // 0 when the digits are too many for a number
};
std::optional<TTempTableOwner> TempTableOwner(const QString& name);

// A unique bare table name that carries its owner ("$$<pid>-<n>@<workstation>.DBF") in the folder (TempDir
// when none is given). Its uniqueness is held by a reservation file (the name without extension) that is
// created exclusively beside it; the table name itself stays free for the caller to create. The caller
// holds the folder (store::PrivateHold) while it uses the name, and removes both files.
QString GetTempName(const QString& folder = {});

namespace db {
class Connection;
class Table;
} // namespace db

// Creates the table from a CREATE format when the file is missing (deleting it first when asked);
// answers whether the file exists afterwards.
bool CreateTableFmt(const QString& file, const QString& createFormat, bool deleteFirst);
bool RecreateTableFmt(const QString& file, const QString& createFormat);
// Creates the table from a CREATE format with its first rows (`fill` writes them into the file it is given)
// when the file is missing. The table is built and filled under a private name and appears under its own
// name only complete, so of several workstations creating it at once exactly one fills it, and nobody sees
// it empty. Answers whether this call made it.
bool CreateFilledTable(const QString& file, const QString& createFormat,
                       const std::function<void(const QString& file)>& fill = {});
// The same for the file of a table object, which is closed afterwards.
bool CreateDataSetTable(db::Table& table, const QString& createFormat, bool deleteFirst);

// The tables one command creates, as a unit: each is built and filled under a private name beside its
// place and named only complete (CreateFilledTable); after a failure Remove() takes every one made so far
// away again, so none of them stays behind. A year's creation and the rollover's new year go through it.
class TNewTables {
public:
    // Creates the table with its first rows when it is missing; answers whether this call made it (false:
    // it was there, or another workstation made it at the same moment). A table that took its name before a
    // later step failed counts as made.
    bool Create(const QString& file, const QString& createFormat,
                const std::function<void(const QString& file)>& fill = {});

    // After a failure: removes every table made, with its index files. Answers what could not be removed,
    // one line each (empty when all went).
    QString Remove();

private:
    QStringList made_; // as spelt on disk
};

// The default rows of a new year.
void InsertSystemBelegart(const QString& file, const QString& currency);
void InsertSystemGliederung(const QString& file);
void InsertSystemKonten(const QString& file);

// Creates the missing tables of a client and year in the client folder as one unit, new tables with their
// default rows (of booking types in `currency`; each table made and filled by one workstation only, when
// several create the year at once): all of them, or after any failure none, those made so far removed
// again. Raises "Kein Mandant gewählt" without a client, and a failure as "Das Jahr ... wurde nicht
// angelegt." with its cause.
void CreateMissingYearTables(const QString& folder, const QString& fnr, int year, const QString& currency);
// The same in the currency of the year; true when all four tables exist afterwards.
bool CreateYearTables(const QString& folder, const QString& fnr, int year);

// Index files (.CDX beside a year table, see platform/db/CdxIndex.h). DeleteIndexTags detaches a table
// from its index (file gone, flag cleared; the next writer builds a new one); RebuildIndexFile writes it
// anew from the table under exclusive use.
void DeleteIndexTags(const QString& file);
// Deletes the index files beside a table (same name, ".MDX" and ".CDX", any case); a missing one is no error.
void DeleteIndexFiles(const QString& file);
void DropFileIndexes(const QString& file);
void DropTableIndexes(db::Table& table);
void RebuildIndexFile(const QString& file);
void RebuildIndex(db::Table& table);

// Builds this process's temporary report table anew in the connection's folder from a CREATE format and
// hands back a closed table object on it. True when the file exists.
bool CreateTempTable(db::Connection& connection, const QString& createFormat,
                     std::unique_ptr<db::Table>& table);
