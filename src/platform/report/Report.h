#pragma once

#include "platform/base/AppException.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportPages.h"
#include "platform/report/ReportUnits.h"
#include "platform/report/ReportVariable.h"
#include "platform/system/Clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The banded report engine. A report form builds its design once and hooks in its own code:
//
// clang-format off
//   rpt::Report r;                                 // A4, 10 mm margins; geometry in 1/1000 mm
//   r.documentName = "Kontodruck";
//   rpt::Section& s = r.main();
//   s.SetDataSource(std::make_unique<rpt::QueryDataSource>(query));  // or MemoryDataSource
//   s.pageHeader.height = 20000;
//   s.pageHeader.AddSystemVar("svPage", 150000, 0, 40000, 4000, rpt::SystemVarKind::PageNoDesc);
//   rpt::Group& g = s.AddGroup("KNR");             // header/footer per value; keepTogether, newPage
//   g.header.AddDataText("dbKNR", 0, 0, 20000, 4000, "KNR");
//   s.detail.height = 5000;
//   s.detail.AddDataText("dbBBR", 120000, 0, 30000, 4000, "BBR", "##,###,##0.00");
//   s.detail.beforePrint = [&](rpt::Band& b) { b.Get("dbBBR").SetBold(!s.AsMoney("BST").IsZero()); };
//   rpt::Variable& sum = s.AddSum("ppSum", "BBR"); // AddCount, AddCalc; condition; reset
//   sum.reset = rpt::Variable::Reset::Group;
//   sum.resetGroup = &g;
//   g.footer.AddVarText("vSum", 120000, 0, 30000, 4000, "ppSum", "##,###,##0.00");
//   rpt::ExportPdf(r, path);                       // or TReportPreview, PrintWithDialog, ExportText
// clang-format on
//
// Hooks run only in the layout pass (Report::Prepare); drawing replays the laid-out pages.
namespace rpt {

class Section;

// A break on a value of the records: header before the first record of each value, footer after its last.
class Group {
public:
    explicit Group(Section& section) : section_(&section) {}
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    QString field;                // break on this field's text
    std::function<QString()> key; // or on this value
    bool newPage = false;         // each value starts on a new page (not the first)
    int keepTogether = 0;         // units: the header starts a new page when less remains below it
    Band header{BandKind::GroupHeader};
    Band footer{BandKind::GroupFooter};
    // The text of the group's entry in the report's outline; the group's value unless set.
    std::function<QString()> outlineText;

    QString CurrentKey() const;

private:
    Section* section_;
};

// What the report is being prepared for; forms ask for it (some print shading only on paper and screen).
enum class DeviceType { Screen, Printer, PDF, Text };

// One run over a data source with its own bands: title, page header, groups, detail, summary, page
// footer. A report prints its visible sections in sequence, each from a new page.
class Section {
public:
    Section() = default;
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    QString name;
    bool visible = true;
    Band title{BandKind::Title};
    Band pageHeader{BandKind::PageHeader};
    Band detail{BandKind::Detail};
    Band summary{BandKind::Summary};
    Band pageFooter{BandKind::PageFooter};

    // Without a data source the detail band prints once.
    void SetDataSource(DataSource* source) { source_ = source; }
    void SetDataSource(std::unique_ptr<DataSource> source);
    DataSource* dataSource() const { return source_; }

    Group& AddGroup(const QString& field = {});
    const std::vector<std::unique_ptr<Group>>& groups() const { return groups_; }

    Variable& AddSum(const QString& name, const QString& field);
    Variable& AddCount(const QString& name);
    Variable& AddCalc(const QString& name, std::function<void(double& value)> onCalc);
    Variable* FindVariable(const QString& name) const;
    Variable& GetVariable(const QString& name) const; // throws when missing
    const std::vector<std::unique_ptr<Variable>>& variables() const { return variables_; }

