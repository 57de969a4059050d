#pragma once

#include <QFont>
#include <QString>
#include <cmath>

// Report geometry is in thousandths of a millimetre ("units"). Fonts get their size as a pixel size in
// these units, so text measures the same on every device: one unit is one micrometre, a fixed reference
// resolution of 25 400 dots per inch that no printer or screen changes.
namespace rpt {

constexpr int kUnitsPerMm = 1000;
constexpr double kUnitsPerInch = 25400.0;
constexpr double kUnitsPerPoint = kUnitsPerInch / 72.0;

constexpr int MmToUnits(double mm) {
    return int(mm * kUnitsPerMm + (mm < 0 ? -0.5 : 0.5));
}

struct PaperSize {
    int width = 210000;
    int height = 297000;
};
constexpr PaperSize kPaperA4{210000, 297000};

struct PageMargins {
    int left = 10000;
    int top = 10000;
    int right = 10000;
    int bottom = 10000;
};

// A font for report elements: family and size in points, measured in units.
inline QFont ReportFont(const QString& family, double points, bool bold = false, bool italic = false) {
    QFont font(family);
    font.setPixelSize(int(std::lround(points * kUnitsPerPoint)));
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

// The font of the designs: "Arial" (a metric-compatible free font stands in for it where installed).
inline QFont DefaultReportFont(double points = 10, bool bold = false) {
    return ReportFont(QStringLiteral("Arial"), points, bold);
}

inline double FontPoints(const QFont& font) {
    return font.pixelSize() / kUnitsPerPoint;
}

} // namespace rpt
