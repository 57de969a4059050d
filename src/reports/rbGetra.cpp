/*
 * Works out the beverage tax per account category and prints it grouped by tax rate. When the
 * report opens its data, GetraData runs the text of GetraSql, sends each row through GetraFigures
 * and keeps the results as rows in memory. The bands print those rows, and report variables add
 * them up per rate and overall. Texts that depend on the row or the period are written by the
 * print hooks, which find their elements by name, so a name in BuildDesign and its lookup must
 * change together.
 */
#include "reports/rbGetra.h"

#include "core/frames/FrameYEAR.h"
#include "core/model/DmAZU.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/report/ReportFormat.h"
#include "platform/system/Format.h"
#include "reports/rbPageParts.h"

namespace {

constexpr int kWidth = 190000;
constexpr int kLine = 4500;
const QString kAmount = QStringLiteral("##,###,##0.00");

struct Col {
    int left, width;
};
// The last column ends at 157000 + 33000 = 190000, which is kWidth; a wider column has to take its
// room from a neighbour.
constexpr Col kText{0, 60000};
constexpr Col kProz{60000, 20000};
constexpr Col kNetto{85000, 33000};
constexpr Col kGrd{121000, 33000};
constexpr Col kStr{157000, 33000};

rpt::Element& Label(rpt::Band& band, const QString& name, Col c, int top, const QString& text,
                    rpt::TextAlign align = rpt::TextAlign::Right, bool bold = true) {
    rpt::Element& e = band.AddLabel(name, c.left, top, c.width, kLine - 500, text);
    e.font = ReportArial(9, bold);
    e.align = align;
    return e;
}

// The variable name decides the kind of element: with one, the sum is printed bold and `field` is
// ignored; without one, the row's field is printed in normal weight.
rpt::Element& Amount(rpt::Band& band, const QString& name, Col c, int top, const QString& field,
                     const QString& variable = {}) {
    rpt::Element& e = variable.isEmpty()
                          ? band.AddDataText(name, c.left, top, c.width, kLine - 500, field, kAmount)
                          : band.AddVarText(name, c.left, top, c.width, kLine - 500, variable, kAmount);
    e.font = ReportArial(9, !variable.isEmpty());
    e.align = rpt::TextAlign::Right;
    return e;
}

// The query's rows with the calculated columns, made when the report opens its data.
class GetraData : public rpt::MemoryDataSource {
public:
    // The column names here and the values in AddRow go by position and must keep the same order.
    // The SQL comes as a function, so it is put together at each Open. The query is held by
    // reference and has to outlive this object.
    GetraData(db::Query& query, std::function<QString()> sql, double bedProz)
        : MemoryDataSource({QStringLiteral("KM1"), QStringLiteral("KKU"), QStringLiteral("NETTO"),
                            QStringLiteral("CALC_PROZ"), QStringLiteral("CALC_GRD"),
                            QStringLiteral("CALC_STR")}),
          query_(query), sql_(std::move(sql)), bedProz_(bedProz) {}

    void Open() override {
        Clear();
        query_.SetSql(sql_());
        query_.Open();
        for (query_.First(); !query_.Eof(); query_.Next()) {
            const QString km1 = query_.AsString(QStringLiteral("km1")).trimmed();
            const bool kku = query_.AsBool(QStringLiteral("kku"));
            const Money netto = query_.AsMoney(QStringLiteral("netto"));
            // A category can bring two rows, with and without `kku`, as the query groups by both;
            // each gets its own figures and rounding.
            const TGetraFigures f = GetraFigures(netto, bedProz_, kku, km1);
            AddRow({km1, kku, netto.ToVariant(), f.rate, f.base.ToVariant(), f.tax.ToVariant()});
        }
    }
    void Close() override { query_.Close(); }

private:
    db::Query& query_;
    std::function<QString()> sql_;
    double bedProz_;
};

} // namespace

TGetraKategorie GetraKategorie(const QString& km1) {
    static const char* const kTexts[] = {
        "Küche",    "Alkoholfreie Getränke", "Warmgetränke", "Frühstücksgetränke", "Alkoholische Getränke",
        "Speiseeis"};
    // The rates do not fall from category 1 to 6, so rows in category order keep equal rates next
    // to each other, as the report's groups need them.
    static const double kRates[] = {0, 5, 5, 5, 10, 10};
    const QString k = km1.trimmed();
    if (k.size() != 1 || k.at(0) < u'1' || k.at(0) > u'6')
        return {};
    // The digits start at '1', the tables at 0: "3" gives index 2, Warmgetränke at 5 per cent.
    const int i = k.at(0).unicode() - u'1';
    return {QString::fromUtf8(kTexts[i]), kRates[i]};
}

