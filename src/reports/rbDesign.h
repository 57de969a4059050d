#pragma once

#include "platform/report/Report.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportUnits.h"

#include <QColor>
#include <QString>

// Small building blocks of the report designs: columns, fonts, captions, data texts and the page footer.
namespace rbd {

// A column of a design: left edge and width in units.
struct Col {
    int left, width;
};

inline QFont Font(bool bold = false, int size = 8) {
    return rpt::ReportFont(QStringLiteral("Arial"), size, bold);
}

// A data text of one line (`height` high) in a column.
inline rpt::Element& Text(rpt::Band& band, const QString& name, Col c, int top, int height,
                          const QString& field, const QString& format = {},
                          rpt::TextAlign align = rpt::TextAlign::Left) {
    rpt::Element& e = band.AddDataText(name, c.left, top, c.width, height, field, format);
    e.font = Font();
    e.align = align;
    return e;
}

// A text that a hook fills.
inline rpt::Element& Label(rpt::Band& band, const QString& name, Col c, int top, int height,
                           bool bold = false, rpt::TextAlign align = rpt::TextAlign::Left) {
    rpt::Element& e = band.AddLabel(name, c.left, top, c.width, height, {});
    e.font = Font(bold);
    e.align = align;
    return e;
}

// A bold column caption.
inline rpt::Element& Caption(rpt::Band& band, const QString& name, Col c, int top, const QString& text,
                             rpt::TextAlign align = rpt::TextAlign::Left) {
    rpt::Element& e = band.AddLabel(name, c.left, top, c.width, 3400, text);
    e.font = Font(true);
    e.align = align;
    return e;
}

// The page footer of the designs: a silver bar with the print date and time.
inline void AddPageFooter(rpt::Section& s, int textWidth) {
    s.pageFooter.height = 8000;
    rpt::Element& bar = s.pageFooter.AddShape(QStringLiteral("shFooter"), 0, 1000, textWidth, 6000);
    bar.brush = QColor(192, 192, 192);
    bar.penWidth = 0;
    s.pageFooter
        .AddSystemVar(QStringLiteral("svSysDate"), 2000, 2200, 100000, 4500,
                      rpt::SystemVarKind::PrintDateTime, rpt::kPrintDateTimeFormat)
        .font = Font(false, 9);
}

// The page number at the right of a page header.
inline rpt::Element& AddPageNumber(rpt::Band& header, int left, int top, int width) {
    rpt::Element& page =
        header.AddSystemVar(QStringLiteral("svPage"), left, top, width, 4000, rpt::SystemVarKind::PageNoDesc);
    page.font = Font();
    page.align = rpt::TextAlign::Right;
    return page;
}

} // namespace rbd
