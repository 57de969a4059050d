#include "core/model/ClientYearTables.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "platform/db/DbfFile.h"
#include "support/TestSupport.h"
#include "support/TestWorker.h"

#include <QDir>
#include <gtest/gtest.h>

using testsupport::ScriptedMessages;
using testsupport::TempFolder;

namespace {

// Runs `workers` workstations at once with `arguments`: none may fail, and the client year 2024 of client
// 001 in `clientFolder` then holds its four tables with their index files, each filled once.
void ExpectYearMadeOnceAtOnce(int workers, const QStringList& arguments, const QString& clientFolder) {
    const auto results = RunWorkersAtOnce(std::vector<QStringList>(size_t(workers), arguments));
    for (const auto& r : results)
        EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QString dir = clientFolder.endsWith('/') ? clientFolder : clientFolder + '/';
    EXPECT_EQ(SqlCountFile(dir + "A001Y24R.DBF", ""), 1);
    EXPECT_EQ(SqlCountFile(dir + "A001Y24R.DBF", "(bba = 'AA')"), 1);
    EXPECT_EQ(SqlCountFile(dir + "A001Y24P.DBF", ""), 3);
    EXPECT_EQ(SqlCountFile(dir + "A001Y24O.DBF", ""), 4);
    EXPECT_EQ(SqlCountFile(dir + "A001Y24U.DBF", ""), 0);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"A001Y24O.CDX", "A001Y24O.DBF", "A001Y24P.CDX", "A001Y24P.DBF", "A001Y24R.CDX",
                           "A001Y24R.DBF", "A001Y24U.CDX", "A001Y24U.DBF"}));
}

// Workstations that find a client without a year create it at the same moment (the year chooser does it
// by itself): each table is made and filled once, nobody is refused, and no private file stays behind.
TEST(YearTablesShared, SeveralWorkstationsCreatingOneYearAtOnceFillEachTableOnce) {
    constexpr int kRounds = 10;
    constexpr int kWorkers = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        TempFolder dir;
        ExpectYearMadeOnceAtOnce(kWorkers, {"create", dir.path(), "001", "2024"}, dir.path());
    }
}

// Workstations that make the same client year as a new client's first year at the same moment (through
// the tax context, as the client editor does): none is refused, each table is made and filled once, and a
// workstation that finds a table made by another one meanwhile goes on with it.
TEST(YearTablesShared, SeveralWorkstationsMakingANewClientsYearAtOnceAreNeverRefused) {
    constexpr int kRounds = 8;
    constexpr int kWorkers = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        TempFolder data;
        // the data folder as the program finds it, with its client master table
        ASSERT_TRUE(CreateTableFmt(data.file(kMandantFileName), kCreateMandant, false));
        ExpectYearMadeOnceAtOnce(kWorkers, {"newclient", data.path(), "001", "2024"}, data.file("001/"));
        if (HasFailure())
            break;
    }
}

// The table appears under its name only with its rows: one made elsewhere in the meantime is neither
// replaced nor filled a second time, and the private file goes either way.
TEST(YearTablesShared, AFilledTableIsMadeOnlyWhereItIsStillMissing) {
    ScriptedMessages quiet;
    TempFolder dir;
    const QString r = dir.file("A001Y24R.DBF");
    int fills = 0;
    const auto fill = [&fills](const QString& file) {
        ++fills;
        InsertSystemBelegart(file, "EUR");
    };
    EXPECT_TRUE(CreateFilledTable(r, kCreateBelegart, fill));
    EXPECT_FALSE(CreateFilledTable(r, kCreateBelegart, fill));
    EXPECT_EQ(fills, 1);
    // another workstation puts its table there while this one fills its own
    const QString other = dir.file("A001Y24P.DBF");
    EXPECT_FALSE(CreateFilledTable(other, kCreateGliederung, [&](const QString& file) {
        InsertSystemGliederung(file);
        ASSERT_TRUE(CreateTableFmt(other, kCreateGliederung, false));
    }));
    EXPECT_EQ(SqlCountFile(r, ""), 1);
    EXPECT_EQ(SqlCountFile(other, ""), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"A001Y24P.CDX", "A001Y24P.DBF", "A001Y24R.CDX", "A001Y24R.DBF"}));
}

} // namespace
