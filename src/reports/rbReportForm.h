#pragma once

#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

// The base of every report form: it owns one report with its data and hooks and is never shown itself.
class TrbReportForm : public QObject {
    Q_OBJECT
public:
    explicit TrbReportForm(QObject* owner = nullptr) : QObject(owner) {}
    ~TrbReportForm() override = default;
    virtual rpt::Report& GetReport() = 0;
};

// The row shading of the designs (the light 3D colour).
inline const QColor kAltRowColor = QColor(227, 227, 227);

// The appearance settings shared by the report forms ("FmExtra_" keys of "ZARN.INI", section of the
// program kind), with the output procedure's defaults.
struct TReportAppearance {
    bool withClr = true;       // FmExtra_ckbWithClr: every other detail row shaded
    bool sysDate = true;       // FmExtra_ckbSDate: print date and time shown
    int pageSet = 0;           // FmExtra_RgPageSet: 0 "Seite n", 1 "Seite n von m", 2 no page number
    int pageSize = 0;          // FmExtra_RgPageSize: preview zoom 0 whole page, 1 page width, 2 100 %
    bool pageContinue = false; // FmExtra_ckbPageContinue: continuous pages in the preview
    bool duplex = false;       // FmExtra_ckbDuplex

    static TReportAppearance Read();
    rpt::ZoomMode Zoom() const;
};

// The page number by "FmExtra_RgPageSet": 0 "Seite n", 1 "Seite n von m", 2 none.
void SetPageVarKind(rpt::Element& svPage, int pageSet);

// Applies the first three settings to a report's design: the detail bands' second colour, every element
// named "svSysDate" and the kind of every element named "svPage" (hidden for the third choice).
void ApplyReportAppearance(rpt::Report& report, const TReportAppearance& appearance);

enum class TReportDevice { Screen, Printer, PDF };

// What the output procedure needs from its caller (the evaluation dialog or another opener).
struct TReportOutputRequest {
    TReportDevice device = TReportDevice::Screen;
    QString fileName;             // the output frame's path edit; empty keeps the report's own
    QStringList recipients;       // e-mail recipients; after the output, the report's list
    QString subject;              // e-mail subject
    TReportAppearance appearance; // the caller's settings (TReportAppearance::Read() for the file's)
    QWidget* parent = nullptr;
};

using ReportFormFactory = std::function<std::unique_ptr<TrbReportForm>()>;

// The output procedure from creating the form to freeing it: hourglass, create, device and file settings,
// preview zoom and page display (two pages side by side for reports with tag 99), duplex, e-mail settings,
// print to the device; report and form are freed and the cursor restored on every path. Errors propagate.
void OutputReportForm(const ReportFormFactory& create, TReportOutputRequest& request);

// The short form: create, preview on the screen, free.
void ShowReportForm(const ReportFormFactory& create, QWidget* parent = nullptr);

// "%s %d von %s": document name, year, client caption without its leading and trailing blanks.
QString ReportMailSubject(const QString& documentName, int year, const QString& clientCaption);

// The e-mail recipient kept per client ("FmAswAZU_EMail" in the client settings file).
QString ReadReportRecipient(const QString& clientIniFile);
void WriteReportRecipient(const QString& clientIniFile, const QStringList& recipients);

// Shows the preview for a prepared report and waits until it is closed. Tests may replace how it is run.
using PreviewRunner = std::function<void(rpt::TReportPreview& preview)>;
PreviewRunner SetPreviewRunner(PreviewRunner runner);
void RunPreview(rpt::TReportPreview& preview);

// Prints a prepared report on a printer the user chooses; false when cancelled. Tests may replace it.
using PrintRunner = std::function<bool(rpt::Report& report, QWidget* parent)>;
PrintRunner SetPrintRunner(PrintRunner runner);
