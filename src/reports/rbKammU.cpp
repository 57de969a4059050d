/*
 * Works out the chamber levy of a client for a quarter or a finished year and prints it as a short
 * report. The month range and the three booking sums come from free functions that hold no report
 * state, so they can be used without the form. The form's constructor computes all figures first,
 * then builds a layout whose variable elements are empty. When printing starts, a hook looks these
 * elements up by name and writes the figures, the period and the client data into them.
 */
#include "reports/rbKammU.h"

#include "core/model/DateUtils.h"
#include "core/model/DmAZU.h"
#include "core/model/SqlHelpers.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportUnits.h"
#include "platform/system/Clock.h"
#include "platform/system/Format.h"

#include <algorithm>

namespace {

constexpr int kWidth = 190000;

} // namespace

// Takes the last three months up to the end of the period unless the year is over. A period ending
// in June gives {4, 6}; one ending in February gives {1, 2}, because the lower bound stops at
// January.
std::pair<int, int> ChamberLevyMonths(const TAswOptions& o) {
    if (IsYearOver(o.selYear, o.GetMinMonth(), o.GetMaxMonth()))
        return {1, 12};
    const int last = o.GetMaxMonth();
    return {std::max(last - 2, 1), last};
}

// The month limits are compared as text, which works because the stored months have a leading
// zero: '04' sorts before '10'.
TChamberLevy ComputeChamberLevy(const QString& buchFile, int firstMonth, int lastMonth,
                                bool expenseAccountsOnly) {
    TChamberLevy l;
    l.firstMonth = firstMonth;
    l.lastMonth = lastMonth;
    // The VAT months as the bookings store them ("04").
    const QString months =
        QStringLiteral("(bmo BETWEEN '%1' AND '%2')").arg(MakeBmo(firstMonth), MakeBmo(lastMonth));
    // The condition brings its own trailing AND, so it can be left empty without breaking the SQL
    // it is put in front of.
    const QString expense = expenseAccountsOnly ? QStringLiteral("(bea = '2') AND ") : QString();
    // Turnover is summed without the month condition, so it covers the whole bookings file even
    // when the tax sums cover one quarter.
    l.turnover = SqlSum(buchFile, QStringLiteral("bne"), QStringLiteral("(bsz = 'U')"));
    l.inputTax = SqlSum(buchFile, QStringLiteral("bst"),
                        expense + QStringLiteral("(bsz IN ('V','E','G')) AND ") + months);
    // Self-assessed tax is read from bst_1, not from bst as the input tax is; both sums use the
    // same months and account condition and together form the base.
    l.selfTax = SqlSum(buchFile, QStringLiteral("bst_1"),
                       expense +
                           (expenseAccountsOnly ? QStringLiteral("(bsz IN ('W','X','Y','Z')) AND ")
                                                : QStringLiteral("(bsz = 'W') AND ")) +
                           months);
    return l;
}

TPKammU::TPKammU(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PKammU"));
    office_ = TTaxOfficeBlock::OfClient(options_.selYear);
    words_ = TClientWords::Current();
    // Must stay the same test as in ChamberLevyMonths, otherwise the wording would speak of a year
    // while the sums cover a quarter, or the reverse.
    wholeYear_ = IsYearOver(options_.selYear, options_.GetMinMonth(), options_.GetMaxMonth());
    const auto [first, last] = ChamberLevyMonths(options_);
    levy_ = ComputeChamberLevy(options_.pathMand + options_.BuchTable(), first, last, true);
    BuildDesign();
    ApplyReportAppearance(rbKammU_, options_.appearance);
}

TPKammU::~TPKammU() = default;

QString TPKammU::PeriodWords() const {
    if (wholeYear_)
        return txt::Format(QStringLiteral("für das Jahr  %d"), {options_.selYear});
    // The notice about the missing quarter depends on today's date, not on the chosen months: it
    // appears in January and February of the selected year. Otherwise the quarter follows from the
    // last month, so 6 gives 6 / 3 = 2.
    const QDate today = sys::Today();
    if (options_.selYear == today.year() && today.month() <= 2)
        return QStringLiteral("Kein vollständiges Quartal vorhanden");
    return txt::Format(QStringLiteral("für das %d. Quartal"), {levy_.lastMonth / 3});
}