// Both percentages are contained in the turnover and are divided out one after the other. A
// turnover of 1155 with 10 per cent service and category 2 gives 1155 * 100 / 110 = 1050, then a
// base of 1050 * 100 / 105 = 1000 and a tax of 50. With `kku` set the first step is left out: the
// base is 1100 and the tax 55.
TGetraFigures GetraFigures(Money netto, double bedProz, bool kku, const QString& km1) {
    TGetraFigures f;
    f.rate = GetraKategorie(km1).rate;
    // The service share is part of the turnover; an account without it keeps its turnover whole.
    Money base1 = netto;
    // A percentage of 0 also goes through the division, by 100, which leaves the amount as it was.
    // The second test keeps the divisor above zero.
    if (!(kku && bedProz > 0) && bedProz + 100 > 0)
        base1 = (netto * 100).DividedBy(bedProz + 100, Money::Rounding::HalfEven);
    f.base = (base1 * 100).DividedBy(f.rate + 100, Money::Rounding::HalfEven);
    f.tax = f.base.Times(f.rate, Money::Rounding::HalfEven).DividedBy(100, Money::Rounding::HalfEven);
    return f;
}

TPGetra::TPGetra(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PGetra"));
    bedProz_ = DmAZU().Mand.BED_PROZ;
    curr_ = DmAZU().Mand.CURR.trimmed();
    yearOver_ = options_.IsFullYear();
    adsCo_ = std::make_unique<db::Connection>(options_.pathMand);
    qu_ = std::make_unique<db::Query>(*adsCo_);
    data_ = std::make_unique<GetraData>(
        *qu_, [this] { return GetraSql(); }, bedProz_);
    BuildDesign();
    ApplyReportAppearance(rbGetra_, options_.appearance);
    FillFirmHeader(rbGetra_.main().pageHeader, FirmHeaderOfClient(options_.selYear, options_.firmLines));
}

TPGetra::~TPGetra() {
    qu_->Close();
}

// The join gives one row per category and `kku` value with bookings in the chosen months; a
// category without bookings yields no row. GetraData reads the columns as km1, kku and netto, so
// the alias must stay.
QString TPGetra::GetraSql() const {
    return txt::Format(
        QStringLiteral("SELECT o.km1,o.kku,SUM(u.bne) AS netto FROM \"%s\" u, \"%s\" o WHERE (o.knr = u.knr) "
                       "AND (o.km1 BETWEEN  '1' AND '6') AND (u.bmo BETWEEN  '%s' AND '%s') "
                       "GROUP BY o.km1,o.kku;"),
        {options_.BuchTable(), YearTableName(QChar('A'), options_.fnr, options_.selYear, QChar('O')),
         options_.GetMinMonthStr(), options_.GetMaxMonthStr()});
}

