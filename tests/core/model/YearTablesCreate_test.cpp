/*
 * Exercises how the yearly tables of a client are created, replaced, indexed and read, against
 * real files in a temporary folder. The fixture pins today's date, since the clock is shared by
 * the whole process, and gives each test an empty folder. Tests build tables through
 * CreateYearTables or, for a single table, CreateTableFmt, then open them again by path to check
 * signatures, rows, flags and index files. Several tests keep a second handle open to play another
 * user, so the lifetime of handles is part of what they check.
 */
#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/DbfVTab.h"
#include "platform/db/Table.h"
#include "platform/system/Clock.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::ScriptedMessages;
using testsupport::TempFolder;

namespace {

class YearTablesCreate : public ::testing::Test {
protected:
    void SetUp() override { sys::SetToday(QDate(2024, 3, 1)); }
    // Clears the pinned date; otherwise it would leak into later tests of the same process.
    void TearDown() override { sys::SetToday(std::nullopt); }
    QString Path(const char* name) const { return dir_.file(name); }
    // The handle lives only for this expression, so the check does not leave the table held open
    // for calls that need it alone.
    int Signature(const char* name) const { return db::DbfFile::Open(Path(name))->signature(); }
    TempFolder dir_;
};

} // namespace

TEST_F(YearTablesCreate, NewYearGetsFourTablesWithSignaturesAndDefaultRows) {
    ScriptedMessages msgs;
    ASSERT_TRUE(CreateYearTables(dir_.path(), "001", 2024));
    // Creating a year must run without putting a question to the user.
    EXPECT_TRUE(msgs.asked().empty()) << msgs.texts().join("|").toStdString();
    EXPECT_EQ(Signature("A001Y24R.DBF"), kSignatureBelegart);
    EXPECT_EQ(Signature("A001Y24P.DBF"), kSignatureGliederung);
    EXPECT_EQ(Signature("A001Y24O.DBF"), kSignatureKonten);
    EXPECT_EQ(Signature("A001Y24U.DBF"), kSignatureBuchungen);

    EXPECT_EQ(SqlCountFile(Path("A001Y24R.DBF"), ""), 1);
    EXPECT_EQ(SqlCountFile(Path("A001Y24R.DBF"), "(bba = 'AA') AND (afwc = 'EUR') AND (aart = False)"), 1);
    EXPECT_EQ(SqlCountFile(Path("A001Y24P.DBF"), ""), 3);
    EXPECT_EQ(SqlCountFile(Path("A001Y24P.DBF"), "(gnr = '  0') AND (gbe = 'keine Gliederung möglich')"), 1);
    // GNR is text padded on the left to three characters, so ' 10' sorts above '  9' because '1'
    // follows the blank. The three default rows must all sort at or below '  9'.
    EXPECT_EQ(SqlCountFile(Path("A001Y24P.DBF"), "(gnr > '  9')"), 0); // no user groups yet
    EXPECT_EQ(SqlCountFile(Path("A001Y24O.DBF"), "(sdel = True)"), 4);
    EXPECT_EQ(SqlCountFile(Path("A001Y24O.DBF"), "(knr = '9999') AND (kart = 'P') AND (gnr = '  0')"), 1);
    EXPECT_EQ(SqlCountFile(Path("A001Y24O.DBF"), "(knr = '9997') AND (kkz = '9233') AND (km2 = '')"), 1);
    EXPECT_EQ(SqlCountFile(Path("A001Y24U.DBF"), ""), 0);

    // Record order of the system accounts is the order of their creation.
    db::Table accounts(Path("A001Y24O.DBF"));
    accounts.Open();
    QStringList order;
    for (accounts.First(); !accounts.Eof(); accounts.Next())
        order << accounts.AsString("KNR");
    EXPECT_EQ(order, QStringList({"9991", "9997", "9998", "9999"}));
}

TEST_F(YearTablesCreate, SchillingYearAndExistingTablesAreLeftAlone) {
    // The empty R table is there beforehand, so skipping has to be decided per table: R stays
    // empty while P and O are still made and filled. The year's century shows in the file name:
    // 1999 gives X99, 2001 gives Y01.
    ASSERT_TRUE(CreateTableFmt(Path("A001X99R.DBF"), kCreateBelegart, false));
    ASSERT_TRUE(CreateYearTables(dir_.path(), "001", 1999));
    EXPECT_EQ(SqlCountFile(Path("A001X99R.DBF"), ""), 0); // existing R table got no 'AA' row
    EXPECT_EQ(SqlCountFile(Path("A001X99P.DBF"), ""), 3);
    EXPECT_EQ(SqlCountFile(Path("A001X99O.DBF"), ""), 4);

    ASSERT_TRUE(CreateYearTables(dir_.path(), "001", 2001));
    EXPECT_EQ(SqlCountFile(Path("A001Y01R.DBF"), "(afwc = 'ATS')"), 1);
    // A second run adds nothing.
    ASSERT_TRUE(CreateYearTables(dir_.path(), "001", 2001));
    // Four rows, not eight: the system accounts were not inserted again.
    EXPECT_EQ(SqlCountFile(Path("A001Y01O.DBF"), ""), 4);
}