// Elements created with empty text are filled in ReportBeforePrint under the same names, so a
// renamed element has to be changed in both places.
void TPKammU::BuildDesign() {
    rpt::Report& r = rbKammU_;
    r.documentName = QStringLiteral("Umsatzsteuer");
    r.title = QStringLiteral("Kammerumlage");
    r.paper = rpt::kPaperA4;
    r.margins = {10000, 10000, 10000, 10000};
    r.beforePrint = [this] { ReportBeforePrint(); };
    rpt::Section& s = r.main();
    s.name = QStringLiteral("ppKammU");

    rpt::Band& h = s.pageHeader;
    h.height = 42000;
    h.AddLabel(QStringLiteral("lbFIRMA"), 0, 0, 110000, 5000, {}).font = rpt::DefaultReportFont(11, true);
    h.AddMemo(QStringLiteral("mmFirma"), 0, 5500, 110000, 16000, {}, false).font = rpt::DefaultReportFont(9);
    AddTaxOfficeBlock(h, QStringLiteral("RgFinanz1"), 0);
    h.AddLabel(QStringLiteral("lbTitle"), 0, 24000, 150000, 7000, QStringLiteral("Kammerumlage")).font =
        rpt::DefaultReportFont(14, true);
    h.AddLabel(QStringLiteral("lbZeitr"), 0, 32000, 150000, 4500, {}).font = rpt::DefaultReportFont(10);
    rpt::Element& page =
        h.AddSystemVar(QStringLiteral("svPage"), 150000, 32000, 40000, 4500, rpt::SystemVarKind::PageNoDesc);
    page.font = rpt::DefaultReportFont(9);
    page.align = rpt::TextAlign::Right;
    h.AddLine(QStringLiteral("lnHeader"), 0, 39000, kWidth).penWidth = 300;

    rpt::Band& d = s.detail;
    d.height = 40000;
    d.AddLabel(QStringLiteral("lbKUTitle"), 0, 4000, 150000, 6000,
               QStringLiteral("Berechnung Kammerumlage I"))
        .font = rpt::DefaultReportFont(12, true);
    d.AddLabel(QStringLiteral("lbKU1"), 0, 14000, 140000, 5000, {}).font = rpt::DefaultReportFont(10);
    rpt::Element& ku = d.AddLabel(QStringLiteral("lbKU"), 140000, 14000, 50000, 5000, {});
    ku.font = rpt::DefaultReportFont(10, true);
    ku.align = rpt::TextAlign::Right;
    d.AddLine(QStringLiteral("lnKU"), 140000, 19500, 50000).penWidth = 300;
    d.AddLabel(QStringLiteral("LbTotUMS"), 0, 26000, 150000, 5000, {}).font = rpt::DefaultReportFont(10);

    AddPrintDateFooter(s, kWidth);
}

void TPKammU::ReportBeforePrint() {
    rpt::Section& s = rbKammU_.main();
    rpt::Band& h = s.pageHeader;
    h.Get(QStringLiteral("lbFIRMA")).text = words_.firma;
    h.Get(QStringLiteral("mmFirma")).text = options_.firmLines.join(QChar('\n'));
    FillTaxOfficeBlock(h, QStringLiteral("RgFinanz1"), office_);
    rpt::Element& title = h.Get(QStringLiteral("lbTitle"));
    rpt::Element& zeitr = h.Get(QStringLiteral("lbZeitr"));
    // A whole year is named in the title, so the separate period line is shown only for shorter
    // periods.
    zeitr.visible = !wholeYear_;
    title.text = wholeYear_ ? txt::Format(QStringLiteral("Kammerumlage  %d"), {options_.selYear})
                            : QStringLiteral("Kammerumlage");
    const QString quarter = options_.GetQuarterText();
    zeitr.text = quarter.isEmpty() ? options_.GetPeriodTextShort() : quarter;

    const QString currency = options_.YearCurrency();
    rpt::Band& d = s.detail;
    // Shows the rate, the base and the period in one sentence; the levy itself stands in the
    // column beside it. A base of 10,000.00 at 0.5 percent gives 50.00.
    d.Get(QStringLiteral("lbKU1")).text =
        txt::Format(QStringLiteral("Kammerumlage  %.2f%%  von  %.2n  %s"),
                    {words_.kumProz, levy_.Base().ToVariant(), PeriodWords()});
    d.Get(QStringLiteral("lbKU")).text =
        txt::Format(QStringLiteral("%.2n  %s"), {levy_.Levy(words_.kumProz).ToVariant(), currency});
    d.Get(QStringLiteral("LbTotUMS")).text = txt::Format(QStringLiteral("bisheriger Gesamtumsatz  %.2n  %s"),
                                                         {levy_.turnover.ToVariant(), currency});
}
