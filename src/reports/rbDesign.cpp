#include "reports/rbDesign.h"

#include "platform/report/ReportFormat.h"

namespace rbd {

QFont Arial(bool bold, int size) {
    return rpt::ReportFont(QStringLiteral("Arial"), size, bold);
}

rpt::Element& Caption(rpt::Band& band, const QString& name, TCol c, int top, const QString& text, bool bold,
                      rpt::TextAlign align) {
    rpt::Element& e = band.AddLabel(name, c.left, top, c.width, kTextHeight, text);
    e.font = Arial(bold);
    e.align = align;
    return e;
}

rpt::Element& Field(rpt::Band& band, const QString& name, TCol c, int top, const QString& field,
                    const QString& format, rpt::TextAlign align) {
    rpt::Element& e = band.AddDataText(name, c.left, top, c.width, kTextHeight, field, format);
    e.font = Arial();
    e.align = align;
    return e;
}

void SetupPage(rpt::Report& report, const QString& documentName) {
    report.documentName = documentName;
    report.paper = rpt::kPaperA4;
    report.margins = {10000, 10000, 10000, 10000};
}

void AddPageHead(rpt::Band& h, const QString& title, const QString& client, const QString& period) {
    h.AddLabel(QStringLiteral("lbTitle"), 0, 0, 110000, 7000, title).font = Arial(true, 14);
    rpt::Element& mand = h.AddLabel(QStringLiteral("lbMand"), 110000, 1000, 80000, 4500, client);
    mand.font = Arial(true, 10);
    mand.align = rpt::TextAlign::Right;
    h.AddLabel(QStringLiteral("lbZeitr"), 0, 8000, 120000, 4000, period).font = Arial();
    rpt::Element& page =
        h.AddSystemVar(QStringLiteral("svPage"), 140000, 8000, 50000, 4000, rpt::SystemVarKind::PageNoDesc);
    page.font = Arial();
    page.align = rpt::TextAlign::Right;
}

void AddDateFooter(rpt::Section& s) {
    AddPageFooter(s, kWidth);
}

void AddPageFooter(rpt::Section& s, int textWidth) {
    s.pageFooter.height = 8000;
    rpt::Element& bar = s.pageFooter.AddShape(QStringLiteral("shFooter"), 0, 1000, textWidth, 6000);
    bar.brush = QColor(192, 192, 192);
    bar.penWidth = 0;
    s.pageFooter
        .AddSystemVar(QStringLiteral("svSysDate"), 2000, 2200, 100000, 4500,
                      rpt::SystemVarKind::PrintDateTime, rpt::kPrintDateTimeFormat)
        .font = Arial(false, 9);
}

} // namespace rbd