TEST_F(YearTablesCreate, Errors) {
    // Caught by hand because the message text matters here, which EXPECT_THROW cannot check.
    try {
        CreateYearTables(dir_.path(), "", 2024);
        FAIL();
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), "Kein Mandant gewählt");
    }
    EXPECT_THROW(CreateYearTables(dir_.path(), "001", 2026), AppException);
    // The refusal must come before the year's R table is created.
    EXPECT_FALSE(QFileInfo::exists(Path("A001Y26R.DBF")));
}

TEST_F(YearTablesCreate, RecreateAndTempTable) {
    const QString r = Path("A001Y24R.DBF");
    ASSERT_TRUE(CreateTableFmt(r, kCreateBelegart, false));
    InsertSystemBelegart(r, "EUR");
    EXPECT_EQ(SqlCountFile(r, ""), 1);
    ASSERT_TRUE(RecreateTableFmt(r, kCreateBelegart));
    EXPECT_EQ(SqlCountFile(r, ""), 0);

    // Not replaced while another user has it open.
    {
        auto held = db::DbfFile::Open(r);
        InsertSystemBelegart(r, "EUR");
        // The insert above works while the table is held, but replacing it must fail. The row that
        // survives shows that the old table was left as it was.
        EXPECT_THROW(RecreateTableFmt(r, kCreateBelegart), AppException);
        EXPECT_EQ(SqlCountFile(r, ""), 1);
    }

    db::Connection conn(dir_.path());
    std::unique_ptr<db::Table> tmp;
    ASSERT_TRUE(CreateTempTable(
        conn, "CREATE TABLE \"%s\" ( knr  CHAR( 4),kart CHAR( 1), betrag0 NUMERIC(15,2))", tmp));
    ASSERT_TRUE(tmp);
    // The temporary table is handed over closed; the caller opens it before reading its fields.
    EXPECT_FALSE(tmp->active());
    EXPECT_EQ(QFileInfo(tmp->path()).fileName(), TempTableName());
    tmp->Open();
    EXPECT_EQ(tmp->fields().size(), 3u);
}

TEST_F(YearTablesCreate, RebuildingTheIndexReplacesAStaleFileAndDroppingItClearsTheFlag) {
    const QString u = Path("A001Y24U.DBF");
    ASSERT_TRUE(CreateTableFmt(u, kCreateBuchungen, false));
    // A new year table has its index file at once.
    EXPECT_EQ(db::DbfFile::Open(u)->tableFlags() & 1, 1);
    EXPECT_GT(QFileInfo(Path("A001Y24U.CDX")).size(), 1024);
    // Five bytes can never pass the size check of more than 1024 below, so passing it proves that
    // the file was really written anew.
    testsupport::WriteFile(Path("A001Y24U.CDX"), "stale");
    db::Table t(u);
    t.Open();
    RebuildIndex(t);
    EXPECT_TRUE(t.active()); // open state restored
    EXPECT_GT(QFileInfo(Path("A001Y24U.CDX")).size(), 1024);
    t.Close();
    EXPECT_EQ(db::DbfFile::Open(u)->tableFlags() & 1, 1);

    DeleteIndexTags(u);
    EXPECT_FALSE(QFileInfo::exists(Path("A001Y24U.CDX")));
    // Bit 0 of the table flags has to go together with the index file, or the header would
    // announce an index that is no longer there.
    EXPECT_EQ(db::DbfFile::Open(u)->tableFlags() & 1, 0);

    // A table that another user holds is not touched.
    db::DbfFile::Open(u)->SetTableFlags(0x01);
    auto held = db::DbfFile::Open(u);
    EXPECT_THROW(DeleteIndexTags(u), AppException);
    // The flag was set again by hand before this handle was opened; with the bit already at 0,
    // this check could not tell a refused call from one that had cleared it.
    EXPECT_EQ(held->tableFlags() & 1, 1);
}

