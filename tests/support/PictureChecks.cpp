/*
 * Measures what a picture of a form or page would show and returns each mismatch as a line of
 * text, so an empty list means nothing was found. One half compares widget geometry and font
 * metrics; the other scales word boxes read from a PDF onto a page image and looks for dark pixels
 * there. PreviewPictureFaults brings both together: it exports the report, shows its preview, and
 * lets PreviewFaults compare the two. Nothing is kept between calls.
 */
#include "support/PictureChecks.h"

#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace testsupport {

namespace {

// Inside a scrolled area a widget may reach beyond its parent: the area shows the rest when scrolled.
bool Scrolled(const QWidget& w, const QWidget& form) {
    // The walk starts at the parent and stops at `form`, so neither a scrolled area that is `w`
    // itself nor one around the whole form counts.
    for (const QWidget* p = w.parentWidget(); p && p != &form; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

// The width a caption needs on one line, its accelerator mark not drawn.
int CaptionWidth(const QWidget& w, QString text) {
    // A doubled mark is parked as \x01 while the single ones go, then returns as one: "A && &B" is
    // measured as "A & B".
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    int widest = 0;
    // "\r\n" stands first in the pattern so that it counts as one break. The widest line decides.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        widest = std::max(widest, w.fontMetrics().horizontalAdvance(line));
    return widest;
}

// The room for its caption and what the caption needs, or {0, 0} for a widget whose caption is not
// checked (a caption that wraps, a picture, rich text, a button that shows only an icon).
std::pair<int, int> CaptionRoom(const QWidget& w) {
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        if (label->wordWrap() || label->text().isEmpty() || Qt::mightBeRichText(label->text()) ||
            label->textFormat() == Qt::RichText)
            return {0, 0};
        // A label without a buddy draws "&" as it stands. Doubling it keeps CaptionWidth from
        // dropping it: "R&D" becomes "R&&D" and is measured as "R&D".
        QString text = label->text();
        if (!label->buddy())
            text.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The margin lies on both sides, the indent on one; a negative indent means Qt chooses it
        // and counts as 0 here.
        const int room = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
        return {room, CaptionWidth(w, text)};
    }
    const auto* button = qobject_cast<const QAbstractButton*>(&w);
    if (!button || button->text().isEmpty())
        return {0, 0};
    if (const auto* tool = qobject_cast<const QToolButton*>(button);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return {0, 0};
    const QStyle* style = w.style();
    int frame = 0;
    if (qobject_cast<const QCheckBox*>(button))
        frame = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &w) +
                style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &w);
    else if (qobject_cast<const QRadioButton*>(button))
        frame = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &w) +
                style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, &w);
    else // a push button draws its caption up to its frame
        frame = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &w);
    if (!button->icon().isNull())
        frame += button->iconSize().width();
    return {button->width() - frame, CaptionWidth(w, button->text())};
}

} // namespace

QStringList CutWidgets(const QWidget& form) {
    QStringList cut;
    // The search goes through all levels, and each widget is held against its direct parent.
    // isVisibleTo also holds for a form not yet shown, and a window of its own is left out because
    // its position is not relative to a parent.
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) ||
            !w->isVisibleTo(&form) || w->isWindow())
            continue;
        const QString name = w->objectName();
        const QWidget* parent = w->parentWidget();
        // geometry() is in the parent's coordinates, as rect() is: at x 90 and 20 wide in a parent
        // of 100, a widget ends at 109, beyond 99, and is reported.
        if (parent && !Scrolled(*w, form) && !parent->rect().contains(w->geometry())) {
            const QString fault = QStringLiteral("%1: %2,%3 %4x%5 beyond %6 (%7x%8)")
                                      .arg(name)
                                      .arg(w->x())
                                      .arg(w->y())
                                      .arg(w->width())
                                      .arg(w->height())
                                      .arg(parent->objectName())
                                      .arg(parent->width())
                                      .arg(parent->height());
            cut << fault;
        }
        const auto [room, needed] = CaptionRoom(*w);
        // The {0, 0} of an unchecked caption never gets in here.
        if (needed > room)
            cut << QStringLiteral("%1: caption needs %2 of %3 pixels").arg(name).arg(needed).arg(room);
    }
    return cut;
}

