/*
 * Takes the current client's names, wording and tax-office data from the data module and draws the
 * framed tax-office block in report bands. The block is made in two steps: the design adds its
 * elements to a band, all at one provisional place, and the fill before printing finds them again
 * by prefix, sets the texts and moves them to their final position. The add therefore has to come
 * first, on the same band and with the same prefix.
 */
#include "reports/rbClientHeader.h"

#include "core/model/DmAZU.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportUnits.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kLine = 4000;
constexpr int kPad = 1500;

QFont BlockFont(bool bold = false) {
    return rpt::ReportFont(QStringLiteral("Arial"), 9, bold);
}

QString Name(const QString& prefix, const char* part) {
    return prefix + QString::fromLatin1(part);
}

} // namespace

TClientWords TClientWords::Current() {
    TClientWords w;
    if (!DmAZUExists())
        return w;
    const TMandRec& m = DmAZU().Mand;
    w.firma = m.FIRMA.trimmed();
    // An empty wording in the client record keeps the struct's default, so the caption has a text
    // in either case.
    if (!m.GewinnText.isEmpty())
        w.profit = m.GewinnText;
    if (!m.VerlustText.isEmpty())
        w.loss = m.VerlustText;
    w.kumProz = m.KUM_PROZ;
    return w;
}

TTaxOfficeBlock TTaxOfficeBlock::OfClient(int fiscalYear) {
    TTaxOfficeBlock b;
    if (!DmAZUExists())
        return b;
    const TDmAZU& dm = DmAZU();
    b.visible = !dm.NoFinanzamt();
    b.oesterr = fiscalYear >= 2020;
    b.office = dm.GetFinanzamtText(fiscalYear);
    b.stnr = dm.GetStNrText();
    b.team = dm.Mand.REF.trimmed();
    return b;
}

int TaxOfficeOesterrWidth() {
    const QFontMetricsF metrics(BlockFont(true));
    return int(std::ceil(metrics.horizontalAdvance(QString::fromUtf8("Finanzamt Österreich")))) + 400;
}

void AddTaxOfficeBlock(rpt::Band& band, const QString& prefix, int top) {
    band.AddRegion(prefix);
    rpt::Element& frame = band.AddShape(Name(prefix, "Frame"), 0, top, 10000, 4 * kLine + 1000);
    frame.region = prefix;
    frame.penWidth = 200;
    auto add = [&](const char* part, const QString& text, bool bold, bool right) {
        rpt::Element& e = band.AddLabel(Name(prefix, part), 0, top, 10000, kLine - 400, text);
        e.font = BlockFont(bold);
        e.region = prefix;
        if (right)
            e.align = rpt::TextAlign::Right;
    };
    add("Oesterr", QString::fromUtf8("Finanzamt Österreich"), true, false);
    add("FI_AMT", {}, true, false);
    add("StNrCap", QStringLiteral("St.Nr."), false, false);
    add("STNR_R", {}, false, true);
    add("TeamCap", QStringLiteral("Team"), false, false);
    add("Team_R", {}, false, true);
}

void FillTaxOfficeBlock(rpt::Band& band, const QString& prefix, const TTaxOfficeBlock& block, int minWidth) {
    band.GetRegion(prefix).visible = block.visible;
    if (!block.visible)
        return;
    const QFontMetricsF metrics(BlockFont(true));
    const int textWidth = int(std::ceil(metrics.horizontalAdvance(block.office))) + 400;
    // The line "Finanzamt Österreich" stays inside the frame where it is shown.
    const int width = std::max({textWidth, minWidth, block.oesterr ? TaxOfficeOesterrWidth() : 0});
    const int left = kTaxOfficeRight - width;
    rpt::Element& frame = band.Get(Name(prefix, "Frame"));
    // The frame keeps its top through a fill, so it serves as the anchor and a repeated fill lands
    // in the same place. The texts cannot serve for this, as their tops are changed below.
    const int top = frame.top;
    frame.MoveTo(left - kPad, top);
    // The padding lies outside the text: with a width of 40000 the texts run from 135155 to 175155
    // and the frame from 133655 to 176655.
    frame.width = width + 2 * kPad;
    frame.height = (block.oesterr ? 4 : 3) * kLine + 1000;
    rpt::Element& oesterr = band.Get(Name(prefix, "Oesterr"));
    oesterr.visible = block.oesterr;
    oesterr.MoveTo(left, top + 500);
    oesterr.width = width;
    // With top 0 the office line stands at 4500 below "Finanzamt Österreich", or at 500 without
    // it; the frame shrinks from 17000 to 13000 to match.
    const int first = top + 500 + (block.oesterr ? kLine : 0);
    auto place = [&](const char* part, int line, const QString* text) {
        rpt::Element& e = band.Get(Name(prefix, part));
        e.MoveTo(left, first + line * kLine);
        e.width = width;
        if (text)
            e.text = *text;
    };
    place("FI_AMT", 0, &block.office);
    place("StNrCap", 1, nullptr);
    place("STNR_R", 1, &block.stnr);
    place("TeamCap", 2, nullptr);
    place("Team_R", 2, &block.team);
}
