/*
 * Runs the text export form TFmAscii on the fixture's year 2024 and reads back the file it writes.
 * SetUp stores a temporary folder as the form's output path before a test builds the form, so the
 * file name it proposes lies in that folder. The tests post bookings directly through the poster,
 * build the form on that year and then work its lists, month fields and buttons. What the form
 * shows therefore depends on the bookings posted before it was built.
 */
#include "../booking/FmBuchFixture.h"

#include "bookkeeping/exchange/FmAscii.h"
#include "core/controls/BtnEdit.h"
#include "core/controls/ClrComboBox.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/RegIni.h"
#include "support/ProgramFixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

class FmAsciiTest : public FmBuchTest {
protected:
    void SetUp() override {
        FmBuchTest::SetUp();
        program_ = std::make_unique<InstalledProgram>();
        WriteParamIni("FmAscii_EdPathFile", out_.path(), "ZARN.INI");
        WriteParamIni("FmAscii_ckbCloseWin", false, "ZARN.INI");
    }
    TAsciiSetup AsciiSetup() {
        TAsciiSetup s;
        s.fnr = "001";
        s.clientFolder = QFileInfo(files_.buch).absolutePath() + "/";
        s.panelText = " [001] Testfirma";
        s.year = 2024;
        return s;
    }
    // Dates the booking on the 10th of the month, so the months chosen here become the bounds the
    // form offers.
    void PostIn(int month, const char* gross) {
        auto e = Start("4000", QDate(2024, month, 10), "Ware");
        e.SetGross(M(gross), true);
        TBuchPoster(files_, e.MaxRate()).PostNew(e.RowToPost());
    }

    // Held by pointer because it must be built after the base fixture's SetUp, which a plain
    // member would precede.
    std::unique_ptr<InstalledProgram> program_;
    testsupport::TempFolder out_;
};

TEST_F(FmAsciiTest, AYearWithoutBookingsOffersOnlyTheAccounts) {
    ScriptedMessages quiet;
    TFmAscii fm(AsciiSetup());
    EXPECT_EQ(fm.windowTitle(), "Export in AscII-Datei");
    // Page 0 lists the booking columns and is hidden when the year has no rows, so the accounts
    // page has to become the current one.
    EXPECT_FALSE(fm.PageControl->isTabVisible(0));
    EXPECT_TRUE(fm.PageControl->isTabVisible(1));
    EXPECT_EQ(fm.PageControl->currentWidget(), fm.ClFieldsO);
    EXPECT_TRUE(fm.PnRecords->text().endsWith(" vorhanden"));
    EXPECT_FALSE(fm.PnZeitr->isEnabled());
    // The letter before the extension follows the page: O for accounts here, U for bookings in the
    // next test.
    EXPECT_EQ(fm.EdPathFile->text(), out_.path() + "A001Y24O.TXT");
}

TEST_F(FmAsciiTest, TheListsTheMonthBoundsAndTheExport) {
    ScriptedMessages answers;
    PostIn(3, "10.00");
    PostIn(7, "20.00");
    TFmAscii fm(AsciiSetup());
    testsupport::ActivateWindow(fm);
    ASSERT_EQ(fm.ClFieldsU->count(), 33);
    EXPECT_EQ(fm.ClFieldsU->item(0)->text(), "[JAHR]   [CHAR ( 4)] Belegjahr");
    EXPECT_EQ(fm.ClFieldsO->count(), 25);
    EXPECT_EQ(fm.PnRecords->text(), "2 Datensätze vorhanden");
    EXPECT_EQ(fm.EdMinMon->value(), 3);
    // The bounds come from the rows: bookings in March and July give 3 and 7.
    EXPECT_EQ(fm.EdMaxMon->value(), 7);
    EXPECT_EQ(fm.EdMaxMon->toolTip(), " Größtmöglicher Wert =  7 ");
    EXPECT_FALSE(fm.EdMinMon->isEnabled());
    testsupport::SavePicture(fm, "FmAscii");

    // the months keep from ≤ to
    fm.RbMinMax->setChecked(true);
    // Lowering the upper month below the lower one pulls the lower down: 7 to 7 becomes 3 to 3.
    fm.EdMinMon->setValue(7);
    fm.EdMaxMon->setValue(3);
    EXPECT_EQ(fm.EdMinMon->value(), 3);

    // no column ticked: no export
    fm.BnNotMark->click();
    EXPECT_FALSE(fm.BnOk->isEnabled());
    EXPECT_TRUE(fm.BnMark->isEnabled());
    fm.ClFieldsU->item(9)->setCheckState(Qt::Checked);  // BTE
    fm.ClFieldsU->item(11)->setCheckState(Qt::Checked); // BBR
    EXPECT_TRUE(fm.BnOk->isEnabled());

    // The upper month stands at 3, so it has to rise to 7 as well for the July row to be found.
    fm.EdMinMon->setValue(7);
    fm.BnOk->click();
    // Only July's 20,00 is written and March's 10,00 is left out. The header names the two ticked
    // columns in list order, amounts have a decimal comma and lines end in CR LF.
    EXPECT_EQ(ReadFile(out_.file("A001Y24U.TXT")), QByteArray("BTE;BBR\r\nWare;20,00\r\n"));
    EXPECT_EQ(answers.texts().last(),
              "EIN Datensatz wurde in die Datei\r\n\r\n" + out_.file("A001Y24U.TXT") + "\r\n\r\nexportiert");
    EXPECT_FALSE(fm.BnOk->isEnabled());

    // the extension picks the semicolon again and names the file
    fm.trenn_->button(1)->setChecked(true);
    fm.CbExtend->setCurrentIndex(2);
    EXPECT_EQ(fm.trenn_->checkedId(), 0);
    EXPECT_EQ(fm.EdPathFile->text(), out_.file("A001Y24U.CSV"));
}

TEST_F(FmAsciiTest, SettingsAreKeptAndPageDownOnTheLastYearDoesNothing) {
    ScriptedMessages quiet;
    PostIn(3, "10.00");
    {
        // This form is destroyed before the second is built, so the second can show these choices
        // only if they were stored.
        TFmAscii fm(AsciiSetup());
        fm.CbExtend->setCurrentIndex(1);
        fm.decTrenn_->button(1)->setChecked(true);
        fm.CbBegrenzer->setChecked(true);
    }
    TFmAscii fm(AsciiSetup());
    EXPECT_EQ(fm.CbExtend->currentIndex(), 1);
    EXPECT_EQ(fm.decTrenn_->checkedId(), 1);
    EXPECT_TRUE(fm.CbBegrenzer->isChecked());
    ASSERT_EQ(fm.FrYEAR9->CbYears()->count(), 1);
    QTest::keyClick(&fm, Qt::Key_PageDown);
    EXPECT_EQ(fm.FrYEAR9->Year(), 2024);
}

} // namespace
