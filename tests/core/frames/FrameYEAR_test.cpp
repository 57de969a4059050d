/*
 * Runs the year chooser frames TFrYEAR and TFrYEAR9 against real DBF tables in a temporary client
 * folder. The usual path is to create year tables, hand the client number and folder to a frame
 * through Setup, call Fill and read the outcome back from the combo box, the year getters and the
 * table names, paths and counts. Fill takes its settings as they stand when it runs, so DefYear
 * and the like have to be set before it. The system date is process-wide state that decides which
 * years are valid, which year is created for an empty client and where a running fiscal year ends,
 * so it is pinned.
 */
#include "core/controls/ClrComboBox.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/system/Clock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>

using testsupport::ErrorOf;
using testsupport::ScriptedMessages;
using testsupport::TempFolder;

namespace {

// Texts in display order with their blanks kept, so a test compares the exact item format, such as
// " 2025  EUR".
QStringList Items(const TFrYearBase& frame) {
    QStringList items;
    for (int i = 0; i < frame.CbYears()->count(); ++i)
        items << frame.CbYears()->itemText(i);
    return items;
}

// A client folder "001/" in a temporary data folder; today is 1 March 2025 unless a test says otherwise.
class FrameYearTest : public ::testing::Test {
protected:
    // CheckYear accepts years up to one above the system year. With 2025 pinned, 2026 is the last
    // valid year, and a test that needs a later one must move the date first.
    void SetUp() override { sys::SetToday(QDate(2025, 3, 1)); }
    // The pinned date outlives the fixture object, so without this reset it would leak into tests
    // that run later in the same process.
    void TearDown() override { sys::SetToday(std::nullopt); }

    // Ends in a slash because the tests append file names to it directly.
    QString Mand() const { return dir_.path() + "001/"; }
    // The four tables of a year with their default rows; `drop` names a table letter to remove again.
    void MakeYear(int year, QChar drop = {}) {
        // A failed ASSERT in this helper returns from the helper only; the calling test goes on.
        MakeFolder();
        ASSERT_TRUE(CreateYearTables(Mand(), "001", year));
        // The default QChar is null and means that the four tables stay complete.
        if (!drop.isNull()) {
            ASSERT_TRUE(QFile::remove(Mand() + BuildClientYearFileName("001", year, drop)));
        }
    }
    // Stops short of calling Fill, so that a test can still change the art, DefYear, BilMon or the
    // path before the folder is read.
    void Setup(TFrYearBase& frame) const {
        frame.SetArt('A');
        frame.SetFNr("001");
        frame.SetPathMand(Mand());
    }

    // Googletest builds a new fixture object for each test, so no test sees the tables of another.
    TempFolder dir_;
    ScriptedMessages boxes_; // no box may show unless a test looks for it
    // mkpath also succeeds for a folder that is already there, which lets MakeYear run several
    // times in one test.
    void MakeFolder() { ASSERT_TRUE(QDir().mkpath(Mand())); }
};

} // namespace

// A year is offered only if its R, P, O and U tables are all present. 2024 lacks R and drops out,
// yet the label still reads "2023 - 2025", as it shows only the lowest and the highest year.
TEST_F(FrameYearTest, ListsCompleteYearsNewestFirstAndSkipsAnIncompleteOne) {
    MakeYear(2023);
    MakeYear(2024, 'R');
    MakeYear(2025);
    EXPECT_EQ(FindClientYears(Mand(), "001"), QList<int>({2025, 2023}));

    TFrYEAR frame;
    Setup(frame);
    frame.Fill();
    EXPECT_EQ(Items(frame), QStringList({" 2025  EUR", " 2023  EUR"}));
    EXPECT_EQ(frame.LbYears()->text(), "2023 - 2025");
    EXPECT_EQ(frame.CbYears()->toolTip(), " von 2023 bis 2025 ");
    EXPECT_TRUE(frame.CbYears()->isEnabled());
    EXPECT_EQ(frame.MinYear(), 2023);
    EXPECT_EQ(frame.MaxYear(), 2025);
    EXPECT_FALSE(frame.IsSingleYear());
    // Ascending, the reverse of the combo box and of FindClientYears.
    EXPECT_EQ(frame.YearList(), QStringList({"2023", "2025"}));
    EXPECT_EQ(frame.Year(), 2025); // the current calendar year, as DefYear was 0 and the list empty
    EXPECT_EQ(frame.YearStr(), "2025");
    EXPECT_EQ(frame.GetYearCurrency(), "EUR");
    EXPECT_EQ(frame.width(), TFrYEAR::kWidth);
    EXPECT_EQ(frame.CbYears()->width(), 104);
    EXPECT_EQ(frame.CbYears()->x(), 0);
    EXPECT_TRUE(boxes_.asked().empty());

    // The second chooser has no label and only the hint.
    TFrYEAR9 frame9;
    Setup(frame9);
    frame9.Fill();
    EXPECT_EQ(Items(frame9), QStringList({" 2025  EUR", " 2023  EUR"}));
    EXPECT_EQ(frame9.findChild<QLabel*>("LbYears"), nullptr);
    EXPECT_EQ(frame9.CbYears()->toolTip(), " von 2023 bis 2025 ");
    EXPECT_EQ(frame9.width(), TFrYEAR9::kWidth);
    EXPECT_FALSE(frame9.IsMinYear());
    // The newest year is at index 0, so index 1 is 2023. IsMinYear follows the selection and
    // changes without another Fill.
    frame9.CbYears()->setCurrentIndex(1);
    EXPECT_TRUE(frame9.IsMinYear());
}

