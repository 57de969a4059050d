#pragma once

#include "platform/report/ReportPages.h"

#include <QIODevice>
#include <vector>

namespace rpt {

// Copies the PDF file `pdf` (as the PDF writer made it) to `out` and appends an update that gives it the
// outline as bookmarks: each entry goes to its page at its place, nested by level. With `show` the reader
// opens with the bookmarks shown. False when the file is not one this reads (no trailer, catalog or page
// list where expected) or a write fails.
bool AppendPdfOutline(QIODevice& pdf, QIODevice& out, const std::vector<OutlineEntry>& outline,
                      const PaperSize& paper, bool show);

} // namespace rpt
