/*
 * Takes a report form from its creation to the screen, a printer or a PDF file, and applies the
 * user's appearance settings to a report's design. OutputReportForm makes the form through the
 * caller's factory, sets the device, duplex and mail data on its report, lays it out and then
 * branches by device; ShowReportForm is the short way to the preview. Preview and printing go
 * through two replaceable functions kept for the whole process, so a replacement stays in force
 * until the next call of its setter.
 */
#include "reports/rbReportForm.h"

#include "core/model/RegIni.h"
#include "platform/base/AppException.h"
#include "platform/report/ReportOutput.h"
#include "platform/system/Format.h"
#include "platform/ui/WaitCursor.h"

#include <QFileDialog>
#include <optional>

namespace {

const QString kSettingsFile = QStringLiteral("ZARN.INI");
// A generic office mailbox for the user to complete with the domain.
const QString kDefaultRecipient = QStringLiteral("office@");

// Returned by reference, so that SetPreviewRunner can assign to the one stored function.
PreviewRunner& CurrentRunner() {
    static PreviewRunner runner = [](rpt::TReportPreview& preview) { preview.exec(); };
    return runner;
}

PrintRunner& CurrentPrintRunner() {
    static PrintRunner runner = [](rpt::Report& report, QWidget* parent) {
        return rpt::PrintWithDialog(report, parent);
    };
    return runner;
}

} // namespace

TReportAppearance TReportAppearance::Read() {
    TReportAppearance a;
    a.withClr = ReadParamIni(QStringLiteral("FmExtra_ckbWithClr"), true, kSettingsFile).toBool();
    a.sysDate = ReadParamIni(QStringLiteral("FmExtra_ckbSDate"), true, kSettingsFile).toBool();
    a.pageSet = ReadParamIni(QStringLiteral("FmExtra_RgPageSet"), 0, kSettingsFile).toInt();
    a.pageSize = ReadParamIni(QStringLiteral("FmExtra_RgPageSize"), 0, kSettingsFile).toInt();
    a.pageContinue = ReadParamIni(QStringLiteral("FmExtra_ckbPageContinue"), false, kSettingsFile).toBool();
    a.duplex = ReadParamIni(QStringLiteral("FmExtra_ckbDuplex"), false, kSettingsFile).toBool();
    return a;
}

// A number outside the three choices, which the settings file could hold, falls back to the whole
// page.
rpt::ZoomMode TReportAppearance::Zoom() const {
    switch (pageSize) {
    case 1:
        return rpt::ZoomMode::PageWidth;
    case 2:
        return rpt::ZoomMode::Percent100;
    default:
        return rpt::ZoomMode::WholePage;
    }
}

void SetPageVarKind(rpt::Element& svPage, int pageSet) {
    // The third choice ("Keine") prints no page number.
    svPage.visible = pageSet == 0 || pageSet == 1;
    // With 2 or an unknown number the element is hidden, so the PageNoDesc it gets here does not
    // show.
    svPage.sysVar = pageSet == 1 ? rpt::SystemVarKind::PageSetDesc : rpt::SystemVarKind::PageNoDesc;
}

void ApplyReportAppearance(rpt::Report& report, const TReportAppearance& appearance) {
    // Looks at system variables alone; a label that happens to be named svPage keeps its state.
    auto applyBand = [&](rpt::Band& band) {
        for (const auto& e : band.elements()) {
            if (e->kind != rpt::ElementKind::SystemVar)
                continue;
            if (e->name.compare(QStringLiteral("svSysDate"), Qt::CaseInsensitive) == 0)
                e->visible = appearance.sysDate;
            if (e->name.compare(QStringLiteral("svPage"), Qt::CaseInsensitive) == 0)
                SetPageVarKind(*e, appearance.pageSet);
        }
    };
    for (const auto& s : report.sections()) {
        s->detail.altColor = appearance.withClr ? kAltRowColor : QColor();
        for (rpt::Band* band : {&s->title, &s->pageHeader, &s->detail, &s->summary, &s->pageFooter})
            applyBand(*band);
        // Groups hold their own header and footer, which the five section bands above do not
        // include.
        for (const auto& g : s->groups()) {
            applyBand(g->header);
            applyBand(g->footer);
        }
    }
    report.Invalidate();
}

PreviewRunner SetPreviewRunner(PreviewRunner runner) {
    // Copied before the assignment below, which overwrites the object that CurrentRunner refers
    // to.
    PreviewRunner previous = CurrentRunner();
    // An empty function brings back the default, so the stored one is not left empty and
    // RunPreview can call it unchecked.
    if (runner)
        CurrentRunner() = std::move(runner);
    else
        CurrentRunner() = [](rpt::TReportPreview& preview) { preview.exec(); };
    return previous;
}

