/*
 * Tests the settings dialog against INI files in a temporary program environment. It loads stored
 * values or defaults, enables OK while something differs from the loaded state, and writes its
 * options when OK closes it. Most tests build the dialog directly and click controls found by
 * object name; the last goes through ShowExtra and answers from a callback. Results are read back
 * from the INI file, not from the controls, so they show what was really stored.
 */
#include "core/dialogs/FmExtra.h"
#include "core/model/RegIni.h"
#include "support/ProgramFixture.h"
#include "support/WhenShown.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FmExtraTest : public ProgramFixture {
protected:
    QString IniFile() const { return PathRec.ParamDir + "ZARN.INI"; }
    // Returns null for an unknown object name, and the callers use the result unchecked, so
    // renaming a control in the dialog means changing the tests too.
    static QCheckBox* Check(QWidget& d, const char* name) { return d.findChild<QCheckBox*>(name); }
    // Radio buttons are named by group and index: group rgPageSize with index 1 looks up
    // rgPageSize_1.
    static QRadioButton* Radio(QWidget& d, const char* group, int index) {
        return d.findChild<QRadioButton*>(QString("%1_%2").arg(group).arg(index));
    }
};

TEST_F(FmExtraTest, WithoutKeysTheDialogShowsItsDefaultsAndWritesNothingOnCancel) {
    // The defaults are visible only without stored values, and the last check needs a file that
    // did not exist before.
    ASSERT_FALSE(QFileInfo::exists(IniFile()));
    TFmExtra d(false, false, QString());
    EXPECT_EQ(d.windowTitle(), "Einstellungen");
    EXPECT_TRUE(Check(d, "ckbWithClr")->isChecked()) << "row colours change";
    EXPECT_TRUE(Check(d, "ckbSDate")->isChecked());
    EXPECT_FALSE(Check(d, "ckbDuplex")->isChecked());
    EXPECT_FALSE(Check(d, "ckbPageContinue")->isChecked());
    EXPECT_FALSE(Check(d, "ckbChangeFont")->isChecked());
    EXPECT_TRUE(Radio(d, "rgPageSet", 0)->isChecked()) << "\"Seite 1\"";
    EXPECT_TRUE(Radio(d, "rgPageSize", 1)->isChecked()) << "\"Seitenbreite\"";
    EXPECT_EQ(Radio(d, "rgPageSize", 1)->text(), "Seitenbreite");
    EXPECT_TRUE(Check(d, "ckbUStVonBis")->isHidden()) << "hidden unless the opener shows it";
    EXPECT_FALSE(d.Pages()->isTabVisible(1)) << "\"Weitere Vorgaben\" hidden unless the opener shows it";
    EXPECT_FALSE(d.BnOk()->isEnabled());
    d.BnCancel()->click();
    EXPECT_FALSE(QFileInfo::exists(IniFile())) << "Cancel writes nothing";
}

TEST_F(FmExtraTest, OkIsEnabledExactlyWhileAnOptionDiffers) {
    TFmExtra d(false, true, QString());
    d.show();
    // Each control changed and changed back: OK on after the first click, off after the second.
    const std::function<void()> flips[] = {
        [&] { Check(d, "ckbWithClr")->click(); },    [&] { Check(d, "ckbSDate")->click(); },
        [&] { Check(d, "ckbDuplex")->click(); },     [&] { Check(d, "ckbUStVonBis")->click(); },
        [&] { Check(d, "ckbChangeFont")->click(); }, [&] { Check(d, "ckbPageContinue")->click(); },
    };
    // Each pass ends where it began, so every control is tested alone against the loaded state.
    for (size_t i = 0; i < std::size(flips); ++i) {
        SCOPED_TRACE(i);
        flips[i]();
        EXPECT_TRUE(d.BnOk()->isEnabled());
        flips[i]();
        EXPECT_FALSE(d.BnOk()->isEnabled());
    }
    for (const char* group : {"rgPageSet", "rgPageSize"}) {
        SCOPED_TRACE(group);
        // The index selected at the start differs by group: 0 for rgPageSet, 1 for rgPageSize.
        // Index 2 is therefore a change in both.
        const int found = group == std::string("rgPageSet") ? 0 : 1;
        Radio(d, group, 2)->click();
        EXPECT_TRUE(d.BnOk()->isEnabled());
        Radio(d, group, found)->click();
        EXPECT_FALSE(d.BnOk()->isEnabled());
    }
    d.reject();
}