QStringList OutOfOrder(const QWidget& form, const QStringList& names, bool across) {
    QStringList wrong;
    QRect before;
    QString beforeName;
    for (const QString& name : names) {
        const QWidget* w = form.findChild<QWidget*>(name);
        if (!w || !w->isVisibleTo(&form)) {
            wrong << name + QStringLiteral(": not shown");
            continue;
        }
        // Positions are taken in the form's coordinates, so widgets with different parents can be
        // compared.
        const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
        // right() and bottom() are the last pixel inside: after a widget at x 0 and 50 wide, one
        // at 50 passes and one at 49 is named.
        if (!before.isNull() && (across ? r.left() <= before.right() : r.top() <= before.bottom()))
            wrong << QStringLiteral("%1 before %2").arg(name, beforeName);
        before = r;
        beforeName = name;
    }
    return wrong;
}

QStringList WordsWithoutInk(const QImage& page, QSizeF paper, const std::vector<PdfWord>& words) {
    QStringList missing;
    // A failed tool gives an empty paper size; it must show up as a fault and must not become a
    // divisor below.
    if (page.isNull() || paper.isEmpty())
        return {QStringLiteral("no picture or no paper")};
    // Pixels per point: 1190 pixels for 595 points give 2, so a word from 100 to 130 points is
    // searched from pixel 199 to 261.
    const double sx = page.width() / paper.width();
    const double sy = page.height() / paper.height();
    for (const PdfWord& word : words) {
        // the word's box in pixels, a pixel wider on each side for rounding
        const QRect box = QRect(QPoint(int(word.xMin * sx) - 1, int(word.yMin * sy) - 1),
                                QPoint(int(word.xMax * sx) + 1, int(word.yMax * sy) + 1))
                              .intersected(page.rect());
        // A box wholly off the page is empty after the intersection, the loops do not run, and the
        // word counts as missing. Otherwise one pixel darker than 160 (0 is black, 255 white) is
        // enough.
        bool inked = false;
        for (int y = box.top(); y <= box.bottom() && !inked; ++y)
            for (int x = box.left(); x <= box.right() && !inked; ++x)
                inked = qGray(page.pixel(x, y)) < 160;
        if (!inked)
            missing << word.text;
    }
    return missing;
}

QStringList PreviewFaults(rpt::TReportPreview& preview, const QString& pdf) {
    QStringList faults = CutWidgets(preview);
    // The preview counts pages from 0, the PDF tools from 1.
    const int page = preview.CurrentPage();
    const std::vector<PdfWord> words = PdfWords(pdf, page + 1);
    // Without words there is nothing to miss, so an empty page or a failed tool is reported here
    // instead of passing.
    if (words.empty())
        faults << QStringLiteral("the PDF shows no words on page %1").arg(page + 1);
    const QStringList missing =
        WordsWithoutInk(preview.pagesWidget()->PageImage(page), PdfPageSize(pdf, page + 1), words);
    if (!missing.isEmpty())
        faults << QStringLiteral("not in the preview's page %1: ").arg(page + 1) +
                      missing.join(QLatin1Char(' '));
    return faults;
}

QStringList PreviewPictureFaults(rpt::Report& report, const QString& name, QSize size, rpt::ZoomMode zoom) {
    TempFolder folder;
    const QString pdf = folder.file(QStringLiteral("report.pdf"));
    rpt::ExportPdf(report, pdf);
    rpt::TReportPreview preview(report);
    preview.resize(size);
    preview.SetZoom(zoom);
    preview.show();
    // Lets the queued show and resize events take effect before anything is measured.
    QApplication::processEvents();
    QStringList faults = PreviewFaults(preview, pdf);
    if (SavePicture(preview, name).isEmpty())
        faults << QStringLiteral("the picture %1 was not written").arg(name);
    return faults;
}

} // namespace testsupport
