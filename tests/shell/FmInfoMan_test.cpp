/*
 * Checks the yearly figures of a client in two layers: the sums that SumYearBookings returns, and
 * the same sums as the info form prints them. The fixture writes a small set of bookings into the
 * year tables of client 001 before each test. The form tests go through the main window, which is
 * activated first; its AcMandInfo action then opens the form, or brings up just a message box when
 * the year has no bookings. Both layers rest on the same rows, so a changed row means new expected
 * numbers in both.
 */
#include "core/controls/ClrComboBox.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "platform/db/Table.h"
#include "shell/FmInfoMan.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"
#include "support/WhenShown.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// One booking as the year information reads it.
struct InfoRow {
    // The account decides as much as the kind of booking: 9998 goes to the paid VAT and not to the
    // expenses, and 9991 counts in the gross income but not in the net income.
    const char* knr;
    const char* bart;
    const char* bsz;
    double bbr;
    double bne;
    double bst;
    // Set only in the W row, where both tax fields hold 40.00, matching the 40.00 expected as
    // output and as input VAT.
    double bst1;
    // A reversed booking has 99 and its reversal 98. Both still count as bookings, and their
    // amounts cancel out in the sums. A row with 21 is left out of the count as well as of the
    // sums.
    int bm1;
};

// Adds to whatever the table already holds. JAHR comes from the argument and not from the file
// name, so callers keep the two in step.
void AppendRows(const QString& file, int year, const std::vector<InfoRow>& rows) {
    db::Table t(file);
    t.Open();
    for (const InfoRow& r : rows) {
        t.Append();
        t.SetFieldValue("JAHR", QString::number(year));
        t.SetFieldValue("KNR", QString::fromUtf8(r.knr));
        t.SetFieldValue("BART", QString::fromUtf8(r.bart));
        t.SetFieldValue("BSZ", QString::fromUtf8(r.bsz));
        t.SetFieldValue("BBR", r.bbr);
        t.SetFieldValue("BNE", r.bne);
        t.SetFieldValue("BST", r.bst);
        t.SetFieldValue("BST_1", r.bst1);
        t.SetFieldValue("BM1", r.bm1);
        t.Post();
    }
}

// 2024 of client "001": every kind of row the sums tell apart. 2023: one booking of 100.00 on the system
// account 9998. 2022: no bookings.
class InfoManTest : public MainWindowFixture {
protected:
    // The base SetUp goes first, as the tables that AppendRows opens lie in its client folder.
    void SetUp() override {
        MainWindowFixture::SetUp();
        AppendRows(BuchFile(2024), 2024,
                   {
                       {"4000", "E", "U", 120.00, 100.00, 20.00, 0, 0},     // income with output VAT
                       {"5000", "A", "V", 60.00, 50.00, 10.00, 0, 99},      // expense, reversed
                       {"0700", "I", "V", 240.00, 200.00, 40.00, 0, 0},     // investment
                       {"9998", "A", "", 100.00, 100.00, 0, 0, 0},          // VAT paid
                       {"5100", "A", "W", 200.00, 200.00, 40.00, 40.00, 0}, // intra-community acquisition
                       {"5200", "A", "E", 30.00, 30.00, 30.00, 0, 0},       // import VAT
                       {"5000", "A", "V", -60.00, -50.00, -10.00, 0, 98},   // the reversal
                       {"4000", "E", "U", 1000.00, 1000.00, 0, 0, 21},      // left out everywhere
                       {"9991", "E", "", 12.00, 10.00, 0, 0, 0},            // income on a system account
                   });
        AppendRows(BuchFile(2023), 2023, {{"9998", "A", "", 100.00, 100.00, 0, 0, 0}});
    }
    QString BuchFile(int year) const { return ClientDir("001") + BuildClientYearFileName("001", year, 'U'); }
    // A label that is not found gives a text naming it, so the comparison fails with a readable
    // message instead of following a null pointer.
    static QString Text(const TFmInfoMan& form, const char* name) {
        QLabel* label = form.Field(name);
        return label ? label->text().trimmed() : QString("<missing %1>").arg(name);
    }
};