TEST_F(FmExtraTest, OkWritesAllEightOptionsUnderTheirKeys) {
    // The default of this group is 1, so a stored 0 shows that the file was read.
    WriteParamIni("FmExtra_rgPageSize", 0, "ZARN.INI");
    TFmExtra d(false, true, QString());
    EXPECT_TRUE(Radio(d, "rgPageSize", 0)->isChecked()) << "a stored value wins over the default";
    // ckbSDate is not clicked here but is expected in the file below: OK writes unchanged options
    // as well. ckbWithClr starts ticked, so its click stores false.
    Check(d, "ckbWithClr")->click();
    Check(d, "ckbDuplex")->click();
    Check(d, "ckbUStVonBis")->click();
    Check(d, "ckbChangeFont")->click();
    Check(d, "ckbPageContinue")->click();
    Radio(d, "rgPageSet", 2)->click();
    Radio(d, "rgPageSize", 2)->click();
    ASSERT_TRUE(d.BnOk()->isEnabled());
    d.BnOk()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const struct {
        const char* key;
        QVariant value;
    } expected[] = {
        {"FmExtra_ckbWithClr", false},  {"FmExtra_ckbSDate", true},        {"FmExtra_ckbDuplex", true},
        {"FmExtra_ckbUStVonBis", true}, {"FmExtra_rgPageSet", 2},          {"FmExtra_ckbChangeFont", true},
        {"FmExtra_rgPageSize", 2},      {"FmExtra_ckbPageContinue", true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        // Read with the opposite default: only a written value gives the expected one.
        const QVariant otherwise =
            e.value.typeId() == QMetaType::Bool ? QVariant(!e.value.toBool()) : QVariant(-1);
        // For an expected true the fallback is false, for a number it is -1, which is no button
        // index. A key that was never written thus fails the comparison.
        EXPECT_EQ(ReadParamIni(e.key, otherwise, "ZARN.INI"), e.value);
    }
    // The output side reads the page-set key by another spelling: keys are case-insensitive.
    EXPECT_EQ(ReadParamIni("FmExtra_RgPageSet", 0, "ZARN.INI").toInt(), 2);
}

TEST_F(FmExtraTest, TheMainWindowsPageShowsTheClientsGoodsAccountRange) {
    const QString datIni = tmp_.path() + "DAT001.INI";
    // Only the lower limit is stored, so the upper field has to show its default of 9990.
    WriteIniValue(datIni, "FmAswAZU_EdMinWKNR", 5000);
    TFmExtra d(true, true, datIni);
    ASSERT_TRUE(d.Pages()->isTabVisible(1));
    EXPECT_EQ(d.Pages()->tabText(1), "Weitere Vorgaben");
    auto* min = d.findChild<QLineEdit*>("EdMinWKNR");
    auto* max = d.findChild<QLineEdit*>("EdMaxWKNR");
    ASSERT_TRUE(min && max);
    EXPECT_EQ(min->text(), "5000");
    EXPECT_EQ(max->text(), "9990") << "the default of a missing key";
    // The range is for display here; neither field can be edited.
    EXPECT_FALSE(min->isEnabled());
    EXPECT_FALSE(max->isEnabled());
    EXPECT_FALSE(Check(d, "ckbUStVonBis")->isHidden());
    d.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::SavePicture(d, "FmExtra").isEmpty());
    d.Pages()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::SavePicture(d, "FmExtra-more").isEmpty());
    d.reject();
    // Getting the fallback -1 back proves the key is still missing: the 9990 on display was not
    // saved.
    EXPECT_EQ(ReadIniValue(datIni, "FmAswAZU_EdMaxWKNR", -1).toInt(), -1)
        << "the client values are never written";
}

TEST_F(FmExtraTest, ShowExtraAnswersWhetherItClosedWithOk) {
    // The order matters: cancelling first leaves the default in place, and the second pass then
    // stores the change.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        // Has to be set up before ShowExtra, which does not return until the dialog is closed.
        testsupport::WhenShown<TFmExtra> answer([&](TFmExtra& d) {
            // Lets pending events run first, so that the initial focus has settled.
            QTest::qWait(0);
            EXPECT_EQ(QApplication::focusWidget(), d.BnCancel()) << "the focus starts on \"Abbrechen\"";
            // OK is disabled while nothing differs, and clicking a disabled button does nothing,
            // so an option is changed first.
            Check(d, "ckbSDate")->click();
            (ok ? d.BnOk() : d.BnCancel())->click();
        });
        EXPECT_EQ(ShowExtra(nullptr, false, false, QString()), ok);
        EXPECT_TRUE(answer.shown());
        // After Cancel the option still reads true, its default; after OK it reads false, the
        // value just clicked.
        EXPECT_EQ(TExtraOptions::Read().sDate, !ok);
    }
}

} // namespace
