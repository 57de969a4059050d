/*
 * Builds the pieces that report designs have in common: captions and data fields placed by column,
 * the page setup and the page head. The elements are added to a band the caller passes in, and
 * Caption and Field return a reference to the new element so that the caller can adjust it
 * further.
 */
#include "reports/rbDesign.h"

#include "platform/report/ReportFormat.h"

namespace rbd {

rpt::Element& Caption(rpt::Band& band, const QString& name, TCol c, int top, const QString& text, bool bold,
                      rpt::TextAlign align) {
    rpt::Element& e = band.AddLabel(name, c.left, top, c.width, kTextHeight, text);
    e.font = ReportArial(8, bold);
    e.align = align;
    return e;
}

rpt::Element& Field(rpt::Band& band, const QString& name, TCol c, int top, const QString& field,
                    const QString& format, rpt::TextAlign align) {
    rpt::Element& e = band.AddDataText(name, c.left, top, c.width, kTextHeight, field, format);
    e.font = ReportArial(8);
    e.align = align;
    return e;
}

void SetupPage(rpt::Report& report, const QString& documentName) {
    report.documentName = documentName;
    report.paper = rpt::kPaperA4;
    report.margins = {10000, 10000, 10000, 10000};
}

void AddPageHead(rpt::Band& h, const QString& title, const QString& client, const QString& period) {
    h.AddLabel(QStringLiteral("lbTitle"), 0, 0, 110000, 7000, title).font = ReportArial(14, true);
    // Title and client share the top line: 110000 + 80000 units fill the 190000 between the
    // margins, as 140000 + 50000 do for the page number below. A wider element would run past the
    // right margin.
    rpt::Element& mand = h.AddLabel(QStringLiteral("lbMand"), 110000, 1000, 80000, 4500, client);
    mand.font = ReportArial(10, true);
    mand.align = rpt::TextAlign::Right;
    h.AddLabel(QStringLiteral("lbZeitr"), 0, 8000, 120000, 4000, period).font = ReportArial(8);
    rpt::Element& page =
        h.AddSystemVar(QStringLiteral("svPage"), 140000, 8000, 50000, 4000, rpt::SystemVarKind::PageNoDesc);
    page.font = ReportArial(8);
    page.align = rpt::TextAlign::Right;
}

} // namespace rbd
