/*
 * Checks the rules for client numbers, the defaults a client row gets before it is stored, the
 * search for a client's latest complete year, and the copying of a chart of accounts between
 * clients. The tests build rows and year tables in the fixture's data folder, call the function
 * under test, and mostly judge it by what then lies on disk, read by the independent reader.
 * Incomplete years are made by removing single table files. Within a test the steps build on one
 * another, so the order of these removals matters.
 */
#include "bookkeeping/masterdata/ManStFixture.h"

#include "bookkeeping/masterdata/ManSt.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/FileStore.h"
#include "platform/db/Table.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>

using testsupport::ErrorKindOf;
using testsupport::ErrorOf;

namespace {

// Expected word for word from both RequireValidFNr and CopyChartFromClient, so a change of the
// message has to be made here as well.
const QString kInvalid = QString::fromUtf8("Die Mandantennummer muß zwischen 001 und 999 liegen");

class ManStRulesTest : public ManStFixture {};

} // namespace

TEST_F(ManStRulesTest, OnlyThreeDigitsFrom001To999NameAClient) {
    // "000" has the right form but lies outside the range, and "1000" and "12" have the wrong
    // length. " 01", "01 " and "-01" are three characters long, so a check of the length alone
    // would let them pass. "../" is three characters too, and as the number also names the
    // client's folder it would lead out of the data folder.
    for (const char* bad : {"000", "1000", "12", "abc", "../x", "../", "", " 01", "01 ", "0a1", "-01"}) {
        EXPECT_EQ(ErrorOf([&] { RequireValidFNr(bad); }), kInvalid) << bad;
        EXPECT_EQ(ErrorKindOf([&] { RequireValidFNr(bad); }), ErrorKind::InvalidInput) << bad;
    }
    for (const char* good : {"001", "042", "999"})
        EXPECT_EQ(ErrorOf([&] { RequireValidFNr(good); }), "") << good;
}

TEST_F(ManStRulesTest, TheNextFreeNumberFillsTheFirstGap) {
    struct Case {
        QStringList present;
        const char* next;
    };
    // The lowest unused number is wanted, not the highest plus one: with 001, 002 and 004 taken it
    // is 003. The last case stores its rows out of order, so a search that walked the rows as
    // stored and stopped at the first mismatch would answer 001 instead of 004.
    const Case cases[] = {
        {{}, "001"},
        {{"001"}, "002"},
        {{"001", "002", "004"}, "003"},
        {{"002", "003"}, "001"},
        {{"003", "001", "002"}, "004"},
    };
    for (const Case& c : cases) {
        // A new table for each case, or the rows of the case before would still count as taken.
        QFile::remove(Master());
        ASSERT_TRUE(CreateTableFmt(Master(), kCreateMandant, false));
        for (const QString& fnr : c.present)
            AddMasterRow(Master(), fnr);
        EXPECT_EQ(NextFreeFNr(Master()), c.next) << c.present.join(",").toStdString();
    }
    // A missing table is treated like an empty one: numbering starts at 001 and no error is
    // raised.
    QFile::remove(Master());
    EXPECT_EQ(NextFreeFNr(Master()), "001") << "no table";
}