TEST_F(YearTablesCreate, CurrencyOfABookingsTable) {
    sys::SetToday(QDate(2024, 3, 1));
    const QString u01 = Path("A001Y01U.DBF");
    // EUR although the name says 2001: without a row to read, the year in the file name does not
    // decide.
    EXPECT_EQ(GetBuchCurrency(u01), "EUR"); // missing file
    ASSERT_TRUE(CreateTableFmt(u01, kCreateBuchungen, false));
    EXPECT_EQ(GetBuchCurrency(u01), "EUR"); // no row
    SqlInsertFile(u01, "(JAHR,KNR,BFWC) VALUES ('2001','1000','')");
    EXPECT_EQ(GetBuchCurrency(u01), "ATS"); // empty BFWC in a schilling year
    SqlInsertFile(u01, "(JAHR,KNR,BFWC) VALUES ('2001','1000','EUR')");
    EXPECT_EQ(GetBuchCurrency(u01), "ATS"); // the first row counts

    const QString u02 = Path("A001Y02U.DBF");
    ASSERT_TRUE(CreateTableFmt(u02, kCreateBuchungen, false));
    SqlInsertFile(u02, "(JAHR,KNR,BFWC) VALUES ('2002','1000','')");
    EXPECT_EQ(GetBuchCurrency(u02), "EUR");
    // A currency stored in the row wins over the year: 2002 with an empty BFWC gave EUR, the same
    // row with 'ATS' gives ATS.
    SqlUpdateFile(u02, "bfwc = 'ATS'", "");
    EXPECT_EQ(GetBuchCurrency(u02), "ATS");
}

TEST_F(YearTablesCreate, SumsOfOneAccountReadOnlyItsBookings) {
    ASSERT_TRUE(CreateYearTables(dir_.path(), "001", 2024));
    const QString u = Path("A001Y24U.DBF");
    {
        auto dbf = db::DbfFile::Open(u);
        const int knr = dbf->FieldIndex("KNR"), bba = dbf->FieldIndex("BBA"), bbr = dbf->FieldIndex("BBR");
        // Accounts run from 1000 to 1019 with ten rows each. Account 1005 gets i = 5, 25, ... 185,
        // so its sum is 10 * 1.25 = 12.5; the 100 odd rows are 'KA' and sum to 125.
        for (int i = 0; i < 200; ++i) {
            std::vector<QVariant> row(dbf->fields().size());
            row[size_t(knr)] = QString::number(1000 + i % 20);
            row[size_t(bba)] = i % 2 ? "KA" : "BA";
            row[size_t(bbr)] = 1.25;
            dbf->Append(row);
        }
    }
    // The counter keeps running across queries, so only the difference counts. At most 10 of the
    // 200 rows may be read, which a scan of the whole table would exceed.
    const uint64_t before = db::VTabStats().rowsRead;
    EXPECT_EQ(SqlSum(u, "bbr", "(knr = '1005')"), Money::FromDecimalText("12.5"));
    EXPECT_LE(db::VTabStats().rowsRead - before, 10u);
    EXPECT_EQ(SqlSum(u, "bbr", "(bba = 'KA')"), Money::FromDecimalText("125.0"));
}

// A new client's first year (and every new year made this way): each table's bytes, its default rows
// included, reach the disk before it has its name, and its folder after. Where the disk cannot sync, the
// failure is raised and no table appears.
TEST_F(YearTablesCreate, EachNewTableIsSyncedBeforeItIsNamed) {
    const QStringList tables = {Path("A001Y24R.DBF"), Path("A001Y24P.DBF"), Path("A001Y24O.DBF"),
                                Path("A001Y24U.DBF")};
    // One entry is expected per table, in the order of the list. The ASSERT_TRUE leaves only the
    // lambda, so a failed creation is recorded and the comparison still runs.
    EXPECT_EQ(
        testsupport::SyncOrderOf(tables, [&] { ASSERT_TRUE(CreateYearTables(dir_.path(), "001", 2024)); }),
        QStringList({"durable", "durable", "durable", "durable"}));
    QString error;
    {
        testsupport::FailingSync failing(dir_.path());
        // Uses 2023 because the tables of 2024 already exist and would be skipped, leaving nothing
        // to sync.
        error = testsupport::ErrorOf([&] { CreateYearTables(dir_.path(), "001", 2023); });
    }
    EXPECT_TRUE(error.contains(QStringLiteral("kann nicht auf den Datenträger geschrieben werden")))
        << error.toStdString();
    // The folder still holds the 2024 tables, so names are checked instead of expecting it to be
    // empty: no table of 2023 and no leftover working file may remain.
    for (const QString& name : testsupport::FolderEntries(dir_.path()))
        EXPECT_FALSE(name.contains("Y23") || name.startsWith("$$") || name.startsWith('.'))
            << name.toStdString();
}
