#pragma once

#include "platform/report/ReportPages.h"

class QPainter;

namespace rpt {

// Scales the painter so that one unit of the report is one thousandth of a millimetre on its device
// (by the device's resolution), with the paper's corner at `origin` device pixels.
void SetUnitTransform(QPainter& painter, double devicePixelsPerInch, QPointF origin = {});
// Draws a laid-out page with the painter in units (after SetUnitTransform). The paper is not filled.
void RenderPage(QPainter& painter, const Page& page);

} // namespace rpt