    std::function<void()> beforePrint; // once per preparation, after the source is open
    std::function<void()> onNoData;    // the source is open and empty

    // The current record while the report is prepared (in a group footer: the group's last record).
    int RecNo() const { return recNo_; }
    int RecordCount() const;
    QVariant Value(const QString& field) const; // throws AppException for an unknown field
    QString AsString(const QString& field) const;
    // A number field; an amount field (a Money value) throws, as its double would not be exact: read it
    // with AsMoney.
    double AsFloat(const QString& field) const;
    // An amount: a Money value as it is, a number to the nearest 1/10000, NULL as 0.
    Money AsMoney(const QString& field) const;
    bool HasField(const QString& field) const;

    void SetRecNo(int recNo) { recNo_ = recNo; }

private:
    DataSource* source_ = nullptr;
    std::unique_ptr<DataSource> ownedSource_;
    std::vector<std::unique_ptr<Group>> groups_;
    std::vector<std::unique_ptr<Variable>> variables_;
    int recNo_ = -1;
};

// Raised by Report::Prepare when its page hook stops the preparation.
class ReportStopped : public AppException {
public:
    ReportStopped() : AppException(QStringLiteral("Die Ausgabe wurde abgebrochen.")) {}
};

// E-mail settings of a report: taken by the preview's e-mail button.
struct MailSettings {
    bool enabled = true;
    QStringList recipients;
    QString subject;
    QString attachmentName; // file name of the PDF; empty: the document name
};

class Report {
public:
    Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    ~Report();

    // The design's name; e-mail subjects start with it, and some designs share one.
    QString documentName;
    // What the report is called where a person sees it: the preview's caption, the print job, the PDF's
    // title and the file names proposed for it. The document name unless set.
    QString title;
    QString Title() const { return title.isEmpty() ? documentName : title; }
    PaperSize paper = kPaperA4;
    PageMargins margins;
    int tag = 0;
    DeviceType deviceType = DeviceType::Screen;
    QString textFileName; // file of file output (PDF, text) when the caller names none
    bool allowPrintToFile = true;
    bool duplex = false;
    MailSettings mail;
    // The outline: an entry for each group value printed (for a report without groups, one per page). The
    // preview shows it beside the pages when visible, and a PDF file carries it as its bookmarks.
    bool outlineEnabled = false;
    bool outlineVisible = true;

    // The first section exists from the start; reports of several sections add more.
    Section& main() { return *sections_.front(); }
    Section& AddSection(const QString& name = {});
    Section& GetSection(const QString& name);
    const std::vector<std::unique_ptr<Section>>& sections() const { return sections_; }

    std::function<void()> beforePrint; // each preparation, before the sections run
    // During preparation, told of each page begun (1-based); answering false stops the preparation, which
    // raises ReportStopped and leaves the report unprepared.
    std::function<bool(int pageNo)> onLayoutPage;

    // Date and time that the print-date variables show; the moment of preparation (sys::Now) unless set.
    void SetPrintTime(const QDateTime& time) { printTime_ = time; }
    QDateTime PrintTime() const { return printTime_.value_or(sys::Now()); }

    // Lays out all pages (running the data sources and hooks) unless done already; the page count is known
    // afterwards, before anything is drawn. Invalidate() makes the next call lay out anew. Defined with the
    // layout pass (ReportLayout.cpp).
    const PageList& Prepare();
    void Invalidate() { pages_.reset(); }
    bool IsPrepared() const { return pages_ != nullptr; }
    // During preparation: the page being filled (1-based).
    int CurrentPageNo() const { return currentPageNo_; }
    void SetCurrentPageNo(int pageNo) { currentPageNo_ = pageNo; }

private:
    std::vector<std::unique_ptr<Section>> sections_;
    std::unique_ptr<PageList> pages_;
    std::optional<QDateTime> printTime_;
    int currentPageNo_ = 0;
};

} // namespace rpt
