/*
 * Changes print settings in TFmExtra and checks that later previews and printouts follow them,
 * opening it once from the evaluation dialog and once from the main window. The fixture swaps the
 * preview and print runners for lambdas: one stores the zoom and display modes in members, the
 * other prints into printed.pdf, whose words Printed reads back. OpenJournal builds its dialog
 * from the main window's choice, so it needs the activated window of SetUp.
 */
#include "core/dialogs/FmExtra.h"
#include "core/frames/FrameBTN5.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "reports/FmAswAZU.h"
#include "reports/JournalFixture.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"
#include "support/PdfWords.h"
#include "support/WhenShown.h"

#include <QAction>
#include <QCheckBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The evaluation dialog of client "001" on the journal page, its previews and printouts recorded.
class AswSettingsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        AppendBookings(ClientDir("001"), "001", 2024, FixtureYear2024());
        fm_ = std::make_unique<TFmMainAZU>();
        fm_->FormActivate();
        // The setter hands back the runner it replaces, kept for TearDown. The members stay empty
        // until a preview is made, so a click that opens none fails the comparison instead of
        // passing on a default.
        previousPreview_ = SetPreviewRunner([this](rpt::TReportPreview& p) {
            zoom_ = p.Zoom();
            display_ = p.Display();
        });
        previousPrint_ = SetPrintRunner([this](rpt::Report& report, QWidget*) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(tmp_.path() + "printed.pdf");
            rpt::PrintToPrinter(report, printer);
            return true;
        });
    }
    void TearDown() override {
        // Both lambdas hold this, so they are replaced before the window and the fixture's folder
        // go.
        SetPreviewRunner(previousPreview_);
        SetPrintRunner(previousPrint_);
        fm_.reset();
        MainWindowFixture::TearDown();
    }
    std::unique_ptr<TFmAswAZU> OpenJournal() {
        auto d = std::make_unique<TFmAswAZU>(fm_->AswChoice());
        // Init opens the page that belongs to the tag, so the tag is set first; 201 gives the
        // journal.
        d->ShowTag = 201;
        d->Init();
        return d;
    }
    QString Printed(TFmAswAZU& d) {
        d.FrBTN5->BnPrnt()->click();
        return testsupport::PdfText(tmp_.path() + "printed.pdf");
    }

    std::unique_ptr<TFmMainAZU> fm_;
    std::optional<rpt::ZoomMode> zoom_;
    std::optional<rpt::PageDisplay> display_;

private:
    PreviewRunner previousPreview_;
    PrintRunner previousPrint_;
};

TEST_F(AswSettingsTest, TheSettingsDialogsChangeShowsInTheNextPreview) {
    auto d = OpenJournal();
    d->FrBTN5->BnPrev()->click();
    EXPECT_EQ(zoom_, rpt::ZoomMode::WholePage) << "the output's own default without a key";
    EXPECT_EQ(display_, rpt::PageDisplay::Single);
    const QString before = Printed(*d);
    EXPECT_TRUE(before.contains("Seite 1")) << before.toStdString();

    // "Einstellungen": 100 %, continuous pages, no page number; the VAT check box is offered here.
    testsupport::WhenShown<TFmExtra> change([](TFmExtra& extra) {
        EXPECT_FALSE(extra.Pages()->isTabVisible(1)) << "the first page only";
        EXPECT_FALSE(extra.findChild<QCheckBox*>("ckbUStVonBis")->isHidden());
        extra.findChild<QRadioButton*>("rgPageSize_2")->click();
        extra.findChild<QCheckBox*>("ckbPageContinue")->click();
        extra.findChild<QRadioButton*>("rgPageSet_2")->click();
        extra.BnOk()->click();
    });
    d->BitBtn1->click();
    ASSERT_TRUE(change.shown());
    // This is the dialog that previewed before the change, so the settings have to be read afresh
    // at each output and not once in Init.
    d->FrBTN5->BnPrev()->click();
    EXPECT_EQ(zoom_, rpt::ZoomMode::Percent100);
    EXPECT_EQ(display_, rpt::PageDisplay::Continuous);
    const QString after = Printed(*d);
    // A booking text proves that the page was printed, so the missing page number below is not
    // just an empty PDF.
    EXPECT_TRUE(after.contains("Wareneinkauf EU"));
    EXPECT_FALSE(after.contains("Seite 1")) << "no page number";

    // Cancel changes nothing.
    testsupport::WhenShown<TFmExtra> cancel([](TFmExtra& extra) {
        // A size other than the one in force, so a cancelled dialog that stored it would change
        // the zoom checked below.
        extra.findChild<QRadioButton*>("rgPageSize_0")->click();
        extra.BnCancel()->click();
    });
    d->BitBtn1->click();
    ASSERT_TRUE(cancel.shown());
    d->FrBTN5->BnPrev()->click();
    EXPECT_EQ(zoom_, rpt::ZoomMode::Percent100);
    EXPECT_TRUE(boxes_.asked().empty());
}

TEST_F(AswSettingsTest, TheMainWindowOpensTheSettingsWithTheClientPage) {
    testsupport::WhenShown<TFmExtra> look([](TFmExtra& extra) {
        EXPECT_TRUE(extra.Pages()->isTabVisible(1));
        EXPECT_FALSE(extra.findChild<QCheckBox*>("ckbUStVonBis")->isHidden());
        // The click toggles the box, so Continuous results only from the unticked state of a
        // client without stored settings.
        extra.findChild<QCheckBox*>("ckbPageContinue")->click();
        extra.BnOk()->click();
    });
    fm_->Action("M_Einstellungen")->trigger();
    ASSERT_TRUE(look.shown());
    // A dialog opened afterwards previews with the new setting.
    auto d = OpenJournal();
    d->FrBTN5->BnPrev()->click();
    EXPECT_EQ(display_, rpt::PageDisplay::Continuous);
}

} // namespace