TEST_F(InfoManTest, SumsOfAYearByKindOfBooking) {
    const TYearInfo info = SumYearBookings(ClientDir("001"), BuildClientYearFileName("001", 2024, 'U'));
    EXPECT_EQ(info.bookings, 8) << "all but the row marked 21";
    EXPECT_EQ(info.reversals, 2) << "marks 98 and 99";
    // The input VAT of 40.00 is in effect that of the investment, because the 10.00 of the
    // reversed expense and the -10.00 of its reversal cancel out. The same 40.00 is also the
    // investment input tax that the gross result deducts.
    const struct {
        const char* name;
        Money value;
        double expected;
    } cases[] = {
        {"income gross: 120 + 12", info.incomeGross, 132.00},
        {"income net: the system account left out", info.incomeNet, 100.00},
        {"expenses gross: 60 + 200 + 30 - 60, not 9998", info.expensesGross, 230.00},
        {"expenses net: 50 + 200 + 30 - 50", info.expensesNet, 230.00},
        {"paid VAT: account 9998", info.paidVat, 100.00},
        {"investment input tax", info.investmentTax, 40.00},
        {"output VAT", info.outputVat, 20.00},
        {"input VAT: 10 + 40 - 10", info.inputVat, 40.00},
        {"import VAT", info.importVat, 30.00},
        {"intra-community output VAT", info.icOutputVat, 40.00},
        {"intra-community input VAT", info.icInputVat, 40.00},
        {"gross result: 132 - 230 + 100 - 40", info.GrossResult(), -38.00},
        {"net result: 100 - 230", info.NetResult(), -130.00},
    };
    // The expected value is turned into Money before comparing, so no binary rounding of a double
    // can make equal amounts differ.
    for (const auto& c : cases)
        EXPECT_EQ(c.value, Money::FromDouble(c.expected))
            << c.name << ": " << c.value.ToDecimalText().toStdString();
}