// findChild looks the parts up by object name at run time, so a renamed object shows up here and
// not at compile time.
TEST_F(FrameYearTest, ComponentsCarryTheirNames) {
    TFrYEAR frame;
    EXPECT_NE(frame.findChild<QFrame*>("PnYears"), nullptr);
    EXPECT_EQ(frame.findChild<QLabel*>("LbYears"), frame.LbYears());
    EXPECT_EQ(frame.findChild<TClrComboBox*>("CbYears"), frame.CbYears());
    EXPECT_EQ(frame.LbYears()->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_TRUE(frame.WithCurrency());
    EXPECT_TRUE(frame.AllYear());
    frame.SetAllYear(false);
    // isHidden reports an explicit hide even though the frame was never shown; isVisible would be
    // false in either case.
    EXPECT_TRUE(frame.LbYears()->isHidden());
}

// With one year there is nothing to choose, so the box is disabled but stays visible, and the
// label and the hint both change from a range to "nur 2025".
TEST_F(FrameYearTest, ASingleYearDisablesTheChoice) {
    MakeYear(2025);
    TFrYEAR frame;
    Setup(frame);
    frame.Fill();
    EXPECT_EQ(Items(frame), QStringList({" 2025  EUR"}));
    EXPECT_FALSE(frame.CbYears()->isEnabled());
    EXPECT_FALSE(frame.CbYears()->isHidden());
    EXPECT_EQ(frame.LbYears()->text(), "nur 2025");
    EXPECT_EQ(frame.CbYears()->toolTip(), "nur 2025");
    EXPECT_TRUE(frame.IsSingleYear());
    EXPECT_EQ(frame.GetYearCurrency(), "EUR");

    // Plain years: no currency, a narrower box.
    frame.SetWithCurrency(false);
    // The refill rebuilds the item texts without the code, and GetYearCurrency then has none to
    // return.
    frame.Fill();
    EXPECT_EQ(Items(frame), QStringList({" 2025"}));
    EXPECT_EQ(frame.GetYearCurrency(), "");
    EXPECT_EQ(frame.Year(), 2025);
    EXPECT_EQ(frame.CbYears()->width(), 64);
}

TEST_F(FrameYearTest, ItemsCarryTheCurrencyOfTheirYear) {
    // Has to come before the tables are made: under the fixture's date 2027 would lie beyond the
    // last valid year, 2026.
    sys::SetToday(QDate(2027, 2, 1));
    MakeYear(2001);
    MakeYear(2002);
    MakeYear(2026);
    MakeYear(2027);
    TFrYEAR9 frame;
    Setup(frame);
    frame.SetDefYear(2001);
    frame.Fill();
    // The currency changes between 2001 and 2002: the older year is listed in ATS, the later ones
    // in EUR.
    EXPECT_EQ(Items(frame), QStringList({" 2027  EUR", " 2026  EUR", " 2002  EUR", " 2001  ATS"}));
    EXPECT_EQ(frame.MinYear(), 2001);
    EXPECT_EQ(frame.MaxYear(), 2027);
    EXPECT_EQ(frame.GetYearCurrency(), "ATS");

    // Found years after 2025 only.
    for (int year : {2001, 2002}) {
        for (QChar letter : {'R', 'P', 'O', 'U'}) {
            ASSERT_TRUE(QFile::remove(Mand() + BuildClientYearFileName("001", year, letter)));
        }
    }
    // Fill reads the folder again, so the limits move from 2001 - 2027 to 2026 - 2027 together
    // with the files.
    frame.Fill();
    EXPECT_EQ(frame.MinYear(), 2026);
    EXPECT_EQ(frame.MaxYear(), 2027);
    EXPECT_EQ(frame.Year(), 2027); // DefYear 2001 is gone: the newest
}

TEST_F(FrameYearTest, AnItemWithoutCurrencyCodeIsRefused) {
    MakeYear(2025);
    TFrYEAR frame;
    Setup(frame);
    frame.Fill();
    // GetYearCurrency takes the code from the text of the selected item, so an item added by hand
    // after Fill is enough to confront it with a code other than ATS or EUR.
    frame.CbYears()->addItem(" 2024  DEM");
    frame.CbYears()->setCurrentIndex(1);
    EXPECT_EQ(ErrorOf([&] { frame.GetYearCurrency(); }), "Ungültige Währungsangabe [DEM]");
}

// When the folder holds no year, Fill creates the four tables for the pinned year 2025 and lists
// it as if it had been found, without asking the user.
TEST_F(FrameYearTest, AClientWithoutYearGetsTheCurrentYear) {
    MakeFolder();
    TFrYEAR frame;
    Setup(frame);
    frame.Fill();
    EXPECT_EQ(Items(frame), QStringList({" 2025  EUR"}));
    EXPECT_TRUE(frame.IsSingleYear());
    for (QChar letter : {'R', 'P', 'O', 'U'})
        EXPECT_TRUE(QFileInfo::exists(Mand() + BuildClientYearFileName("001", 2025, letter)))
            << letter.toLatin1();
    // With their default rows.
    EXPECT_EQ(SqlCountFile(frame.GetBelegFilePath(), "(bba = 'AA') AND (afwc = 'EUR')"), 1);
    // The new table starts with three group rows. GetGliedCount leaves such default rows out, so
    // its result differs from this raw count.
    EXPECT_EQ(SqlCountFile(frame.GetGliedFilePath(), ""), 3);
    EXPECT_EQ(SqlCountFile(frame.GetKontoFilePath(), "(sdel = True)"), 4);
    EXPECT_EQ(frame.GetBuchCount(), 0);
    EXPECT_TRUE(boxes_.asked().empty()) << boxes_.texts().join('|').toStdString();
}

TEST_F(FrameYearTest, OnlyThisProgramsTablesAreCreated) {
    MakeFolder();
    TFrYEAR frame;
    Setup(frame);
    // Replaces the 'A' from Setup. With 'F' an empty folder is no error and nothing is created:
    // the list stays empty, Year is 0 and IsSingleYear is false, since no year is not one year.
    frame.SetArt('F');
    frame.hide();
    frame.Fill();
    EXPECT_EQ(frame.CbYears()->count(), 0);
    EXPECT_EQ(frame.Year(), 0);
    EXPECT_FALSE(frame.IsSingleYear());
    EXPECT_EQ(frame.GetYearCurrency(), "");
    EXPECT_TRUE(frame.isHidden()); // an invisible frame stays invisible without items
    EXPECT_TRUE(QDir(Mand()).isEmpty());
}

TEST_F(FrameYearTest, AnInvisibleFrameShowsOnceItHasYears) {
    MakeYear(2024);
    TFrYEAR frame;
    Setup(frame);
    frame.hide();
    // Fill itself takes back the hide() once the list has an item; the test never calls show().
    frame.Fill();
    EXPECT_FALSE(frame.isHidden());
}

// Fill switches the change handler off while it works. An exception must not leave it off or the
// filling flag set, or later choices by the user would go unnoticed.
TEST_F(FrameYearTest, NoClientIsAnErrorAndTheHandlerComesBack) {
    MakeYear(2025);
    struct Case {
        const char* fnr;
        bool withFolder;
        const char* error;
    } cases[] = {
        {"", true, "Kein Mandant gewählt"},
        {"   ", true, "Kein Mandant gewählt"},
        {"001", false, "Kein Mandant gewählt"}, // never looked up wherever the program runs
        {"1000", true, "Ungültige Mandantennummer"},
    };
    for (const Case& c : cases) {
        TFrYEAR frame;
        Setup(frame);
        // A good fill comes first so that the failing one has items to drop; on a new frame a
        // count of 0 would prove nothing.
        frame.Fill();
        int calls = 0;
        frame.SetOnChange([&](QObject*) { ++calls; });
        // A blank number and a missing folder give the same message as no client, while "1000" is
        // present but has four digits and fails as invalid.
        frame.SetFNr(c.fnr);
        frame.SetPathMand(c.withFolder ? Mand() : QString());
        EXPECT_EQ(ErrorOf([&] { frame.Fill(); }), c.error) << c.fnr;
        EXPECT_EQ(frame.CbYears()->count(), 0) << c.fnr;
        EXPECT_FALSE(frame.IsFilling());
        EXPECT_TRUE(frame.IsChangeHandlerOn());
        EXPECT_EQ(calls, 0);
    }
}

// Fill finds no year and tries to create 2025, which fails because a folder cannot be made where a
// file has the same name. The exception reaches the caller, but the list is empty and the handler
// is back on.
TEST_F(FrameYearTest, AFailedCreationLeavesTheFrameEmpty) {
    // The client folder is missing and cannot be made: a file stands in its place.
    testsupport::WriteFile(dir_.path() + "001", "x");
    TFrYEAR frame;
    Setup(frame);
    EXPECT_THROW(frame.Fill(), AppException);
    EXPECT_EQ(frame.CbYears()->count(), 0);
    EXPECT_TRUE(frame.IsChangeHandlerOn());
    EXPECT_FALSE(frame.IsFilling());
}

// A DefYear without tables is no error and leads to the newest year, whether it falls in a gap
// such as 2024 or lies below the range such as 1999.
TEST_F(FrameYearTest, DefYearChoosesTheSelectedYear) {
    MakeYear(2022);
    MakeYear(2023);
    MakeYear(2025);
    struct Case {
        int defYear;
        int selected;
    } cases[] = {{2023, 2023}, {2022, 2022}, {2024, 2025}, {1999, 2025}, {2025, 2025}};
    for (const Case& c : cases) {
        // A new frame for each case keeps the selection of the previous one from influencing the
        // result.
        TFrYEAR frame;
        Setup(frame);
        frame.SetDefYear(c.defYear);
        frame.Fill();
        EXPECT_EQ(frame.Year(), c.selected) << c.defYear;
    }

    // DefYear 0 keeps the selected year on a refill.
    TFrYEAR frame;
    Setup(frame);
    frame.SetDefYear(2022);
    frame.Fill();
    // With 0, Fill remembers the selected year before it rebuilds the list. Index 1 of 2025, 2023,
    // 2022 is 2023; it is selected again and DefYear now holds it.
    frame.SetDefYear(0);
    frame.CbYears()->setCurrentIndex(1); // 2023
    frame.Fill();
    EXPECT_EQ(frame.Year(), 2023);
    EXPECT_EQ(frame.DefYear(), 2023);
}

TEST_F(FrameYearTest, TheFillNeverCallsTheOwnersHandler) {
    MakeYear(2023);
    MakeYear(2025);
    TFrYEAR frame;
    Setup(frame);
    std::vector<QObject*> senders;
    frame.SetOnChange([&](QObject* sender) { senders.push_back(sender); });
    frame.Fill();
    EXPECT_TRUE(senders.empty());
    EXPECT_TRUE(frame.IsChangeHandlerOn());
    // IsChangeHandlerOn tells that calls get through again; this checks that the owner's function
    // itself is still stored.
    ASSERT_TRUE(frame.OnChange());

    // A refill that changes the selection does not call it either.
    frame.SetDefYear(2023);
    // The selection moves from 2025 to 2023 here, a real index change that would reach the owner
    // if the handler were not off during Fill.
    frame.Fill();
    EXPECT_EQ(frame.Year(), 2023);
    EXPECT_TRUE(senders.empty());

    // A change by the user does, with the combo box as sender.
    frame.CbYears()->setCurrentIndex(0);
    // ASSERT, because the next line reads the first element.
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], frame.CbYears());
}

