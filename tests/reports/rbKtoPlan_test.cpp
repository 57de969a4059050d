/*
 * Exports the printed chart of accounts to PDF or plain text and searches the extracted words,
 * mostly with patterns because the gaps between columns vary. The expected rows are taken from
 * KtoPlanLines(), so the print is compared with the program's own list. The page number test
 * writes its setting to ZARN.INI before it builds the form. The menu test calls PrintKtoPlan()
 * while a probe stands in as preview runner, so no window waits for a user.
 */
#include "core/model/RegIni.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "reports/rbKtoPlan.h"
#include "reports/rbReportForm.h"
#include "support/PdfWords.h"
#include "support/ProgramFixture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using testsupport::PdfText;

// Runs the preview without waiting for a user: records what it shows and closes it.
struct PreviewProbe {
    int pages = 0;
    rpt::PageDisplay display = rpt::PageDisplay::Single;
    rpt::ZoomMode zoom = rpt::ZoomMode::PageWidth;
    int runs = 0;
    QString caption;
    QString pdfName; // the file name the preview proposes for a PDF
    PreviewRunner previous;
    // The lambda holds this, so the probe must stay where it is and outlive the previews it
    // records. It copies the values while the preview is open and clicks BnClose last.
    PreviewProbe() {
        previous = SetPreviewRunner([this](rpt::TReportPreview& preview) {
            ++runs;
            preview.show();
            QApplication::processEvents();
            pages = preview.PageCount();
            display = preview.Display();
            zoom = preview.Zoom();
            caption = preview.windowTitle();
            pdfName = rpt::ProposedFileName(preview.report(), ".pdf");
            preview.findChild<QToolButton*>("BnClose")->click();
        });
    }
    // Puts back the earlier runner, or a later preview would call into a destroyed probe.
    ~PreviewProbe() { SetPreviewRunner(previous); }
};

class KtoPlanTest : public ProgramFixture {};

} // namespace

TEST_F(KtoPlanTest, PrintsEveryAccountWithKindAndCode) {
    TPKtoPlan form;
    rpt::Report& report = form.GetReport();
    EXPECT_EQ(report.documentName, "Umsatzsteuervoranmeldung");
    const QString pdf = tmp_.file("ktoplan.pdf");
    rpt::ExportPdf(report, pdf);
    const int pages = testsupport::ReadPdfInfo(pdf).pages;
    // The pages read back from the PDF must agree with the layout's own count. With fewer than
    // two, the title count below could not show that the title repeats.
    EXPECT_EQ(pages, report.Prepare().count());
    EXPECT_GE(pages, 2);
    const QString text = PdfText(pdf);
    EXPECT_EQ(text.count("Kontenrahmen"), pages); // the title on every page
    EXPECT_TRUE(text.contains(QRegularExpression("KtoArt\\s+Kennzahl")));
    EXPECT_TRUE(text.contains("Seite 1"));
    int accounts = 0;
    for (const TKtoPlanLine& line : KtoPlanLines()) {
        // A line with a klasse is a heading: it is matched by klasse and name, then skipped, so it
        // does not add to the account count.
        if (!line.klasse.isEmpty()) {
            EXPECT_TRUE(text.contains(
                QRegularExpression(line.klasse + "\\s+" + QRegularExpression::escape(line.name))))
                << line.name.toStdString();
            continue;
        }
        ++accounts;
        // Number, name and code are escaped because a dot or bracket in them would act as a
        // pattern sign.
        const QRegularExpression row(QRegularExpression::escape(line.knr) + "\\s+" +
                                     QRegularExpression::escape(line.name) + "\\s+" + line.kart + "\\s+" +
                                     QRegularExpression::escape(line.kkz));
        EXPECT_TRUE(text.contains(row)) << line.knr.toStdString();
    }
    // A shortened or empty list would pass the loop unnoticed; the fixed total catches that.
    EXPECT_EQ(accounts, 55);
    EXPECT_TRUE(text.contains(QRegularExpression("1100\\s+Anlagegüter\\s+3\\s+---")));
    EXPECT_TRUE(text.contains(QRegularExpression("9350\\s+Einkommensteuer\\s+5\\s+---")));
}

TEST_F(KtoPlanTest, PageNumberKindFromTheSettingsFile) {
    const std::vector<std::pair<int, QString>> cases = {{0, "Seite 1"}, {1, "Seite 1 von 2"}, {2, ""}};
    for (const auto& [setting, expected] : cases) {
        WriteParamIni("FmExtra_RgPageSet", setting, "ZARN.INI");
        TPKtoPlan form;
        const QString pdf = tmp_.file(QStringLiteral("ktoplan%1.pdf").arg(setting));
        rpt::ExportPdf(form.GetReport(), pdf);
        const QString first = PdfText(pdf, 1);
        if (expected.isEmpty()) {
            EXPECT_FALSE(first.contains("Seite")) << setting;
        } else {
            EXPECT_TRUE(first.contains(expected.trimmed())) << setting;
        }
        // "Seite 1" is also the start of "Seite 1 von 2", so the check above would accept the text
        // of setting 1 for setting 0.
        if (setting == 0) {
            EXPECT_FALSE(first.contains("Seite 1 von"));
        }
    }
}

TEST_F(KtoPlanTest, MenuEntryPreviewsTheChart) {
    PreviewProbe probe;
    PrintKtoPlan();
    EXPECT_EQ(probe.runs, 1);
    EXPECT_GE(probe.pages, 2);
    EXPECT_EQ(probe.display, rpt::PageDisplay::Single);
    // Its own name, though the design's document name is another report's.
    EXPECT_EQ(probe.caption, "Vorschau - Kontenrahmen");
    EXPECT_EQ(probe.pdfName, "Kontenrahmen.pdf");
}

TEST_F(KtoPlanTest, ExportsAsTextToo) {
    TPKtoPlan form;
    const QString text = rpt::ReportToText(form.GetReport());
    // Blanks rather than \s+ between the columns: the whole row has to stand on one line of the
    // text export.
    EXPECT_TRUE(text.contains(QRegularExpression("7750 +Rechts- und Steuerberatung +2 +9230")));
    EXPECT_TRUE(
        text.contains(QRegularExpression("\\d+\\. \\S+ \\d{4} - \\d\\d:\\d\\d"))); // print date and time
}
