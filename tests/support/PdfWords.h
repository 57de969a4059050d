#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <vector>

// What a PDF shows, read back by the poppler tools (pdftotext, pdfinfo, pdftoppm), independent of the
// report engine that wrote it. Pages count from 1; page 0 means every page.
namespace testsupport {

// A word of a page: its text and its box in points from the page's top left corner.
struct PdfWord {
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    QString text;
};

// The words of a page in the order the reader finds them; empty when the tool fails.
std::vector<PdfWord> PdfWords(const QString& pdf, int page = 0);

// The size of a page in points; empty when the tool fails.
QSizeF PdfPageSize(const QString& pdf, int page = 1);

// The words of a page as `pdftotext -layout` lines them up (UTF-8); empty when the tool fails.
QString PdfText(const QString& pdf, int page = 0);

// What the document says of itself; `pages` is -1 when the tool fails.
struct PdfInfo {
    int pages = -1;
    QString title;
    QString pageSize; // as "595.276 x 841.89 pts (A4)"
    QString text;     // all of it, for failure messages
};
PdfInfo ReadPdfInfo(const QString& pdf);

// A page as a grey picture at `dpi`; null when the tool fails.
QImage PdfPagePicture(const QString& pdf, int page, int dpi);

} // namespace testsupport
