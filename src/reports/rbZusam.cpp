/*
 * Prints the recapitulative statement of a period as a list, one line per VAT identification
 * number and KMS code with the summed gross amount. The constructor opens the client's folder,
 * lays out the page and then fills the firm header from the client data. The booking query is only
 * prepared there: the data source builds its statement and month bounds when the report opens it.
 * The report's data source refers to the query and the query to the connection, so the three must
 * go in that order.
 */
#include "reports/rbZusam.h"

#include "core/model/DmAZU.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/report/ReportFormat.h"
#include "platform/system/Format.h"
#include "reports/rbPageParts.h"

namespace {

// A4 is 210000 wide in these units, and the margins of 10000 on either side leave 190000.
constexpr int kWidth = 190000;
constexpr int kLine = 4500;
// The right edge of the tax-office block.
constexpr int kBlockRight = 175155;

struct Col {
    int left, width;
};
constexpr Col kZeile{0, 14000};
constexpr Col kUid{20000, 60000};
constexpr Col kBetrag{85000, 40000};
constexpr Col kCheck{135000, 40000};

} // namespace

TPZusam::TPZusam(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PZusam"));
    adsCo_ = std::make_unique<db::Connection>(options_.pathMand);
    qu_ = std::make_unique<db::Query>(*adsCo_);
    BuildDesign();
    ApplyReportAppearance(rbZusam_, options_.appearance);

    const TDmAZU& dm = DmAZU();
    TFirmHeaderText t;
    t.firma = dm.Mand.FIRMA;
    t.firmLines = options_.firmLines;
    t.officeVisible = !dm.NoFinanzamt();
    t.oesterr = QStringLiteral("Finanzamt Östrreich");
    t.finanzamt = dm.GetFinanzamtText(options_.selYear);
    t.stnr = dm.Mand.FI_NR.trimmed() + QChar(' ') + dm.Mand.STNR.trimmed();
    t.team = dm.Mand.REF;
    // This must follow BuildDesign, which creates the header elements that are filled here.
    FillFirmHeader(rbZusam_.main().pageHeader, t);
}

TPZusam::~TPZusam() {
    // Runs before the members are destroyed, so the connection still exists while the query
    // closes.
    qu_->Close();
}

// The codes of case 2 are those of the default plus B and S. Only the default and case 2 admit L,
// so the check mark of the detail line can appear in these two lists alone.
QString TPZusam::ZMCondition(int zmArt) {
    switch (zmArt) {
    case 1:
        return QStringLiteral("(u.kms = 'B')");
    case 2:
        return QStringLiteral("(u.kms IN ('9','L','B','S'))");
    case 3:
        return QStringLiteral("(u.kms = 'N')");
    default:
        return QStringLiteral("(u.kms IN ('9','L'))");
    }
}

// Grouping by both columns gives a customer with bookings under 9 and L two lines. The dates are
// tested by month only, 4 to 6 for a second quarter, so the year rests on the table that BuchTable
// names. Table and condition are put in as text, the months as parameters.
QString TPZusam::ZusamSql() const {
    return txt::Format(
        QStringLiteral("SELECT u.uid,u.kms,SUM(u.bbr) AS betrag, COUNT(*) AS zeile FROM \"%s\" U "
                       "WHERE (u.uid IS NOT NULL) AND %s AND (EXTRACT(MONTH FROM u.bda) BETWEEN "
                       ":MinMon AND :MaxMon) GROUP BY u.uid,u.kms;"),
        {options_.BuchTable(), ZMCondition(options_.zmArt)});
}

void TPZusam::BuildDesign() {
    rpt::Report& r = rbZusam_;
    r.documentName = QStringLiteral("Zusamm. Meldung (ZM)");
    r.paper = rpt::kPaperA4;
    r.margins = {10000, 10000, 10000, 10000};

    rpt::Section& s = r.main();
    s.name = QStringLiteral("ppZusam");
    auto source = std::make_unique<rpt::QueryDataSource>(*qu_);
    source->beforeOpen = [this](db::Query& q) {
        // The statement comes first, because the two parameters belong to its markers.
        q.SetSql(ZusamSql());
        q.SetParam(QStringLiteral("MinMon"), options_.GetMinMonth());
        q.SetParam(QStringLiteral("MaxMon"), options_.GetMaxMonth());
    };
    s.SetDataSource(std::move(source));

    // --- page header ---
    rpt::Band& h = s.pageHeader;
    h.height = 52000;
    AddPageTitle(h, QStringLiteral("Zusammenfassende Meldung (ZM)"), kWidth);
    AddFirmHeader(h, 9000, kBlockRight);
    h.AddLabel(QStringLiteral("lbZeitr"), 0, 31000, 90000, 4500, options_.GetPeriodTextShort()).font =
        ReportArial(10, true);
    h.AddLabel(QStringLiteral("lbZMArt"), 90000, 31000, 100000, 4500, options_.zmArtText.simplified()).font =
        ReportArial(10, true);
    auto head = [&](const char* name, Col c, int top, const QString& text, rpt::TextAlign align) {
        rpt::Element& e = h.AddLabel(QString::fromLatin1(name), c.left, top, c.width, kLine - 500, text);
        e.font = ReportArial(9, true);
        e.align = align;
    };
    head("lbZeile", kZeile, 42000, QStringLiteral("Zeile"), rpt::TextAlign::Right);
    head("lbUID", kUid, 42000, QStringLiteral("Umsatzsteuer-ID-Nummer"), rpt::TextAlign::Left);
    head("lbSumme", kBetrag, 38000, QStringLiteral("Summe"), rpt::TextAlign::Right);
    head("lbCUR1", kBetrag, 42000, options_.YearCurrency(), rpt::TextAlign::Right);
    head("lbLeistung", kCheck, 42000, QStringLiteral("Innergem. Leistung"), rpt::TextAlign::Center);
    h.AddLine(QStringLiteral("lnHeader"), 0, 47500, kWidth).penWidth = 300;

    // --- detail ---
    rpt::Band& d = s.detail;
    d.height = kLine;
    // The printed line number is this running count, not the query's column zeile, which holds the
    // number of bookings in a group.
    s.AddCount(QStringLiteral("vZeile"));
    rpt::Element& zeile = d.AddVarText(QStringLiteral("dbZeile"), kZeile.left, 0, kZeile.width, kLine - 500,
                                       QStringLiteral("vZeile"), QStringLiteral("###"));
    zeile.font = ReportArial(9);
    zeile.align = rpt::TextAlign::Right;
    d.AddDataText(QStringLiteral("dbUID"), kUid.left, 0, kUid.width, kLine - 500, QStringLiteral("UID"))
        .font = ReportArial(9);
    rpt::Element& betrag = d.AddDataText(QStringLiteral("dbBETRAG"), kBetrag.left, 0, kBetrag.width,
                                         kLine - 500, QStringLiteral("BETRAG"), QStringLiteral("##,###,##0"));
    betrag.font = ReportArial(9);
    betrag.align = rpt::TextAlign::Right;
    rpt::Element& check =
        d.AddCheck(QStringLiteral("cbLeistung"), kCheck.left + kCheck.width / 2 - 1500, 300, 3000);
    d.beforePrint = [this, &check](rpt::Band&) {
        check.checked = rbZusam_.main().AsString(QStringLiteral("KMS")).trimmed() == QLatin1String("L");
    };

    AddPrintDateFooter(s, kWidth);
}
