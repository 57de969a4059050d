/*
 * Checks how payments on account 9998 are collected from a client's yearly bookings tables, summed
 * over the marked rows and handed to the caller. The fixture writes the tables into a temporary
 * folder and fixes today's date; a dialog then reads the years from its first one up to today's.
 * Marking rows decides the sum, the text of the bottom panel and the state of the OK button. The
 * last test replaces the function that runs the dialog, so PickUStSum gets its answer without a
 * user.
 */
#include "platform/base/TempFiles.h"
#include "support/TestSupport.h"
#include "vat/VatFilesSupport.h"

#include "core/model/ClientYearTables.h"
#include "platform/system/Clock.h"
#include "vat/B_UStSum.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using vattest::M;

namespace {

// Client 001 with bookings tables for 2022 and 2024 (2023 missing); today is in 2024. Each year holds VAT
// payments on account 9998 among other bookings.
class UStSumTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The search for years ends at today's, so the date has to stand before a test looks for
        // files.
        sys::SetToday(QDate(2024, 6, 15));
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + u'/';
        auto row = [](const char* jahr, const char* knr, const char* bbn, const char* bne) {
            return QVariantHash{{"JAHR", jahr}, {"KNR", knr},       {"BBA", "BA"}, {"BZZ", "1"},
                                {"BBN", bbn},   {"BTE", "Zahlung"}, {"BNE", bne}};
        };
        // The row on 4000 must be left out. With the 2024 table the grid rows become 0: -600.00,
        // 1: -0.05, 2: -400.00 and 3: 250.10, the numbers the tests mark.
        ASSERT_TRUE(vattest::WriteBookings(folder_ + BuildClientYearFileName("001", 2022, u'U'),
                                           {row("2022", "9998", "0001", "-600.00"),
                                            row("2022", "4000", "0002", "-123.45"),
                                            row("2022", "9998", "0003", "-0.05")}));
        ASSERT_TRUE(vattest::WriteBookings(folder_ + BuildClientYearFileName("001", 2024, u'U'),
                                           {row("2024", "9998", "0004", "-400.00"),
                                            row("2024", "9997", "0005", "-77.00"),
                                            row("2024", "9998", "0006", "250.10")}));
    }
    // The date is kept outside the fixture and would otherwise reach later tests.
    void TearDown() override { sys::SetToday(std::nullopt); }
    // Replaces the marking, so an empty list leaves nothing marked. Static, so that the runners
    // without captures can call it.
    static void Mark(TFUstSum& fm, std::initializer_list<int> rows) {
        fm.DBGrid1->clearSelection();
        for (const int r : rows)
            fm.DBGrid1->selectionModel()->select(fm.DBGrid1->model()->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Column 1 joins BBA, BZZ and BBN: "BA", "1" and "0001" give "BA10001".
    static QString Beleg(TFUstSum& fm, int row) {
        return fm.DBGrid1->model()->index(row, 1).data().toString();
    }
    QTemporaryDir dir_{tmp::TempFilePattern("test")};
    QString folder_;
    testsupport::GermanFormat german_;
};

} // namespace

TEST_F(UStSumTest, CollectsThePaymentsOfTheYearsThatExist) {
    EXPECT_EQ(UStSumYearFiles(folder_, "001", 2022).size(), 2);
    EXPECT_EQ(UStSumYearFiles(folder_, "001", 2023).size(), 1);
    TFUstSum fm(folder_, 2022, "001", " 001 Muster  [2024]");
    EXPECT_EQ(fm.windowTitle(), "USt-Betrag errechnen");
    ASSERT_EQ(fm.RowCount(), 4);
    EXPECT_EQ(Beleg(fm, 0), "BA10001");
    EXPECT_EQ(Beleg(fm, 3), "BA10006");
    EXPECT_EQ(fm.PnBottom->text(), "    Keine Buchungen  markiert");
    EXPECT_EQ(fm.StBar->currentMessage(), " Buchungen markieren");
    EXPECT_FALSE(fm.BnOk->isEnabled());
    fm.show();
    EXPECT_TRUE(fm.DBGrid1->isVisible());
    EXPECT_FALSE(fm.PnEmpty->isVisible());
    Mark(fm, {0, 2});
    testsupport::SavePicture(fm, "FUstSum");
}

TEST_F(UStSumTest, SumsExactlyTheMarkedRows) {
    TFUstSum fm(folder_, 2022, "001", "x");
    struct Case {
        std::initializer_list<int> rows;
        const char* sum;
        const char* panel;
    };
    // The panel turns the sign: rows 0 and 2 give -600.00 - 400.00 = -1000.00, shown as 1.000,00,
    // while row 3 alone is shown as -250,10.
    const Case cases[] = {
        {{0, 2}, "-1000.00", "    2 Buchung(en) markiert - Summe: 1.000,00"},
        {{1}, "-0.05", "    1 Buchung(en) markiert - Summe: 0,05"},
        {{0, 1, 2, 3}, "-749.95", "    4 Buchung(en) markiert - Summe: 749,95"},
        {{3}, "250.10", "    1 Buchung(en) markiert - Summe: -250,10"},
    };
    for (const Case& c : cases) {
        Mark(fm, c.rows);
        EXPECT_EQ(fm.Result(), M(c.sum)) << c.panel;
        EXPECT_EQ(fm.PnBottom->text(), c.panel);
        EXPECT_TRUE(fm.BnOk->isEnabled());
    }
    Mark(fm, {});
    EXPECT_EQ(fm.Result(), Money());
    EXPECT_EQ(fm.PnBottom->text(), "    Keine Buchungen  markiert");
    EXPECT_FALSE(fm.BnOk->isEnabled());
}

// Visibility is asked after show(), since a child is not visible before its window is.
TEST_F(UStSumTest, AFirstYearAfterTodayFindsNothing) {
    EXPECT_TRUE(UStSumYearFiles(folder_, "001", 2025).isEmpty());
    TFUstSum fm(folder_, 2025, "001", "x");
    fm.show();
    EXPECT_EQ(fm.RowCount(), 0);
    EXPECT_FALSE(fm.DBGrid1->isVisible());
    EXPECT_TRUE(fm.PnEmpty->isVisible());
}

TEST_F(UStSumTest, TheOpenerGetsTheSumOnOkOnly) {
    // Only this first return value is the runner to restore; the second call would return the
    // lambda set here.
    UStSumRunner previous = SetUStSumRunner([](TFUstSum& fm) {
        Mark(fm, {0, 2});
        fm.BnOk->click();
        return fm.result();
    });
    EXPECT_EQ(PickUStSum(nullptr, folder_, 2022, "001", "x"), M("-1000.00"));
    SetUStSumRunner([](TFUstSum& fm) {
        Mark(fm, {0});
        fm.BnCancel->click();
        return fm.result();
    });
    // Cancelling gives no value rather than zero, although a row is marked.
    EXPECT_EQ(PickUStSum(nullptr, folder_, 2022, "001", "x"), std::nullopt);
    SetUStSumRunner(previous);
}
