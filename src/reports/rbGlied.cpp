/*
 * Lists the account groups of one year with number, name and kind. The constructor builds the
 * connection, the query, the data source and the bands in one go. The SQL is set by the source's
 * beforeOpen hook, so GliedSql runs when the data is opened, not while the report is designed.
 */
#include "reports/rbGlied.h"

#include "core/frames/FrameYEAR.h"
#include "core/model/CodeSets.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/report/ReportFormat.h"
#include "platform/system/Format.h"
#include "reports/rbPageParts.h"

namespace {

constexpr int kWidth = 190000;
constexpr int kLine = 4500;

} // namespace

TPGlied::TPGlied(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PGlied"));
    adsCo_ = std::make_unique<db::Connection>(options_.pathMand);
    qp_ = std::make_unique<db::Query>(*adsCo_);

    rpt::Report& r = rbGlied_;
    r.documentName = QStringLiteral("Gliederung");
    r.paper = rpt::kPaperA4;
    r.margins = {15000, 10000, 10000, 10000};
    rpt::Section& s = r.main();
    s.name = QStringLiteral("ppGlied");
    // The report owns the source, and the source refers to *qp_. rbGlied_ is declared last and is
    // therefore destroyed before the query.
    auto source = std::make_unique<rpt::QueryDataSource>(*qp_);
    source->beforeOpen = [this](db::Query& q) { q.SetSql(GliedSql()); };
    s.SetDataSource(std::move(source));

    // The first margin is 5000 larger than the others, so the content is 5000 narrower: 185000.
    const int width = kWidth - 5000;
    rpt::Band& h = s.pageHeader;
    h.height = 27000;
    AddPageTitle(h, txt::Format(QStringLiteral("Gliederungsübersicht  %d"), {options_.selYear}), width);
    rpt::Element& mand = h.AddLabel(QStringLiteral("lbMand"), 0, 8000, width, 4500, options_.clientCaption);
    mand.font = ReportArial(10, true);
    // The left edges 18000 and 125000 passed below must match those of the detail columns.
    auto head = [&](const char* name, int left, int top, int w, const char* text) {
        h.AddLabel(QString::fromLatin1(name), left, top, w, 4000, QString::fromUtf8(text)).font =
            ReportArial(9, true);
    };
    head("lbGNR1", 0, 16000, 15000, "Glied.");
    head("lbGNR2", 0, 20000, 15000, "Nr.");
    head("lbGBE", 18000, 20000, 100000, "Gliederungsbezeichnung");
    head("lbGART", 125000, 20000, 50000, "Gliederungsart");
    h.AddLine(QStringLiteral("lnHeader"), 0, 25000, width).penWidth = 300;

    rpt::Band& d = s.detail;
    d.height = kLine;
    rpt::Element& gnr =
        d.AddDataText(QStringLiteral("dbGNR"), 0, 0, 10000, kLine - 500, QStringLiteral("GNR"));
    gnr.font = ReportArial(9);
    gnr.align = rpt::TextAlign::Right;
    d.AddDataText(QStringLiteral("dbGBE"), 18000, 0, 100000, kLine - 500, QStringLiteral("GBE")).font =
        ReportArial(9);
    rpt::Element& gart =
        d.AddDataText(QStringLiteral("lbGART"), 125000, 0, 50000, kLine - 500, QStringLiteral("GART"));
    gart.font = ReportArial(9);
    // Just "E" gives the income name; any other value, an empty one included, prints as expense.
    gart.onGetText = [](QString& text) {
        text = text.trimmed() == QLatin1String("E") ? GnrIncomeName : GnrExpenseName;
    };
    AddPrintDateFooter(s, width);
    ApplyReportAppearance(r, options_.appearance);
}

TPGlied::~TPGlied() {
    qp_->Close();
}

// SELECT * keeps the table's columns available to the detail band, which binds them by name.
QString TPGlied::GliedSql() const {
    // The system groups "  0" to "  9" are not listed.
    return txt::Format(
        QStringLiteral("SELECT * FROM \"%s\" WHERE %s ORDER BY gnr"),
        {YearTableName(QChar('A'), options_.fnr, options_.selYear, QChar('P')), GnrUserCondition});
}
