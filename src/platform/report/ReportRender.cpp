/*
 * Draws the items of one report page with a QPainter, whatever device it paints on. Coordinates
 * are report units, so the caller first sets the scale with SetUnitTransform and then calls
 * RenderPage, as the preview does for its page images. Items are drawn in list order, later ones
 * over earlier ones. Pen, brush and font carry over from item to item, so each kind sets those it
 * depends on.
 */
#include "platform/report/ReportRender.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace rpt {

// Replaces any transform the painter had. The origin is moved before scaling and is therefore in
// device pixels: with origin (10, 20) and a scale of 0.1, the point (100, 0) lands on (20, 20).
void SetUnitTransform(QPainter& painter, double devicePixelsPerInch, QPointF origin) {
    painter.resetTransform();
    painter.translate(origin);
    const double scale = devicePixelsPerInch / kUnitsPerInch;
    painter.scale(scale, scale);
}

namespace {

QPen MakePen(const PageItem& item) {
    // Qt draws a pen of width 0 as a one-pixel line, so "no line" needs a pen of its own.
    if (item.penWidth <= 0)
        return Qt::NoPen;
    QPen pen(item.color);
    pen.setWidth(item.penWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

int AlignFlags(TextAlign align) {
    switch (align) {
    case TextAlign::Center:
        return Qt::AlignHCenter;
    case TextAlign::Right:
        return Qt::AlignRight;
    case TextAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

void RenderPage(QPainter& painter, const Page& page) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case PageItem::Kind::Text:
            // An empty item only leaves the switch; the loop goes on with the next one.
            if (item.text.isEmpty())
                break;
            painter.setFont(item.font);
            painter.setPen(item.color);
            // The rectangle fixes the upper edge and the alignment but does not cut the text: a
            // line that is too long runs past it.
            painter.drawText(QRectF(item.rect),
                             AlignFlags(item.align) | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                             item.text);
            break;
        case PageItem::Kind::Fill:
            painter.fillRect(item.rect, item.fill);
            break;
        case PageItem::Kind::Rect:
        case PageItem::Kind::RoundRect:
        case PageItem::Kind::Ellipse: {
            painter.setPen(MakePen(item));
            // An invalid colour means no filling. The brush must be set even then, or the previous
            // shape's would be used.
            painter.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
            // A pen is centred on its path, so the path moves inwards by half its width. For a
            // rectangle from 0 to 1000 and a pen of 20, the path runs from 10 to 990 and the ink
            // ends at the rectangle.
            const QRectF r = QRectF(item.rect).adjusted(item.penWidth / 2.0, item.penWidth / 2.0,
                                                        -item.penWidth / 2.0, -item.penWidth / 2.0);
            if (item.kind == PageItem::Kind::Ellipse)
                painter.drawEllipse(r);
            else if (item.kind == PageItem::Kind::RoundRect)
                painter.drawRoundedRect(r, 2000, 2000);
            else
                painter.drawRect(r);
            break;
        }
        case PageItem::Kind::Line:
            painter.setPen(MakePen(item));
            // Width and height are the line's extent, with 0 for a vertical or horizontal one. The
            // end is added up by hand because QRect's right() and bottom() are one less: left 100
            // and width 50 must end at 150, not 149.
            painter.drawLine(item.rect.topLeft(), QPoint(item.rect.left() + item.rect.width(),
                                                         item.rect.top() + item.rect.height()));
            break;
        case PageItem::Kind::Picture: {
            if (!item.picture || item.picture->isNull())
                break;
            QRectF target(item.rect);
            // The picture becomes as large as fits and stays at the upper left: 200 by 100 in a
            // square of 1000 gives 1000 by 500. Otherwise it is stretched to the rectangle.
            if (item.keepAspect) {
                const QSizeF size = QSizeF(item.picture->size()).scaled(target.size(), Qt::KeepAspectRatio);
                target = QRectF(target.topLeft(), size);
            }
            painter.drawImage(target, *item.picture);
            break;
        }
        case PageItem::Kind::Document: {
            if (!item.document)
                break;
            painter.save();
            painter.setClipRect(item.rect, Qt::IntersectClip);
            painter.translate(item.rect.left(), item.rect.top() - item.documentTop);
            QAbstractTextDocumentLayout::PaintContext context;
            // The same area in document coordinates, which lets the layout leave out blocks
            // outside it; the painter's clip cuts what sticks out.
            context.clip = QRectF(0, item.documentTop, item.rect.width(), item.rect.height());
            context.palette.setColor(QPalette::Text, Qt::black);
            item.document->documentLayout()->draw(&painter, context);
            painter.restore();
            break;
        }
        case PageItem::Kind::Check: {
            QPen pen(item.color);
            // A minimum width keeps the box visible even when the item has no pen width.
            pen.setWidth(std::max(item.penWidth, 150));
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const QRectF r(item.rect);
            painter.drawRect(r);
            if (item.checked) {
                QPainterPath mark;
                // The tick is placed in fractions of the box and grows with it. In a box of 1000
                // at the origin it runs from (200, 550) through (420, 780) to (820, 220).
                mark.moveTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.55);
                mark.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.78);
                mark.lineTo(r.left() + r.width() * 0.82, r.top() + r.height() * 0.22);
                pen.setWidth(std::max(item.penWidth * 2, 300));
                painter.setPen(pen);
                painter.drawPath(mark);
            }
            break;
        }
        }
    }
}

} // namespace rpt
