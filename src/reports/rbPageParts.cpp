/*
 * Builds the page parts that reports share: a title with the page number, a print-date footer and
 * a header with the firm and its tax office. The header takes two steps that are linked by element
 * names: AddFirmHeader places the labels without their variable texts, and FillFirmHeader looks
 * them up by name in the same band, so it must run second. FirmHeaderOfClient collects the texts
 * for it from the data module and touches no band.
 */
#include "reports/rbPageParts.h"

#include "core/model/DmAZU.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFormat.h"

namespace {

constexpr int kLine = 4000;
constexpr int kBlockWidth = 62000;
constexpr int kCaptionWidth = 20000;
const QString kRegion = QStringLiteral("RgFIAMT1");

} // namespace

QFont ReportArial(double points, bool bold) {
    return rpt::ReportFont(QStringLiteral("Arial"), points, bold);
}

void AddPageTitle(rpt::Band& band, const QString& title, int width) {
    band.AddLabel(QStringLiteral("lbTitle"), 0, 0, width - 50000, 7000, title).font = ReportArial(14, true);
    // ApplyReportAppearance finds this element by the name svPage to switch or hide the page
    // number, so a different name would cut it off from that setting.
    rpt::Element& page = band.AddSystemVar(QStringLiteral("svPage"), width - 50000, 1000, 50000, 4000,
                                           rpt::SystemVarKind::PageNoDesc);
    page.font = ReportArial();
    page.align = rpt::TextAlign::Right;
}

void AddPrintDateFooter(rpt::Section& section, int width, const QString& barName) {
    rpt::Band& f = section.pageFooter;
    f.height = 8000;
    rpt::Element& bar = f.AddShape(barName, 0, 1000, width, 6000);
    bar.brush = QColor(192, 192, 192);
    bar.penWidth = 0;
    f.AddSystemVar(QStringLiteral("svSysDate"), 2000, 2200, 100000, 4500, rpt::SystemVarKind::PrintDateTime,
                   rpt::kPrintDateTimeFormat)
        .font = ReportArial(9);
}

void AddFirmHeader(rpt::Band& band, int top, int right) {
    band.AddLabel(QStringLiteral("lbFIRMA"), 0, top, 110000, 5000, {}).font = ReportArial(11, true);
    rpt::Element& memo = band.AddMemo(QStringLiteral("mmFirma"), 0, top + 5500, 110000, 4 * kLine, {}, false);
    memo.font = ReportArial(9);

    band.AddRegion(kRegion);
    // With right at 190000 the block starts at 128000; the two captions take the first 20000 and
    // their values the remaining 42000.
    const int left = right - kBlockWidth;
    auto add = [&](const char* name, int x, int y, int width, rpt::TextAlign align, bool bold = false) {
        // 300 less than the row step leaves a gap between rows.
        rpt::Element& e = band.AddLabel(QString::fromLatin1(name), x, y, width, kLine - 300, {});
        e.font = ReportArial(9, bold);
        e.align = align;
        e.region = kRegion;
        return &e;
    };
    add("lbOesterr", left, top, kBlockWidth, rpt::TextAlign::Right, true);
    add("lbFI_AMT1", left, top + kLine, kBlockWidth, rpt::TextAlign::Right, true);
    add("lbSTNR1_L", left, top + 2 * kLine, kCaptionWidth, rpt::TextAlign::Left)->text =
        QStringLiteral("St.Nr.");
    add("lbSTNR1_R", left + kCaptionWidth, top + 2 * kLine, kBlockWidth - kCaptionWidth,
        rpt::TextAlign::Right);
    add("lbTeam1_L", left, top + 3 * kLine, kCaptionWidth, rpt::TextAlign::Left)->text =
        QStringLiteral("Team");
    add("lbTeam1_R", left + kCaptionWidth, top + 3 * kLine, kBlockWidth - kCaptionWidth,
        rpt::TextAlign::Right);
}

void FillFirmHeader(rpt::Band& band, const TFirmHeaderText& text) {
    band.Get(QStringLiteral("lbFIRMA")).text = text.firma.trimmed();
    band.Get(QStringLiteral("mmFirma")).text = text.firmLines.join(QChar('\n'));
    rpt::Region& block = band.GetRegion(kRegion);
    block.visible = text.officeVisible;
    rpt::Element& oesterr = band.Get(QStringLiteral("lbOesterr"));
    // Trimmed before the test, so a text of blanks hides the line just as an empty one does.
    oesterr.text = text.oesterr.trimmed();
    oesterr.visible = !oesterr.text.isEmpty();
    // Without the first line the others move up into its place.
    block.dy = oesterr.visible ? 0 : -kLine;
    band.Get(QStringLiteral("lbFI_AMT1")).text = text.finanzamt.trimmed();
    band.Get(QStringLiteral("lbSTNR1_R")).text = text.stnr.trimmed();
    band.Get(QStringLiteral("lbTeam1_R")).text = text.team.trimmed();
}

TFirmHeaderText FirmHeaderOfClient(int year, const QStringList& firmLines) {
    const TDmAZU& dm = DmAZU();
    TFirmHeaderText t;
    t.firma = dm.Mand.FIRMA;
    t.firmLines = firmLines;
    t.officeVisible = !dm.NoFinanzamt();
    // For 2019 the text stays empty, and FillFirmHeader then hides the line and shifts the block
    // by -4000; for 2020 it is shown with no shift.
    t.oesterr = year >= 2020 ? QStringLiteral("Finanzamt Österreich") : QString();
    t.finanzamt = dm.GetFinanzamtText(year);
    t.stnr = dm.GetStNrText();
    t.team = dm.Mand.REF;
    return t;
}
