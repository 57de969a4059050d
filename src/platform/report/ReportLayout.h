#pragma once

#include "platform/report/ReportPages.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QTextDocument;

namespace rpt {

class Report;

// The layout pass: runs every visible section over its records with its hooks and variables and breaks
// the result into pages. Text is measured in units (see ReportUnits.h), never on the output device, so the
// preview, the printer and the PDF get the same pages. Page numbers and counts are filled in at the end.
PageList LayoutReport(Report& report);

// The lines of `text` wrapped into `width` units: at blanks, inside a word only when it alone is too wide;
// line breaks ("\n", "\r\n", "\r") are kept.
QStringList WrapText(const QString& text, const QFont& font, int width);
// Height of one text line of the font, in units.
int LineHeight(const QFont& font);

// A text of a laid-out page as the exports read it: a text item, or a tab-separated part of a line of a
// rich-text slice (left-aligned at its place, width 0).
struct TextPiece {
    int top = 0;
    int left = 0;
    int width = 0;
    TextAlign align = TextAlign::Left;
    QString text;
    bool pageBand = false; // it stands in the page header or footer
};
// The non-blank texts of a page ordered by their tops; without `withPageBands` those of the page header
// and footer are left out.
std::vector<TextPiece> PageTexts(const Page& page, bool withPageBands = true);

// A rich-text document for report elements, laid out in units: no margin, default font `font`.
std::shared_ptr<QTextDocument> MakeRichText(const QFont& font);

} // namespace rpt
