/*
 * Checks what the report forms share: the appearance settings read from ZARN.INI, the way a form
 * is sent to the preview or a PDF, and the stored mail recipient. TPProbe is a minimal form that
 * reports its own destruction through a flag, and Probe replaces the preview runner to record
 * display and zoom. The output functions take a factory instead of a finished form, so the tests
 * can check that the form is freed after success, failure and cancelling. Settings are written
 * before Read() is called, and runners or progress makers that were replaced are put back.
 */
#include "core/model/RegIni.h"
#include "platform/base/AppException.h"
#include "platform/report/ReportOutput.h"
#include "reports/rbReportForm.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A small report form: one label, a page number and a print date, rows shaded.
class TPProbe : public TrbReportForm {
public:
    // The flag belongs to the caller and must outlive the form, since the destructor writes to it.
    // Null means that nobody asks.
    explicit TPProbe(int tag = 0, bool* destroyed = nullptr) : destroyed_(destroyed) {
        r_.documentName = "Journal";
        r_.tag = tag;
        rpt::Section& s = r_.main();
        s.pageHeader.height = 6000;
        s.pageHeader.AddSystemVar("svPage", 100000, 0, 50000, 5000, rpt::SystemVarKind::PageNoDesc);
        s.detail.height = 6000;
        s.detail.AddLabel("lbText", 0, 0, 50000, 5000, "Probezeile");
        s.pageFooter.height = 6000;
        s.pageFooter.AddSystemVar("svSysDate", 0, 0, 80000, 5000, rpt::SystemVarKind::PrintDateTime);
        // Comes last because it changes what was added above: it sets the row shading and switches
        // or hides svPage and svSysDate.
        ApplyReportAppearance(r_, TReportAppearance::Read());
    }
    ~TPProbe() override {
        if (destroyed_)
            *destroyed_ = true;
    }
    rpt::Report& GetReport() override { return r_; }

private:
    rpt::Report r_;
    bool* destroyed_;
};

class ReportFormTest : public ProgramFixture {};

struct Probe {
    rpt::PageDisplay display = rpt::PageDisplay::Single;
    rpt::ZoomMode zoom = rpt::ZoomMode::WholePage;
    int runs = 0;
    PreviewRunner previous;
    // Reads the settings without showing the preview, so there is nothing to close. The lambda
    // holds this, so the probe must not be moved while it is installed.
    Probe() {
        previous = SetPreviewRunner([this](rpt::TReportPreview& p) {
            ++runs;
            display = p.Display();
            zoom = p.Zoom();
        });
    }
    // Without this, the next preview would write into a probe that is gone.
    ~Probe() { SetPreviewRunner(previous); }
};

} // namespace

TEST_F(ReportFormTest, AppearanceSettingsAndTheirDefaults) {
    // Read before anything is written, so these are the values used for missing keys.
    TReportAppearance defaults = TReportAppearance::Read();
    EXPECT_TRUE(defaults.withClr);
    EXPECT_TRUE(defaults.sysDate);
    EXPECT_EQ(defaults.pageSet, 0);
    EXPECT_EQ(defaults.Zoom(), rpt::ZoomMode::WholePage);
    EXPECT_FALSE(defaults.pageContinue);
    EXPECT_FALSE(defaults.duplex);

    WriteParamIni("FmExtra_ckbWithClr", false, "ZARN.INI");
    WriteParamIni("FmExtra_ckbSDate", false, "ZARN.INI");
    WriteParamIni("fmextra_rgpageset", 1, "ZARN.INI"); // the filtered journal's spelling reaches the same key
    WriteParamIni("FmExtra_RgPageSize", 1, "ZARN.INI");
    WriteParamIni("FmExtra_ckbPageContinue", true, "ZARN.INI");
    WriteParamIni("FmExtra_ckbDuplex", true, "ZARN.INI");
    const TReportAppearance a = TReportAppearance::Read();
    EXPECT_FALSE(a.withClr);
    EXPECT_FALSE(a.sysDate);
    EXPECT_EQ(a.pageSet, 1);
    EXPECT_EQ(a.Zoom(), rpt::ZoomMode::PageWidth);
    EXPECT_TRUE(a.pageContinue);
    EXPECT_TRUE(a.duplex);

    // The constructor reads the settings just written, so the form starts unshaded, without a date
    // and with the page number that includes the total.
    TPProbe form;
    rpt::Report& r = form.GetReport();
    EXPECT_FALSE(r.main().detail.altColor.isValid());
    EXPECT_FALSE(r.main().pageFooter.Get("svSysDate").visible);
    EXPECT_EQ(r.main().pageHeader.Get("svPage").sysVar, rpt::SystemVarKind::PageSetDesc);

    // Applied to the same report a second time: shading that was off must come back, and pageSet 2
    // hides the page number instead of changing its kind.
    TReportAppearance none = a;
    none.pageSet = 2;
    none.withClr = true;
    ApplyReportAppearance(r, none);
    EXPECT_FALSE(r.main().pageHeader.Get("svPage").visible);
    EXPECT_EQ(r.main().detail.altColor, kAltRowColor);
    // The hidden field must also be absent from the output, not just marked invisible.
    EXPECT_EQ(rpt::ReportToText(r).count("Seite"), 0);
}

