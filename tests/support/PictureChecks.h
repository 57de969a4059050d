#pragma once

#include "support/PdfWords.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <vector>

class QWidget;
namespace rpt {
class Report;
class TReportPreview;
enum class ZoomMode;
} // namespace rpt

// What a picture of a form or a page must show, checked on the widgets and pixels the picture is made of.
namespace testsupport {

// The visible named widgets of `form` that its picture shows cut, one "name: why" each: a widget reaching
// beyond its parent (outside scrolled areas), or a caption wider than its room (labels that do not wrap,
// buttons, check and radio boxes), measured with the widget's font.
QStringList CutWidgets(const QWidget& form);

// The widgets named `names` that are not shown in that order from left to right (`across`) or from top to
// bottom, each wholly after the one before; empty when they are. A missing or hidden one is named too.
QStringList OutOfOrder(const QWidget& form, const QStringList& names, bool across);

// The words of a PDF page that a picture of the same page (the whole paper of `paper` points) shows no ink
// at: a word drawn elsewhere, cut or not at all.
QStringList WordsWithoutInk(const QImage& page, QSizeF paper, const std::vector<PdfWord>& words);

// What a report preview shows wrong on its current page, measured against the PDF of the same report:
// the preview's controls cut, or words of the PDF's page without ink at their place in the preview's page.
QStringList PreviewFaults(rpt::TReportPreview& preview, const QString& pdf);

// The report's first page in its preview of `size` at `zoom`, shown as a person sees it and written into the
// pictures folder as `name`: what it shows wrong (PreviewFaults) against the report's own PDF.
QStringList PreviewPictureFaults(rpt::Report& report, const QString& name, QSize size, rpt::ZoomMode zoom);

} // namespace testsupport