PrintRunner SetPrintRunner(PrintRunner runner) {
    PrintRunner previous = CurrentPrintRunner();
    if (runner)
        CurrentPrintRunner() = std::move(runner);
    else
        CurrentPrintRunner() = [](rpt::Report& report, QWidget* parent) {
            return rpt::PrintWithDialog(report, parent);
        };
    return previous;
}

void RunPreview(rpt::TReportPreview& preview) {
    CurrentRunner()(preview);
}

// The request also carries a result: recipients is overwritten at the end, even after a cancelled
// file dialog, while a stop during the layout returns early and leaves it as it was.
void OutputReportForm(const ReportFormFactory& create, TReportOutputRequest& request) {
    // The hourglass while the form is made and the report laid out; not over the preview.
    std::optional<ui::WaitCursor> wait(std::in_place);
    std::unique_ptr<TrbReportForm> form = create();
    if (!form)
        RaiseError(QStringLiteral("Fehler aufgetreten"));
    // The report belongs to the form, which therefore has to live until the preview, print or
    // export is over.
    rpt::Report& report = form->GetReport();
    if (!request.fileName.isEmpty())
        report.textFileName = request.fileName;
    report.allowPrintToFile = true;
    // Set before the layout, because hooks such as TPSalde's beforePrint read the device to decide
    // on shading and footer.
    report.deviceType = request.device == TReportDevice::Printer ? rpt::DeviceType::Printer
                        : request.device == TReportDevice::PDF   ? rpt::DeviceType::PDF
                                                                 : rpt::DeviceType::Screen;
    report.duplex = request.appearance.duplex;
    report.mail.enabled = true;
    report.mail.recipients = request.recipients;
    report.mail.attachmentName = request.fileName;
    report.mail.subject = request.subject;
    report.Invalidate();
    // A long report shows its pages as they are laid out; a stop there ends the output.
    if (!rpt::PrepareShowingProgress(report, request.parent))
        return;
    wait.reset();

    switch (request.device) {
    case TReportDevice::Screen: {
        rpt::TReportPreview preview(report, request.parent);
        preview.SetZoom(request.appearance.Zoom());
        // Tag 99 takes precedence over the user's choice of continuous pages.
        preview.SetPageDisplay(report.tag == 99                  ? rpt::PageDisplay::TwoUp
                               : request.appearance.pageContinue ? rpt::PageDisplay::Continuous
                                                                 : rpt::PageDisplay::Single);
        RunPreview(preview);
        break;
    }
    case TReportDevice::Printer:
        CurrentPrintRunner()(report, request.parent);
        break;
    case TReportDevice::PDF: {
        // A path from the request or the form itself is used without asking. A cancelled dialog
        // gives an empty string, and nothing is exported.
        QString path = report.textFileName;
        if (path.isEmpty())
            path = QFileDialog::getSaveFileName(request.parent, QStringLiteral("Speichern unter"),
                                                rpt::ProposedFileName(report, QStringLiteral(".pdf")),
                                                QStringLiteral("PDF-Dateien (*.pdf)"));
        if (!path.isEmpty())
            rpt::ExportPdfShowingProgress(report, path, request.parent);
        break;
    }
    }
    request.recipients = report.mail.recipients;
}

void ShowReportForm(const ReportFormFactory& create, QWidget* parent) {
    // The hourglass while the form is made and the report laid out; not over the preview.
    std::optional<ui::WaitCursor> wait(std::in_place);
    std::unique_ptr<TrbReportForm> form = create();
    if (!form)
        RaiseError(QStringLiteral("Fehler aufgetreten"));
    rpt::Report& report = form->GetReport();
    report.deviceType = rpt::DeviceType::Screen;
    report.Invalidate();
    if (!rpt::PrepareShowingProgress(report, parent))
        return;
    rpt::TReportPreview preview(report, parent);
    wait.reset();
    RunPreview(preview);
}

// Document name "Saldenliste", year 2021 and caption " Testfirma" give "Saldenliste 2021 von
// Testfirma".
QString ReportMailSubject(const QString& documentName, int year, const QString& clientCaption) {
    // The client box's text starts with a blank, which would double the one before it.
    return txt::Format(QStringLiteral("%s %d von %s"), {documentName, year, clientCaption.trimmed()});
}

QString ReadReportRecipient(const QString& clientIniFile) {
    return ReadIniValue(clientIniFile, QStringLiteral("FmAswAZU_EMail"), kDefaultRecipient).toString();
}

// Keeps the first recipient alone; an empty list leaves the stored address unchanged.
void WriteReportRecipient(const QString& clientIniFile, const QStringList& recipients) {
    if (!recipients.isEmpty())
        WriteIniValue(clientIniFile, QStringLiteral("FmAswAZU_EMail"), recipients.first());
}
