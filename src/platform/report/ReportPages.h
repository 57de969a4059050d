#pragma once

#include "platform/report/ReportElement.h"
#include "platform/report/ReportUnits.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class QTextDocument;

namespace rpt {

// One drawing command of a laid-out page, in units from the paper's top left corner.
struct PageItem {
    PageItem() = default;
    PageItem(const PageItem&) = default;
    PageItem& operator=(const PageItem&) = default;
    // Moved, never copied, when the page's vector grows.
    PageItem(PageItem&&) noexcept = default;
    PageItem& operator=(PageItem&&) noexcept = default;

    enum class Kind { Text, Fill, Rect, RoundRect, Ellipse, Line, Picture, Document, Check };
    Kind kind = Kind::Text;
    QRect rect;
    QString text;
    QFont font;
    QColor color = Qt::black; // text and outline
    QColor fill;              // invalid: none
    int penWidth = 0;
    TextAlign align = TextAlign::Left;
    std::shared_ptr<QImage> picture;
    bool keepAspect = true;
    std::shared_ptr<QTextDocument> document;
    int documentTop = 0; // the slice of the document from this offset, rect's height long
    bool checked = false;
    // A page number or count: the text is set once all pages are known.
    bool pageVar = false;
    SystemVarKind sysVar = SystemVarKind::PageNo;
    QString displayFormat;
};

struct Page {
    std::vector<PageItem> items;
};

struct PageList {
    PaperSize paper;
    std::vector<Page> pages;
    int count() const { return int(pages.size()); }
};

} // namespace rpt