TEST_F(ReportFormTest, PreviewTakesZoomAndPageDisplay) {
    struct Case {
        int tag;
        bool continuous;
        int pageSize;
        rpt::PageDisplay display;
        rpt::ZoomMode zoom;
    };
    const std::vector<Case> cases = {
        {0, false, 0, rpt::PageDisplay::Single, rpt::ZoomMode::WholePage},
        {0, true, 1, rpt::PageDisplay::Continuous, rpt::ZoomMode::PageWidth},
        {99, false, 2, rpt::PageDisplay::TwoUp, rpt::ZoomMode::Percent100},
        {99, true, 0, rpt::PageDisplay::TwoUp, rpt::ZoomMode::WholePage}, // VAT forms: always two up
    };
    for (const Case& c : cases) {
        // A fresh probe for each case, so runs starts at 0 and no value is left from the case
        // before.
        Probe probe;
        TReportOutputRequest request;
        request.appearance.pageContinue = c.continuous;
        request.appearance.pageSize = c.pageSize;
        OutputReportForm([&] { return std::make_unique<TPProbe>(c.tag); }, request);
        // The first case expects the very values a probe starts with, so without this count it
        // would pass even if no preview ran.
        EXPECT_EQ(probe.runs, 1);
        EXPECT_EQ(probe.display, c.display) << c.tag;
        EXPECT_EQ(probe.zoom, c.zoom) << c.tag;
    }
}

TEST_F(ReportFormTest, PdfDeviceWritesTheNamedFileAndKeepsRecipients) {
    bool destroyed = false;
    TReportOutputRequest request;
    request.device = TReportDevice::PDF;
    request.fileName = tmp_.file("journal.pdf");
    request.recipients = {"buero@example.at"};
    request.subject = ReportMailSubject("Journal", 2024, "001 Muster GmbH");
    EXPECT_EQ(request.subject, "Journal 2024 von 001 Muster GmbH");
    // The client box's text as the evaluation dialog has it, with its leading blank: one blank after "von".
    EXPECT_EQ(ReportMailSubject("Umsatzsteuervoranmeldung", 2024, " [001] Alpha GmbH"),
              "Umsatzsteuervoranmeldung 2024 von [001] Alpha GmbH");
    // Must stand before the output call, so that the closing message is recorded for the check
    // below.
    testsupport::ScriptedMessages boxes;
    OutputReportForm([&] { return std::make_unique<TPProbe>(0, &destroyed); }, request);
    EXPECT_TRUE(destroyed); // freed after the output
    EXPECT_TRUE(QFileInfo(request.fileName).size() > 0);
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral("Die Datei '%1' wurde geschrieben.").arg(request.fileName)});
    EXPECT_EQ(request.recipients, QStringList{"buero@example.at"});
}

TEST_F(ReportFormTest, FailuresFreeTheFormAndReachTheCaller) {
    TReportOutputRequest request;
    // A factory that returns null gives the general error text.
    EXPECT_EQ(testsupport::ErrorOf(
                  [&] { OutputReportForm([] { return std::unique_ptr<TrbReportForm>(); }, request); }),
              "Fehler aufgetreten");
    EXPECT_EQ(testsupport::ErrorOf([&] {
                  // An error raised in the factory keeps its own text. The lambda has no return
                  // statement, so its return type is spelled out; deduced, it would be void and
                  // not fit the factory.
                  OutputReportForm(
                      []() -> std::unique_ptr<TrbReportForm> { RaiseError("Kein Datensatz vorhanden"); },
                      request);
              }),
              "Kein Datensatz vorhanden");
    bool destroyed = false;
    request.device = TReportDevice::PDF;
    // The folder does not exist, so the form is built and the writing fails after that. Only then
    // does the destroyed flag show that the form is freed on an error.
    request.fileName = tmp_.file("gibtsnicht/x.pdf");
    EXPECT_FALSE(testsupport::ErrorOf([&] {
                     OutputReportForm([&] { return std::make_unique<TPProbe>(0, &destroyed); }, request);
                 }).isEmpty());
    EXPECT_TRUE(destroyed);
}

TEST_F(ReportFormTest, RecipientPerClient) {
    const QString ini = tmp_.file("mand/DAT001.INI");
    // A file without an entry gives "office@", and so does an empty list written below. Of two
    // recipients, the first is read back.
    EXPECT_EQ(ReadReportRecipient(ini), "office@");
    WriteReportRecipient(ini, {});
    EXPECT_EQ(ReadReportRecipient(ini), "office@");
    WriteReportRecipient(ini, {"kanzlei@example.at", "zweite@example.at"});
    EXPECT_EQ(ReadReportRecipient(ini), "kanzlei@example.at");
}

TEST_F(ReportFormTest, ShortFormShowsThePreview) {
    Probe probe;
    bool destroyed = false;
    ShowReportForm([&] { return std::make_unique<TPProbe>(0, &destroyed); });
    EXPECT_EQ(probe.runs, 1);
    EXPECT_TRUE(destroyed);

    // Stopped while its pages are laid out: no preview, the form freed all the same.
    destroyed = false;
    // The maker returns a step function, and its false answer stops the layout. The earlier maker
    // is kept and put back after the call, as the replacement would stop later layouts too.
    rpt::ProgressMaker previous =
        rpt::SetProgressMaker([](QWidget*, const QString&) { return [](int, int) { return false; }; });
    testsupport::ScriptedMessages boxes;
    ShowReportForm([&] { return std::make_unique<TPProbe>(0, &destroyed); });
    rpt::SetProgressMaker(previous);
    // Still 1 from the first call; a preview of the stopped report would make it 2.
    EXPECT_EQ(probe.runs, 1);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(boxes.texts(), QStringList{"Die Ausgabe wurde abgebrochen."});
}