// On a case-sensitive file system the lower case names differ from the built ones, so the lookup
// has to ignore case, or Fill would take the client for empty and create 2025.
TEST_F(FrameYearTest, FolderMadeOnWindowsWithLowerCaseNames) {
    MakeYear(2024);
    for (QChar letter : {'R', 'P', 'O', 'U'}) {
        const QString name = BuildClientYearFileName("001", 2024, letter);
        ASSERT_TRUE(QFile::rename(Mand() + name, Mand() + name.toLower()));
    }
    TFrYEAR frame;
    Setup(frame);
    frame.SetPathMand(QString(Mand()).replace('/', '\\').chopped(1)); // backslashes, no trailing one
    // SetPathMand turns backslashes into slashes and adds the missing one at the end, so names can
    // be appended to PathMand.
    EXPECT_EQ(frame.PathMand(), Mand());
    frame.Fill();
    EXPECT_EQ(Items(frame), QStringList({" 2024  EUR"}));
    // The table name comes from the naming rule and stays upper case, while the file path takes
    // the spelling found in the folder.
    EXPECT_EQ(frame.GetBuchTableName(), "A001Y24U.DBF");
    EXPECT_EQ(frame.GetBuchFilePath(), Mand() + "a001y24u.dbf"); // spelt as on disk
    EXPECT_EQ(frame.GetBuchCount(), 0);
    EXPECT_EQ(frame.GetGliedCount(), 0);
    // No year was created beside it.
    EXPECT_FALSE(QFileInfo::exists(Mand() + "A001Y25R.DBF"));
}