TEST_F(InfoManTest, TheWindowShowsTheYearAndFollowsItsChooser) {
    auto fm = std::make_unique<TFmMainAZU>();
    fm->FormActivate();
    ASSERT_EQ(fm->ActYear(), 2024);
    // Set up before the action is triggered further down, because the lambda has to be waiting
    // when the form appears. Its reject() closes the form again.
    testsupport::WhenShown<TFmInfoMan> look([&](TFmInfoMan& form) {
        EXPECT_EQ(form.windowTitle(), "Jahres-Info");
        EXPECT_EQ(Text(form, "LbFNr"), "001 Alpha GmbH");
        EXPECT_EQ(Text(form, "PnYear"), "vorhandene Jahre von 2022 bis 2024");
        EXPECT_EQ(form.FrYEAR9()->Year(), 2024) << "the main window's year";
        // The three counts are compared with the form's own year frame instead of fixed numbers.
        // The check for more than 0 accounts keeps the first comparison from passing on two zeros.
        EXPECT_EQ(Text(form, "LbKonten"), QString::number(form.FrYEAR9()->GetKontoCount()));
        EXPECT_EQ(Text(form, "LbGlied"), QString::number(form.FrYEAR9()->GetGliedCount()));
        EXPECT_EQ(Text(form, "LbBeleg"), QString::number(form.FrYEAR9()->GetBelegCount()));
        EXPECT_GT(form.FrYEAR9()->GetKontoCount(), 0) << "a new year has its default accounts";
        EXPECT_EQ(Text(form, "LbBuch"), "8");
        EXPECT_EQ(Text(form, "LbStorno"), "2");
        EXPECT_EQ(Text(form, "EdEinBrutto"), "132,00");
        EXPECT_EQ(Text(form, "EdEinNetto"), "100,00");
        // The form turns the sign of expenses and investment tax, so the gross column simply adds
        // up: 132,00 - 230,00 + 100,00 - 40,00 = -38,00.
        EXPECT_EQ(Text(form, "EdAusBrutto"), "-230,00") << "expenses negated";
        EXPECT_EQ(Text(form, "EdAusNetto"), "-230,00");
        EXPECT_EQ(Text(form, "EdBezUSt"), "100,00");
        EXPECT_EQ(Text(form, "EdVstInv"), "-40,00");
        EXPECT_EQ(Text(form, "LbGVBrutto"), "Verlust");
        EXPECT_EQ(Text(form, "EdGVBrutto"), "-38,00");
        EXPECT_EQ(Text(form, "LbGVNetto"), "Verlust");
        EXPECT_EQ(Text(form, "EdGVNetto"), "-130,00");
        EXPECT_EQ(Text(form, "EdUSt"), "20,00");
        EXPECT_EQ(Text(form, "EdVst"), "40,00");
        EXPECT_EQ(Text(form, "EdEUSt"), "30,00");
        EXPECT_EQ(Text(form, "EdUSt_IG"), "40,00");
        EXPECT_EQ(Text(form, "EdVst_IG"), "40,00");
        EXPECT_EQ(form.findChild<QFrame*>("PnGVBrutto")->frameShadow(), QFrame::Sunken);
        // A net-system client: the net column in bold.
        EXPECT_TRUE(form.Field("EdEinNetto")->font().bold());
        EXPECT_FALSE(form.Field("EdEinBrutto")->font().bold());
        EXPECT_FALSE(testsupport::SavePicture(form, "FmInfoMan").isEmpty());

        // The year with one booking of 100.00 on account 9998.
        TClrComboBox* years = form.FrYEAR9()->CbYears();
        // Searches by part of the entry's text. An entry that is not found would give index -1,
        // and the check of the year on the next line stops there before any figures are compared.
        years->setCurrentIndex(years->findText("2023", Qt::MatchContains));
        ASSERT_EQ(form.FrYEAR9()->Year(), 2023);
        EXPECT_EQ(Text(form, "LbBuch"), "1");
        EXPECT_EQ(Text(form, "LbStorno"), "0");
        EXPECT_EQ(Text(form, "EdBezUSt"), "100,00");
        // With no income and no expenses, the gross result is 0 - 0 + 100 - 0 = 100,00, a gain,
        // while the net result stays at 0,00 because paid VAT does not enter it.
        EXPECT_EQ(Text(form, "LbGVBrutto"), "Gewinn");
        EXPECT_EQ(Text(form, "EdGVBrutto"), "100,00");
        EXPECT_EQ(form.findChild<QFrame*>("PnGVBrutto")->frameShadow(), QFrame::Raised);
        EXPECT_EQ(Text(form, "LbGVNetto"), "Gewinn") << "a net result of 0 is a gain";
        EXPECT_EQ(Text(form, "EdGVNetto"), "0,00");
        form.reject();
    });
    fm->Action("AcMandInfo")->trigger();
    // Without this check the test would pass if the form never opened, as none of the expectations
    // in the lambda would have run.
    EXPECT_TRUE(look.shown());
    EXPECT_TRUE(boxes_.asked().empty()) << boxes_.texts().join(" | ").toStdString();
}

TEST_F(InfoManTest, AYearWithoutBookingsGivesOnlyTheErrorBox) {
    auto fm = std::make_unique<TFmMainAZU>();
    fm->FormActivate();
    // Here the year is changed in the main window's chooser, before the form is asked for.
    TClrComboBox* years = fm->FrYEAR0()->CbYears();
    years->setCurrentIndex(years->findText("2022", Qt::MatchContains));
    ASSERT_EQ(fm->ActYear(), 2022);
    testsupport::WhenShown<TFmInfoMan> look([](TFmInfoMan& form) { form.reject(); });
    fm->Action("AcMandInfo")->trigger();
    // Lets pending events run first, so that a form still waiting to appear would be noticed by
    // the check that follows.
    QApplication::processEvents();
    EXPECT_FALSE(look.shown());
    // Compares the whole list, so a second box would fail too. The path is read after the change
    // of year and therefore names the 2022 table.
    EXPECT_EQ(boxes_.texts(),
              QStringList{"Keine Daten vorhanden\r\n(" + fm->FrYEAR0()->GetBuchFilePath() + ")"});
}

} // namespace