TEST_F(ManStRulesTest, RowsGetTheirDefaultsAndChecksBeforeThePost) {
    struct Case {
        const char* name;
        QString uid, einUeb, curr, bilanMon;
        bool gast;
        double bed, kum;
        // expected
        QString uidOut, einUebOut, currOut, bilanMonOut, gastOut, bedOut, kumOut;
    };
    // A UID is kept at 11 characters and emptied at 10. With "E" the guest flag and both
    // percentages stay as entered; with "U" the flag turns to F and 12.5 and 1.5 become 0.00.
    // Empty fields are filled with "E", "EUR" and month "12", while values already present, such
    // as "ATS", are left alone.
    const Case cases[] = {
        {"UID of 10 characters", "ATU1234567", "E", "EUR", " 1", true, 10, 0.5, "", "E", "EUR", " 1", "T",
         "10.00", "0.50"},
        {"UID of 11 characters", "ATU12345678", "E", "EUR", " 1", false, 0, 0, "ATU12345678", "E", "EUR",
         " 1", "F", "0.00", "0.00"},
        {"surplus statement", "", "U", "ATS", " 3", true, 12.5, 1.5, "", "U", "ATS", " 3", "F", "0.00",
         "0.00"},
        {"all empty", "", "", "", "", false, 0, 0, "", "E", "EUR", "12", "F", "0.00", "0.00"},
    };
    ASSERT_TRUE(QFile::remove(Master()));
    ASSERT_TRUE(CreateTableFmt(Master(), kCreateMandant, false));
    {
        // The table lives only in this block, so it is gone before the file is read back below.
        db::Table t(Master());
        t.Open();
        int n = 0;
        for (const Case& c : cases) {
            t.Append();
            // Three digits with leading zeros: the first case becomes 001, the second 002.
            t.SetFieldValue("FNR", QString("%1").arg(++n, 3, 10, QChar('0')));
            t.SetFieldValue("UID_NR", c.uid);
            t.SetFieldValue("EIN_UEB", c.einUeb);
            t.SetFieldValue("CURR", c.curr);
            t.SetFieldValue("BILAN_MON", c.bilanMon);
            t.SetFieldValue("M_GAST", c.gast);
            t.SetFieldValue("BED_PROZ", c.bed);
            t.SetFieldValue("KUM_PROZ", c.kum);
            // Works on the appended row after its fields are set and before Post, so that the
            // corrected values are the ones that get stored.
            ApplyManStPostRules(t);
            t.Post();
        }
    }
    const QJsonArray rows = MasterRows();
    // Has to stop the test on a mismatch, since the loop uses one index for both the cases and the
    // rows.
    ASSERT_EQ(rows.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QJsonObject r = rows[qsizetype(i)].toObject();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r["UID_NR"].toString(), c.uidOut);
        EXPECT_EQ(r["EIN_UEB"].toString(), c.einUebOut);
        EXPECT_EQ(r["CURR"].toString(), c.currOut);
        EXPECT_EQ(r["BILAN_MON"].toString(), c.bilanMonOut);
        EXPECT_EQ(r["M_GAST"].toBool() ? "T" : "F", c.gastOut);
        EXPECT_EQ(r["BED_PROZ"].toString(), c.bedOut);
        EXPECT_EQ(r["KUM_PROZ"].toString(), c.kumOut);
        // No case sets BRU_NET or SOLL_IST, so these two values must have been filled in by the
        // time the row is posted.
        EXPECT_EQ(r["BRU_NET"].toString(), "N");
        EXPECT_EQ(r["SOLL_IST"].toString(), "0");
    }
}

TEST_F(ManStRulesTest, TheLatestCompleteYearHasAllFourTables) {
    AddClient("001", "Quelle", {2021, 2022, 2023});
    const QString dir = ClientDir("001");
    EXPECT_EQ(FindLatestCompleteYear(dir, "001"), 2023);
    // 2023 without its bookings table, 2022 without its groups (the name differs in case only for 2021)
    QFile::remove(dir + BuildClientYearFileName("001", 2023, 'U'));
    EXPECT_EQ(FindLatestCompleteYear(dir, "001"), 2022);
    QFile::remove(dir + BuildClientYearFileName("001", 2022, 'P'));
    const QString r21 = dir + BuildClientYearFileName("001", 2021, 'R');
    // Lower-cases the whole path and then puts the folder back in its own spelling, so that only
    // the file name changes. On a case-sensitive file system a plain look-up by name would now
    // miss the file.
    QFile::rename(r21, r21.toLower().replace(dir.toLower(), dir));
    EXPECT_EQ(FindLatestCompleteYear(dir, "001"), 2021) << "a name in other case counts";
    // Now each of the three years lacks one table: U in 2023, P in 2022 and O in 2021.
    QFile::remove(dir + BuildClientYearFileName("001", 2021, 'O'));
    // With no complete year the result is 1979 rather than an error, so a caller has to tell this
    // value from a real year.
    EXPECT_EQ(FindLatestCompleteYear(dir, "001"), 1979) << "none";
}