TEST_F(FrameYearTest, TableNamesPathsAndCounts) {
    MakeYear(2024);
    TFrYEAR frame;
    Setup(frame);
    frame.Fill();
    ASSERT_EQ(frame.Year(), 2024);
    // Names are built from the selected year, and the Next variants from the year after it: 2024
    // gives Y24 and Y25. No table needs to exist for this.
    struct Case {
        QString actual;
        const char* expected;
    } cases[] = {
        {frame.GetBelegTableName(), "A001Y24R.DBF"},     {frame.GetGliedTableName(), "A001Y24P.DBF"},
        {frame.GetKontoTableName(), "A001Y24O.DBF"},     {frame.GetBuchTableName(), "A001Y24U.DBF"},
        {frame.GetExportTableName(), "A001Y24E.DBF"},    {frame.GetTableName('U'), "A001Y24U.DBF"},
        {frame.GetNextKontoTableName(), "A001Y25O.DBF"}, {frame.GetNextBelegTableName(), "A001Y25R.DBF"},
        {frame.GetNextBuchTableName(), "A001Y25U.DBF"},  {frame.GetNextGliedTableName(), "A001Y25P.DBF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
    EXPECT_EQ(frame.GetBelegFilePath(), Mand() + "A001Y24R.DBF");
    EXPECT_EQ(frame.GetGliedFilePath(), Mand() + "A001Y24P.DBF");
    EXPECT_EQ(frame.GetKontoFilePath(), Mand() + "A001Y24O.DBF");
    EXPECT_EQ(frame.GetBuchFilePath(), Mand() + "A001Y24U.DBF");
    // No 2025 table is on disk, so there is no spelling to take over and the path ends in the
    // built upper case name.
    EXPECT_EQ(frame.GetNextGliedFilePath(), Mand() + "A001Y25P.DBF");
    EXPECT_EQ(frame.GetNextBelegFilePath(), Mand() + "A001Y25R.DBF");
    EXPECT_EQ(frame.GetNextKontoFilePath(), Mand() + "A001Y25O.DBF");
    EXPECT_EQ(frame.GetNextBuchFilePath(), Mand() + "A001Y25U.DBF");

    // Only user groups count, and every booking.
    EXPECT_EQ(frame.GetGliedCount(), 0);
    // The counts are queried from the file on each call, so rows inserted after Fill show up
    // without a refill.
    SqlInsertFile(frame.GetGliedFilePath(), "(gnr,gbe,gart) VALUES (' 10','Waren','A')");
    EXPECT_EQ(frame.GetGliedCount(), 1);
    EXPECT_EQ(frame.GetBuchCount(), 0);
    SqlInsertFile(frame.GetBuchFilePath(), "(jahr,knr,bba,bbr) VALUES ('2024','9999','AA',10.00)");
    SqlInsertFile(frame.GetBuchFilePath(), "(jahr,knr,bba,bbr) VALUES ('2024','9998','AA',20.00)");
    EXPECT_EQ(frame.GetBuchCount(), 2);

    TFrYEAR9 frame9;
    Setup(frame9);
    // A second frame on the same folder sees the group inserted above. With 2024 as the only year
    // it is also the lowest.
    frame9.Fill();
    EXPECT_EQ(frame9.GetKontoCount(), 4);
    EXPECT_EQ(frame9.GetBelegCount(), 1);
    EXPECT_EQ(frame9.GetGliedCount(), 1);
    EXPECT_TRUE(frame9.IsMinYear());
    EXPECT_TRUE(boxes_.asked().empty()) << boxes_.texts().join('|').toStdString();

    // Without a year the names cannot be built.
    TFrYEAR empty;
    // The client number is checked before the year. Once it is valid, the year 0 of a frame that
    // was never filled is what fails.
    EXPECT_EQ(ErrorOf([&] { empty.GetBuchTableName(); }), "Ungültige Mandantennummer");
    empty.SetFNr("001");
    EXPECT_EQ(ErrorOf([&] { empty.GetBuchTableName(); }), "Ungültige Jahr '0'");
}

TEST_F(FrameYearTest, FiscalYearDates) {
    sys::SetToday(QDate(2025, 8, 1));
    MakeYear(2024);
    MakeYear(2025);
    // GetDatVon is the first day of month BilMon in the chosen year, and the fiscal year ends the
    // day before that date a year later. If that day has passed, GetDatBis gives it with its last
    // millisecond; otherwise it gives today at midnight. BilMon 3 in 2024 runs from 1 March 2024
    // to 28 February 2025, which is over by 15 March 2025, so the full end is returned.
    struct Case {
        QDate today;
        int year;
        int bilMon;
        QDateTime von;
        QDateTime bis;
        const char* vonStr;
        const char* bisStr;
    } cases[] = {
        // The fiscal year from July is over once 30 June has passed.
        {{2025, 7, 1},
         2024,
         7,
         {{2024, 7, 1}, {0, 0}},
         {{2025, 6, 30}, {23, 59, 59, 999}},
         "01.07.2024",
         "30.06.2025"},
        // On its last day it still ends today.
        {{2025, 6, 30}, 2024, 7, {{2024, 7, 1}, {0, 0}}, {{2025, 6, 30}, {0, 0}}, "01.07.2024", "30.06.2025"},
        {{2025, 3, 15}, 2024, 7, {{2024, 7, 1}, {0, 0}}, {{2025, 3, 15}, {0, 0}}, "01.07.2024", "15.03.2025"},
        {{2025, 3, 15},
         2024,
         1,
         {{2024, 1, 1}, {0, 0}},
         {{2024, 12, 31}, {23, 59, 59, 999}},
         "01.01.2024",
         "31.12.2024"},
        {{2025, 3, 15},
         2024,
         3,
         {{2024, 3, 1}, {0, 0}},
         {{2025, 2, 28}, {23, 59, 59, 999}},
         "01.03.2024",
         "28.02.2025"},
        {{2025, 3, 15}, 2025, 1, {{2025, 1, 1}, {0, 0}}, {{2025, 3, 15}, {0, 0}}, "01.01.2025", "15.03.2025"},
    };
    for (const Case& c : cases) {
        TFrYEAR frame;
        Setup(frame);
        frame.SetDefYear(c.year);
        frame.SetBilMon(c.bilMon);
        frame.Fill();
        // Moved only after Fill: the date getters read the clock when they are called, so the list
        // is built under the same date in each round and just the end date varies.
        sys::SetToday(c.today);
        ASSERT_EQ(frame.Year(), c.year);
        EXPECT_EQ(frame.GetDatVon(), c.von) << c.vonStr;
        EXPECT_EQ(frame.GetDatBis(), c.bis) << c.bisStr;
        EXPECT_EQ(frame.GetDatVonStr(), c.vonStr);
        EXPECT_EQ(frame.GetDatBisStr(), c.bisStr);
        sys::SetToday(QDate(2025, 8, 1));
    }
}
