#pragma once

#include "platform/report/Report.h"
#include "platform/report/ReportFormat.h"
#include "reports/rbPageParts.h" // AddPrintDateFooter

#include <QFont>
#include <QString>

// The pieces that the report forms' designs share: Arial texts in columns, the page head of title, client,
// period and page number, and the footer with the print date.
namespace rbd {

// A column of a design: left edge and width (units).
struct TCol {
    int left, width;
};

constexpr int kLine = 3800;       // one printed line
constexpr int kTextHeight = 3400; // a text in it
constexpr int kWidth = 190000;    // A4 less the margins

// A fixed text (bold unless said otherwise) and a field of the record in a column.
rpt::Element& Caption(rpt::Band& band, const QString& name, TCol c, int top, const QString& text,
                      bool bold = true, rpt::TextAlign align = rpt::TextAlign::Left);
rpt::Element& Field(rpt::Band& band, const QString& name, TCol c, int top, const QString& field,
                    const QString& format = {}, rpt::TextAlign align = rpt::TextAlign::Left);

// A4 with 10 mm margins and its document name.
void SetupPage(rpt::Report& report, const QString& documentName);
// The first 13 mm of a page header: title (lbTitle), client (lbMand, right), period (lbZeitr), page (svPage).
void AddPageHead(rpt::Band& header, const QString& title, const QString& client, const QString& period);

// A bold caption aligned as given.
inline rpt::Element& Caption(rpt::Band& band, const QString& name, TCol c, int top, const QString& text,
                             rpt::TextAlign align) {
    return Caption(band, name, c, top, text, true, align);
}

// A data text of one line (`height` high) in a column.
inline rpt::Element& Text(rpt::Band& band, const QString& name, TCol c, int top, int height,
                          const QString& field, const QString& format = {},
                          rpt::TextAlign align = rpt::TextAlign::Left) {
    rpt::Element& e = band.AddDataText(name, c.left, top, c.width, height, field, format);
    e.font = ReportArial(8);
    e.align = align;
    return e;
}

// A text that a hook fills.
inline rpt::Element& Label(rpt::Band& band, const QString& name, TCol c, int top, int height,
                           bool bold = false, rpt::TextAlign align = rpt::TextAlign::Left) {
    rpt::Element& e = band.AddLabel(name, c.left, top, c.width, height, {});
    e.font = ReportArial(8, bold);
    e.align = align;
    return e;
}

// The page number at the right of a page header.
inline rpt::Element& AddPageNumber(rpt::Band& header, int left, int top, int width) {
    rpt::Element& page =
        header.AddSystemVar(QStringLiteral("svPage"), left, top, width, 4000, rpt::SystemVarKind::PageNoDesc);
    page.font = ReportArial(8);
    page.align = rpt::TextAlign::Right;
    return page;
}

} // namespace rbd
