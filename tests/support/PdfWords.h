#pragma once

#include <QImage>
#include <QJsonObject>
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

// qpdf's reading of a file of PDF syntax (a PDF or form data), independent of the writer:
// The objects with their values, text strings decoded to UTF-8 (`qpdf --json=1`, key "objects"); an
// empty object when qpdf cannot read the file. Warnings, such as form data's missing PDF header, are
// no failure.
QJsonObject PdfObjects(const QString& file);

// A bookmark of a PDF: its title, its page (from 1) and its level (0 at the top).
struct PdfBookmark {
    QString title;
    int page = 0;
    int level = 0;
};
// The bookmarks in document order (`qpdf --json=2`, key "outlines"); empty when there are none or qpdf
// cannot read the file.
std::vector<PdfBookmark> PdfBookmarks(const QString& pdf);

} // namespace testsupport
