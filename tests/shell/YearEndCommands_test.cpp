/*
 * Runs the year-end commands from the menu action through their dialogs to the result. Each test
 * starts the main window, notes how many messages the start raised, and prepares a callback that
 * reads the dialog and clicks a button once it is shown. Only then does it trigger the action, and
 * afterwards it checks the dialog's texts, the files or the year list, and that no further message
 * came.
 */
#include "core/controls/ClrComboBox.h"
#include "core/frames/FrameBELEG.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"
#include "support/WhenShown.h"
#include "yearend/FmNewY.h"
#include "yearend/FmUpdNum.h"
#include "yearend/FmVorY.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class YearEndCommandsTest : public MainWindowFixture {
protected:
    // The year context is made before the window, so it is there when FormActivate runs.
    std::unique_ptr<TFmMainAZU> Start() {
        CreateYContext();
        auto fm = std::make_unique<TFmMainAZU>();
        fm->FormActivate();
        return fm;
    }
    // Finds the entry by the year at the start of its text. A failing ASSERT here leaves only this
    // helper, not the calling test.
    void Select(TFmMainAZU& fm, int year) {
        auto* box = fm.FrYEAR0()->CbYears();
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).trimmed().startsWith(QString::number(year)))
                box->setCurrentIndex(i);
        ASSERT_EQ(fm.ActYear(), year);
    }
};

} // namespace

// "Jahresübertrag nach 2024..." from 2023 opens the rollover on the chosen year, which writes the new year.
TEST_F(YearEndCommandsTest, TheRolloverRunsFromTheMenu) {
    auto fm = Start();
    const size_t before = boxes_.asked().size(); // the start's own
    Select(*fm, 2023);
    // The two amounts differ on purpose: asa_a = 25.5 in the 2024 file shows that the new year
    // opens with the old abr and not with the old 10.
    SqlUpdateFile(fm->FrYEAR0()->GetBelegFilePath(), "ASA_A = 10, ABR = 25.5, AART = True, ASALDO = True",
                  "(bba = 'AA')");
    QString panel;
    // Must exist before the trigger, as the dialog is already expected to have been shown when
    // trigger returns.
    testsupport::WhenShown<TFmNewY> press([&](TFmNewY& dialog) {
        panel = dialog.PnFNr->text();
        dialog.BnOK->click();
    });
    fm->Action("M_NewYear")->trigger();
    EXPECT_TRUE(press.shown());
    EXPECT_TRUE(panel.endsWith("[EUR]")) << panel.toStdString();
    EXPECT_EQ(boxes_.asked().size(), before) << boxes_.texts().join('|').toStdString();
    EXPECT_EQ(
        SqlCountFile(ClientDir("001") + "A001Y24R.DBF", "(bba = 'AA') AND (abr = 25.5) AND (asa_a = 25.5)"),
        1);
}

// "Vorjahr erstellen..." makes the year before the oldest and lists it.
TEST_F(YearEndCommandsTest, ThePreviousYearRunsFromTheMenu) {
    auto fm = Start();
    const size_t before = boxes_.asked().size(); // the start's own
    QString caption, text;
    testsupport::WhenShown<TFmVorY> press([&](TFmVorY& dialog) {
        caption = dialog.windowTitle();
        text = dialog.LbTxt->text();
        dialog.BnOK->click();
    });
    fm->Action("M_PrevYear")->trigger();
    EXPECT_TRUE(press.shown());
    EXPECT_EQ(caption, "Vorjahr erstellen...");
    EXPECT_EQ(text, "VORJAHR 2021\r\n\r\n aus 2022 erstellen");
    // The oldest year was 2022, so the list now has to begin one year earlier.
    EXPECT_EQ(fm->FrYEAR0()->MinYear(), 2021);
    EXPECT_EQ(boxes_.asked().size(), before) << boxes_.texts().join('|').toStdString();
}

// "Belegnummer neu..." opens the renumbering on the chosen year's booking types.
TEST_F(YearEndCommandsTest, TheRenumberingOpensFromTheMenu) {
    auto fm = Start();
    const size_t before = boxes_.asked().size(); // the start's own
    // A single booking of type AA, so the dialog must offer exactly one type.
    SqlInsertFile(fm->FrYEAR0()->GetBuchFilePath(), "(KNR,BBA,BBN,BBR_SPL) VALUES ('4000','AA','0007',1)");
    // Starts at -1 so that a callback that never ran is not taken for an empty list.
    int items = -1;
    QString panel;
    testsupport::WhenShown<TFmUpdNum> close([&](TFmUpdNum& dialog) {
        items = dialog.FrBBA->GetItemCount();
        panel = dialog.PnFNr->text();
        dialog.BnCls->click();
    });
    fm->Action("M_BelegNum")->trigger();
    EXPECT_TRUE(close.shown());
    EXPECT_EQ(items, 1);
    EXPECT_EQ(panel, fm->FullMandYear());
    EXPECT_EQ(boxes_.asked().size(), before) << boxes_.texts().join('|').toStdString();
}