TEST_F(ManStRulesTest, TheChartCopyTakesTheSourcesLatestCompleteYearWithTotalsCleared) {
    AddClient("001", "Quelle", {2022, 2023});
    AddClient("002", "Neu", {2024});
    const QString src = ClientDir("001");
    // 2023 is incomplete, so 2022 is the source year.
    QFile::remove(src + BuildClientYearFileName("001", 2023, 'U'));
    const QString srcO = src + BuildClientYearFileName("001", 2022, 'O');
    const QString srcP = src + BuildClientYearFileName("001", 2022, 'P');
    // Every total that must be cleared starts above zero, or the check for 0.00 would prove
    // nothing. KBR_VOR gets 777 to show that it is spared.
    SqlInsertFile(srcO,
                  "(knr,kbe,kart,kms,ksz,kvs,kea,gnr,kbr,kne,kst,kbr_h,kne_h,kst_h,kbr_vor,srec) VALUES "
                  "('4000','Erlöse 20%','E','1','U','2','1',' 10',1200,1000,200,12,10,2,777,5)");
    SqlInsertFile(srcP,
                  "(gnr,gbe,gart,gaus,gein,gej,sdel,srec) VALUES (' 10','Erlöse','E',0,1000,True,False,3)");
    CopyChartFromClient(DataDir(), "001", "002", 2024);

    const QString newO = ClientDir("002") + BuildClientYearFileName("002", 2024, 'O');
    const QString newP = ClientDir("002") + BuildClientYearFileName("002", 2024, 'P');
    const QJsonArray accounts = tinydbf::Read(newO)["records"].toArray();
    // The new chart has as many accounts as the source, so rows are neither lost nor added to
    // others already there.
    ASSERT_EQ(accounts.size(), tinydbf::Read(srcO)["records"].toArray().size());
    bool found = false;
    for (const QJsonValue& v : accounts) {
        const QJsonObject a = v.toObject();
        for (const char* zero : {"KBR", "KNE", "KST", "KBR_H", "KNE_H", "KST_H"})
            EXPECT_EQ(a[zero].toString(), "0.00") << a["KNR"].toString().toStdString() << " " << zero;
        EXPECT_EQ(a["SREC"].toString().toInt(), 0);
        if (a["KNR"].toString() == "4000") {
            found = true;
            EXPECT_EQ(a["KBE"].toString(), QString::fromUtf8("Erlöse 20%"));
            EXPECT_EQ(a["KBR_VOR"].toString(), "777.00") << "the previous year's figure stays";
        }
    }
    // Without this flag the checks on account 4000 would pass unnoticed if the account had not
    // been copied at all.
    EXPECT_TRUE(found);
    const QJsonArray groups = tinydbf::Read(newP)["records"].toArray();
    bool group = false;
    for (const QJsonValue& v : groups)
        if (v.toObject()["GNR"].toString() == " 10") {
            group = true;
            EXPECT_EQ(v.toObject()["GEIN"].toString().toDouble(), 1000) << "group totals are copied";
        }
    EXPECT_TRUE(group);
    // Nothing of the copy's temporary files stays behind.
    EXPECT_EQ(QDir(ClientDir("002")).entryList(QDir::Files).filter(".copy").size(), 0);
    EXPECT_EQ(QDir(ClientDir("002")).entryList({"$$*"}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(ManStRulesTest, AChartCopyThatCannotBeMadeIsReportedAndChangesNothing) {
    AddClient("001", "Quelle", {2023});
    AddClient("002", "Neu", {2024});
    const QString newO = ClientDir("002") + BuildClientYearFileName("002", 2024, 'O');
    // The whole file is kept for a comparison byte by byte, which also shows changes that leave
    // the records equal.
    const QByteArray before = testsupport::ReadFile(newO);
    // No complete year at the source.
    QFile::remove(ClientDir("001") + BuildClientYearFileName("001", 2023, 'R'));
    EXPECT_EQ(
        ErrorOf([&] { CopyChartFromClient(DataDir(), "001", "002", 2024); }),
        QString::fromUtf8("Mandant 001 hat kein vollständiges Jahr\r\nder Kontenrahmen wurde nicht kopiert"));
    EXPECT_EQ(testsupport::ReadFile(newO), before);
    // A copy that cannot be made (the table held open by another workstation, a disk that does not take
    // the copy): the message names both files, and the table stays as it was.
    ASSERT_TRUE(CreateYearTables(ClientDir("001"), "001", 2023));
    const QString srcO = ClientDir("001") + BuildClientYearFileName("001", 2023, 'O');
    // Each entry puts an obstacle in place and returns an owner whose destruction takes it away
    // again.
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<void>()>>> obstacles = {
        {"held elsewhere",
         [&] { return std::shared_ptr<void>(db::DbfFile::Open(newO, db::OpenMode::Exclusive)); }},
        {"sync fails",
         [&] {
             store::SetFailingSyncForTest(ClientDir("002"));
             // A shared_ptr made with a deleter runs it even for a null pointer, so the sync
             // setting is reset when the owner goes.
             return std::shared_ptr<void>(nullptr, [](void*) { store::SetFailingSyncForTest({}); });
         }},
    };
    for (const auto& [name, obstacle] : obstacles) {
        // Must be kept in a variable: a discarded result would lift the obstacle before the copy
        // is tried. It ends with each turn of the loop, so the obstacles do not add up.
        const auto held = obstacle();
        EXPECT_EQ(ErrorOf([&] { CopyChartFromClient(DataDir(), "001", "002", 2024); }),
                  "Die Datei '" + srcO + "' konnte nicht nach '" + newO + "' kopiert werden")
            << name;
        EXPECT_EQ(testsupport::ReadFile(newO), before) << name;
    }
    // Numbers that name no client folder are refused before anything is touched.
    EXPECT_EQ(ErrorOf([&] { CopyChartFromClient(DataDir(), "../", "002", 2024); }), kInvalid);
    // The first call has a bad source number, this one a bad target number, so both arguments are
    // shown to be checked.
    EXPECT_EQ(ErrorOf([&] { CopyChartFromClient(DataDir(), "001", "000", 2024); }), kInvalid);
}
