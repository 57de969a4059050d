#pragma once

#include <QString>

namespace rpt {

class Report;

// The report as a spreadsheet in the Office Open XML format (.xlsx), one sheet named by the document:
// each line of text of the pages becomes a row and each text a cell, in a column per place on the page
// (the left edge of a left-aligned text, the right edge of a right-aligned one). Amounts with a decimal
// comma ("1.234,56", "(12,00)") become numbers with the thousands format, dates ("15.01.2024",
// "(18.02.2024)") dates with the format "dd.mm.yyyy"; every other text stays text. Each column is as wide as
// most of its texts' places on the page, and wide enough for its amounts and dates. The page header and
// footer appear once, from the first page. The rows are written one page at a time.
// Throws AppException when the file cannot be written; the old file then stays.
void ExportSpreadsheet(Report& report, const QString& path);

// A number shown with a decimal comma, as the spreadsheet takes it: "1.234,56" 1234.56, "-0,5" -0.5,
// "(12,00)" 12 (a split part's parentheses). False for any other text.
bool ParseShownAmount(const QString& text, double& value, int& decimals);

} // namespace rpt