void TPGetra::BuildDesign() {
    rpt::Report& r = rbGetra_;
    r.documentName = QStringLiteral("Getränkesteuer");
    r.paper = rpt::kPaperA4;
    r.margins = {10000, 10000, 10000, 10000};
    r.beforePrint = [this] { ReportBeforePrint(); };

    rpt::Section& s = r.main();
    s.name = QStringLiteral("ppGetra");
    // The report gets a bare pointer and data_ remains the owner. rbGetra_ is declared after
    // data_, so it is destroyed first and does not outlive its source.
    s.SetDataSource(data_.get());

    // --- page header ---
    rpt::Band& h = s.pageHeader;
    h.height = 52000;
    AddPageTitle(h, QStringLiteral("Getränkesteuerberechnung"), kWidth);
    AddFirmHeader(h, 9000, kWidth);
    h.AddLabel(QStringLiteral("lbZeitr"), 0, 31000, 110000, 4500, {}).font = ReportArial(10, true);
    rpt::Element& bed = h.AddLabel(QStringLiteral("lbBedProz"), 110000, 31000, 80000, 4500, {});
    bed.font = ReportArial(10);
    bed.align = rpt::TextAlign::Right;
    Label(h, QStringLiteral("lbNetto1"), kNetto, 38000, QStringLiteral("Umsätze"));
    Label(h, QStringLiteral("lbNetto2"), kNetto, 42000, QStringLiteral("netto"));
    Label(h, QStringLiteral("lbGrd1"), kGrd, 38000, QStringLiteral("Berechnungs-"));
    Label(h, QStringLiteral("lbGrd2"), kGrd, 42000, QStringLiteral("grundlagen"));
    Label(h, QStringLiteral("lbStr1"), kStr, 38000, QStringLiteral("Getränke-"));
    Label(h, QStringLiteral("lbStr2"), kStr, 42000, QStringLiteral("Steuer"));
    Label(h, QStringLiteral("lbCUR1"), kNetto, 46000, {});
    Label(h, QStringLiteral("lbCUR2"), kGrd, 46000, {});
    Label(h, QStringLiteral("lbCUR3"), kStr, 46000, {});
    h.AddLine(QStringLiteral("lnHeader"), 0, 51000, kWidth).penWidth = 300;

    // --- one group per rate ---
    rpt::Group& g = s.AddGroup(QStringLiteral("CALC_PROZ"));
    g.header.height = 1500;
    rpt::Band& gf = g.footer;
    gf.height = 7500;
    gf.AddLine(QStringLiteral("lnGroup"), kGrd.left, 500, kStr.left + kStr.width - kGrd.left);
    Label(gf, QStringLiteral("lbSumme"), {0, 110000}, 1500, {}, rpt::TextAlign::Left);
    // The fifth character tells the two names apart: 'G' in vGrpGrd, 'S' in vGrpStr.
    for (const char* name : {"vGrpGrd", "vGrpStr"}) {
        rpt::Variable& v = s.AddSum(QString::fromLatin1(name),
                                    name[4] == 'G' ? QStringLiteral("CALC_GRD") : QStringLiteral("CALC_STR"));
        v.reset = rpt::Variable::Reset::Group;
        v.resetGroup = &g;
    }
    Amount(gf, QStringLiteral("dbSumGrd"), kGrd, 1500, {}, QStringLiteral("vGrpGrd"));
    Amount(gf, QStringLiteral("dbSumStr"), kStr, 1500, {}, QStringLiteral("vGrpStr"));
    gf.beforePrint = [this](rpt::Band& band) {
        const double rate = rbGetra_.main().AsFloat(QStringLiteral("CALC_PROZ"));
        band.Get(QStringLiteral("lbSumme")).text =
            txt::Format(QStringLiteral("SUMME   %.2n  %s"), {rate, QStringLiteral("Getränkesteuer")});
    };

    // --- detail ---
    rpt::Band& d = s.detail;
    d.height = kLine;
    Label(d, QStringLiteral("lbKM1"), kText, 0, {}, rpt::TextAlign::Left, false);
    rpt::Element& proz = d.AddDataText(QStringLiteral("ppProz"), kProz.left, 0, kProz.width, kLine - 500,
                                       QStringLiteral("CALC_PROZ"), QStringLiteral("#0.00%"));
    proz.font = ReportArial(9);
    proz.align = rpt::TextAlign::Right;
    Amount(d, QStringLiteral("dbNETTO"), kNetto, 0, QStringLiteral("NETTO"));
    Amount(d, QStringLiteral("dbCALC_GRD"), kGrd, 0, QStringLiteral("CALC_GRD"));
    Amount(d, QStringLiteral("dbCALC_STR"), kStr, 0, QStringLiteral("CALC_STR"));
    Label(d, QStringLiteral("lbOhneBed"), kText, kLine, QStringLiteral("ohne Bedienungsprozente"),
          rpt::TextAlign::Left, false)
        .font = rpt::ReportFont(QStringLiteral("Arial"), 8, false, true);
    // The band is reused for each row, so visibility and height are set both ways: 9000 with the
    // note, 4500 without. At a service percentage of 0 the note is left out, as there is nothing
    // to exempt.
    d.beforePrint = [this](rpt::Band& band) {
        const rpt::Section& sec = rbGetra_.main();
        band.Get(QStringLiteral("lbKM1")).text = GetraKategorie(sec.AsString(QStringLiteral("KM1"))).text;
        const bool ohne = bedProz_ != 0 && sec.Value(QStringLiteral("KKU")).toBool();
        band.Get(QStringLiteral("lbOhneBed")).visible = ohne;
        band.height = ohne ? 2 * kLine : kLine;
    };

    // --- summary ---
    rpt::Band& sum = s.summary;
    sum.height = 9000;
    sum.AddLine(QStringLiteral("lnSummary"), 0, 1000, kWidth).penWidth = 300;
    Label(sum, QStringLiteral("lbGesamt"), {0, 110000}, 2500, QStringLiteral("Gesamtsummen"),
          rpt::TextAlign::Left);
    // Adds the row amounts as GetraFigures rounded them; the tax is not calculated again from the
    // total base.
    s.AddSum(QStringLiteral("vTotGrd"), QStringLiteral("CALC_GRD"));
    s.AddSum(QStringLiteral("vTotStr"), QStringLiteral("CALC_STR"));
    Amount(sum, QStringLiteral("dbTotGrd"), kGrd, 2500, {}, QStringLiteral("vTotGrd"));
    Amount(sum, QStringLiteral("dbTotStr"), kStr, 2500, {}, QStringLiteral("vTotStr"));

    AddPrintDateFooter(s, kWidth);
}

void TPGetra::ReportBeforePrint() {
    rpt::Band& h = rbGetra_.main().pageHeader;
    rpt::Element& zeitr = h.Get(QStringLiteral("lbZeitr"));
    zeitr.visible = !yearOver_;
    // A quarter text takes precedence over the short period text. For a full year the label is
    // filled as well but stays hidden, and the title carries the year instead.
    const QString quarter = options_.GetQuarterText();
    zeitr.text = quarter.isEmpty() ? options_.GetPeriodTextShort() : quarter;
    h.Get(QStringLiteral("lbBedProz")).text =
        txt::Format(QStringLiteral("Bedienungsprozente : %2f%%"), {bedProz_});
    h.Get(QStringLiteral("lbTitle")).text =
        yearOver_ ? txt::Format(QStringLiteral("Getränkesteuerberechnung  %d"), {options_.selYear})
                  : QStringLiteral("Getränkesteuerberechnung");
    for (const char* name : {"lbCUR1", "lbCUR2", "lbCUR3"})
        h.Get(QString::fromLatin1(name)).text = curr_;
}
