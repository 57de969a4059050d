/*
 * Fixes the naming rules for year tables and temporary tables. A year table name is built from a
 * kind letter, a three-digit client number, a century letter, two year digits and a table letter,
 * and other functions read the year, the kind and the key field back from it. Names are checked on
 * the way in by exceptions and on the way back by false, 0 or an empty result. The valid years
 * depend on the system date, so the year tests pin it, while the temporary names depend on the
 * process and the folder.
 */
#include "core/model/ClientYearTables.h"
#include "platform/base/AppException.h"
#include "platform/system/Clock.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// With 2024 pinned, CheckYear accepts 1980 to 2025.
class YearNames : public ::testing::Test {
protected:
    void SetUp() override { sys::SetToday(QDate(2024, 6, 15)); }
    void TearDown() override { sys::SetToday(std::nullopt); }
};

} // namespace

TEST_F(YearNames, BuildClientYearFileName) {
    // X stands for 19xx and Y for 20xx, so 1999 becomes X99 and 2000 becomes Y00.
    struct Case {
        const char* fnr;
        int year;
        char letter;
        const char* expected;
    } cases[] = {
        {"001", 2024, 'U', "A001Y24U.DBF"},
        {"001", 1999, 'O', "A001X99O.DBF"},
        {"999", 2000, 'R', "A999Y00R.DBF"},
        {"042", 2025, 'P', "A042Y25P.DBF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildClientYearFileName(c.fnr, c.year, c.letter), c.expected) << c.fnr << " " << c.year;
    EXPECT_EQ(BuildAssetYearFileName("001", 2024, 'U'), "F001Y24U.DBF");
}

TEST_F(YearNames, InvalidClientNumbersAndYearsRaise) {
    // Exactly three ASCII digits other than 000 are accepted. Blanks are not trimmed, and the last
    // entry consists of Arabic digits, which a Unicode digit test would let through.
    for (const char* fnr : {"0000", "", "000", "A00", "1000", "1", "12", "12 ", " 12", "01a", "1.0", "٠٠١"})
        EXPECT_EQ(testsupport::ErrorOf([&] { BuildClientYearFileName(fnr, 2024, 'U'); }),
                  "Ungültige Mandantennummer")
            << fnr;
    EXPECT_TRUE(CheckYear(2025)); // one above the system year
    EXPECT_TRUE(CheckYear(1980));
    EXPECT_EQ(testsupport::ErrorOf([] { CheckYear(2026); }), "Ungültige Jahr '2026'");
    EXPECT_EQ(testsupport::ErrorOf([] { CheckYear(1979); }), "Ungültige Jahr '1979'");
    // The builder applies the same year limit, so no name comes out for a year that CheckYear
    // refuses.
    EXPECT_EQ(testsupport::ErrorOf([] { BuildClientYearFileName("001", 2026, 'U'); }),
              "Ungültige Jahr '2026'");
    // The system year has the same lower limit, 1980. This comes last because it moves the date
    // for the rest of the test.
    sys::SetToday(QDate(1979, 12, 31));
    EXPECT_EQ(testsupport::ErrorOf([] { GetSystemYear(); }), "Ungültige System-Jahr '1979'");
}

TEST_F(YearNames, MasksAndYearsOfFileNames) {
    // The mask ignores case and a leading folder with either kind of slash, but wants three client
    // digits, X or Y, and .DBF. Other names give the year 0, not an error.
    struct Case {
        const char* name;
        bool client;
        bool asset;
        int year;
    } cases[] = {
        {"A001X99O.DBF", true, false, 1999},
        {"a001y24u.dbf", true, false, 2024},
        {"/data/AZU/001/A001Y24U.DBF", true, false, 2024},
        {"C:\\DATEN\\AZU\\001\\A001Y24E.DBF", true, false, 2024},
        {"F001Y24U.DBF", false, true, 2024},
        {"A001Z24U.DBF", false, false, 0},
        {"A01Y24U.DBF", false, false, 0},
        {"EAFSTAXY.DBF", false, false, 0},
        {"A001Y24U.CDX", false, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsClientYearFile(c.name), c.client) << c.name;
        EXPECT_EQ(IsAssetYearFile(c.name), c.asset) << c.name;
        EXPECT_EQ(YearOfYearFile(c.name), c.year) << c.name;
    }
}

TEST_F(YearNames, StrictClientYearNames) {
    // Narrower than the mask above: E is no table letter here, and the century letter must fit the
    // digits. Y49 is 2049 and X51 is 1951, while X49 and Y50 are refused.
    struct Case {
        const char* name;
        bool ok;
        int year;
    } cases[] = {
        {"A001X49O.DBF", false, 0},   {"A001Y50O.DBF", false, 0},     {"A001Y49O.DBF", true, 2049},
        {"A001X51P.DBF", true, 1951}, {"A001Y00R.DBF", true, 2000},   {"A001Y24E.DBF", false, 0},
        {"a001y24u.dbf", true, 2024}, {"A001Y24U.DBF.BAK", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at -1 to show that a refused name sets the year to 0 and does not leave it
        // untouched.
        int year = -1;
        EXPECT_EQ(TryYearOfClientYearFile(c.name, year), c.ok) << c.name;
        EXPECT_EQ(year, c.year) << c.name;
    }
}

TEST_F(YearNames, YearTexts) {
    // Leading blanks are skipped and only the next four characters count, so the rest of the text
    // does no harm.
    EXPECT_EQ(CheckYearStr("  2024xyz"), "2024");
    EXPECT_EQ(StrToYear("1999"), 1999);
    // The first digit has to be 1 or 2, which rules out 0999 and 3000. The message carries no
    // year, unlike that of CheckYear.
    for (const char* bad : {"", "0999", "3000", "20x4"})
        EXPECT_EQ(testsupport::ErrorOf([&] { CheckYearStr(bad); }), "Ungültige Jahr") << bad;
}

TEST_F(YearNames, KeyFields) {
    // The key depends on the kind as well as on the table letter: P gives GNR for A files but
    // GRUPPEN_NR for F files. A name without a key gives an empty text.
    struct Case {
        const char* name;
        const char* tag;
    } cases[] = {
        {"A001Y24O.DBF", "KNR"},       {"A001Y24P.DBF", "GNR"},
        {"A001Y24R.DBF", "BBA"},       {"/x/y/A001Y24U.DBF", "CHRON"},
        {"A001Y24E.DBF", ""},          {"F001Y24P.DBF", "GRUPPEN_NR"},
        {"F001Y24U.DBF", "INVENT_NR"}, {"F001Y24O.DBF", ""},
        {"EAFSTAXY.DBF", ""},          {"AZUSTZ.DBF", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetKeyField(c.name), c.tag) << c.name;
}

TEST(TempNames, TempTableNameIsPrivateToTheProcessAndStable) {
    const QString name = TempTableName();
    EXPECT_TRUE(name.startsWith("_TMP_")) << name.toStdString();
    EXPECT_TRUE(name.endsWith(".DBF"));
    // The process number keeps programs running at the same time apart, and repeated calls return
    // the same name.
    EXPECT_TRUE(name.contains(QString::number(QCoreApplication::applicationPid())));
    EXPECT_EQ(TempTableName(), name);
}

TEST(TempNames, TheOwnerOfATempTableIsReadBackFromItsName) {
    const std::optional<TTempTableOwner> own = TempTableOwner(TempTableName());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->host, TempTableHost());
    EXPECT_EQ(own->pid, QCoreApplication::applicationPid());
    // The prefix and extension match in any case, but the host keeps its spelling and may be
    // empty. A number too large for qint64 still counts as owned, with pid 0, so a pid of 0 does
    // not mean that the name was foreign.
    const struct {
        const char* name;
        bool owned;
        const char* host;
        qint64 pid;
    } cases[] = {
        {"_TMP_ws-07_4711.DBF", true, "ws-07", 4711},
        {"_tmp_WS-07_4711.dbf", true, "WS-07", 4711},
        {"_TMP__12.CDX", true, "", 12},
        {"_TMP_ws_07_4711.DBF", false, "", 0}, // '_' is no letter of a host
        {"_TMP_ws07_.DBF", false, "", 0},
        {"_TMP_ws07_4711", false, "", 0},
        {"X_TMP_ws07_4711.DBF", false, "", 0},
        {"_TMP_ws07_99999999999999999999.DBF", true, "ws07", 0},
    };
    for (const auto& c : cases) {
        const std::optional<TTempTableOwner> owner = TempTableOwner(c.name);
        ASSERT_EQ(owner.has_value(), c.owned) << c.name;
        if (owner) {
            EXPECT_EQ(owner->host, c.host) << c.name;
            EXPECT_EQ(owner->pid, c.pid) << c.name;
        }
    }
}

TEST(TempNames, GetTempNameReservesExclusivelyAndLeavesTheTableNameFree) {
    testsupport::TempFolder dir;
    QSet<QString> seen;
    // The reservations stay in the folder, so each call has to avoid the names handed out before
    // it.
    for (int i = 0; i < 50; ++i) {
        const QString name = GetTempName(dir.path());
        EXPECT_TRUE(name.startsWith("$$")) << name.toStdString();
        EXPECT_TRUE(name.endsWith(".DBF"));
        EXPECT_FALSE(QFileInfo::exists(dir.file(name)));           // free for the table
        // Dropping the four characters of ".DBF" gives the file that holds the name, so the table
        // can be created without meeting an existing file.
        EXPECT_TRUE(QFileInfo::exists(dir.file(name.chopped(4)))); // the reservation
        EXPECT_FALSE(seen.contains(name));
        seen.insert(name);
    }
}
