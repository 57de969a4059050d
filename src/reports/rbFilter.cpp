/*
 * Prints the bookings that a filter selects as a journal with a count and sums. The constructor
 * connects to the folder of the bookings file, lays out the bands and then applies the appearance
 * settings; the SQL text is set only when the data source is about to open. During printing each
 * row passes through DetailBeforePrint, which fills the composed texts, while the summary
 * variables read the same section. The row display and the gross total both use IsSplitHead to
 * pick the amount field, so the column and its sum agree.
 */
#include "reports/rbFilter.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlDialect.h"
#include "platform/system/PathLookup.h"
#include "reports/rbDesign.h"

#include <QFileInfo>

using rbd::TCol;

namespace {

// A4 width of 210000 less 10000 on each side. The last column ends exactly here: 171000 + 19000 =
// 190000.
constexpr int kTextWidth = 190000;
const QString kAmount = QStringLiteral("##,###,##0.00");

// Each column is its left edge and width, shared by captions, detail fields and sums so that they
// stay aligned. Neighbours leave a small gap: gross ends at 106000 + 22000 = 128000 and net starts
// at 129000.
constexpr TCol kKnr{0, 9000};
constexpr TCol kDatum{9500, 20000};
constexpr TCol kBeleg{30000, 12000};
constexpr TCol kArt{42500, 4000};
constexpr TCol kText{47000, 58000};
constexpr TCol kBrutto{106000, 22000};
constexpr TCol kNetto{129000, 20000};
constexpr TCol kSteuer{150000, 20000};
constexpr TCol kProz{171000, 19000};

// Tests the section's current row. The account number is trimmed first, so a value padded with
// blanks still matches.
bool IsSplitHead(const rpt::Section& s) {
    return s.AsString(QStringLiteral("KNR")).trimmed() == QLatin1String("9991");
}

} // namespace

TPFilter::TPFilter(TFilterReportInput input, QObject* owner)
    : TrbReportForm(owner), input_(std::move(input)) {
    setObjectName(QStringLiteral("PFilter"));
    const QString file = sys::FindPathNoCase(input_.buchFile);
    adsCo_ = std::make_unique<db::Connection>(QFileInfo(file).path() + QChar('/'));
    // The query refers to the connection, and the report's data source refers to the query. The
    // members are declared in that order, so destruction runs backwards: report, query,
    // connection. Reordering them would leave references to destroyed objects.
    qx_ = std::make_unique<db::Query>(*adsCo_);
    BuildDesign();
    // Any page-number choice but the page count keeps the plain page number.
    TReportAppearance appearance = input_.appearance;
    if (appearance.pageSet != 1)
        appearance.pageSet = 0;
    ApplyReportAppearance(rbFilter_, appearance);
}

TPFilter::~TPFilter() {
    qx_->Close();
}

// The filter text follows the alias u directly, so it has to be empty or start with a clause such
// as WHERE or ORDER BY. Both values go in through a single arg call, so a %1 inside the filter
// text, as in LIKE '%1', is not taken for a place marker. The table is named without its folder
// because the connection already points there.
QString TPFilter::FilterSql() const {
    return QStringLiteral(
               "SELECT u.knr,u.bbr,u.bne,u.bst,u.bsz,u.bart,u.bte,u.bte_2,u.bst_1,u.bea,bbr_spl,u.bm1,"
               "u.proz,u.bda,u.bmo,u.bba+u.bzz+u.bbn AS beleg FROM %1 u %2")
        .arg(db::QuoteSqlName(QFileInfo(input_.buchFile).fileName()), input_.filter.FilterSQL);
}

void TPFilter::BuildDesign() {
    rpt::Report& r = rbFilter_;
    r.documentName = QStringLiteral("Filter-Journal");
    r.paper = rpt::kPaperA4;
    r.margins = {10000, 10000, 10000, 10000};
    // Runs at print time and replaces the EUR placeholders set in the design with the currency of
    // the report's year.
    r.beforePrint = [this] {
        rpt::Band& h = rbFilter_.main().pageHeader;
        h.Get(QStringLiteral("lbMand")).text = input_.clientCaption;
        const QString currency = CurrencyOfYear(input_.year);
        for (const char* name : {"lbCurr1", "lbCurr2", "lbCurr3"})
            h.Get(QString::fromLatin1(name)).text = currency;
    };

    rpt::Section& s = r.main();
    s.name = QStringLiteral("ppFilter");
    auto source = std::make_unique<rpt::QueryDataSource>(*qx_);
    // Setting the text here rather than in the constructor means that each opening builds it from
    // the current input_.
    source->beforeOpen = [this](db::Query& q) { q.SetSql(FilterSql()); };
    source->moneyFields = {QStringLiteral("BBR"), QStringLiteral("BBR_SPL"), QStringLiteral("BNE"),
                           QStringLiteral("BST")};
    s.SetDataSource(std::move(source));
    const auto right = rpt::TextAlign::Right;

    // --- page header ---
    rpt::Band& h = s.pageHeader;
    h.height = 30000;
    h.AddLabel(QStringLiteral("lbTitle"), 0, 0, 100000, 7000,
               QStringLiteral("Journalabfrage (benutzerdefiniert)"))
        .font = ReportArial(14, true);
    rbd::Label(h, QStringLiteral("lbMand"), {100000, 90000}, 1000, 4500, true, right).font =
        ReportArial(10, true);
    rpt::Element& caption = rbd::Label(h, QStringLiteral("lbFilter"), {0, 140000}, 8000, 8000, true);
    caption.wordWrap = true;
    // replace changes the string in place, so it works on a copy and input_ keeps the filter's
    // original text.
    caption.text = QString(input_.filter.FilterHint).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    rbd::AddPageNumber(h, 140000, 8000, 50000);
    rbd::Caption(h, QStringLiteral("lbCurr1"), kBrutto, 17000, QStringLiteral("EUR"), right);
    rbd::Caption(h, QStringLiteral("lbCurr2"), kNetto, 17000, QStringLiteral("EUR"), right);
    rbd::Caption(h, QStringLiteral("lbCurr3"), kSteuer, 17000, QStringLiteral("EUR"), right);
    rbd::Caption(h, QStringLiteral("lbKonto"), kKnr, 20500, QStringLiteral("Konto"));
    rbd::Caption(h, QStringLiteral("lbNr"), kKnr, 24000, QStringLiteral("Nr."));
    rbd::Caption(h, QStringLiteral("lbDatum"), kDatum, 20500, QStringLiteral("Datum/Monat"));
    rbd::Caption(h, QStringLiteral("lbBeleg"), kBeleg, 20500, QStringLiteral("Beleg"));
    rbd::Caption(h, QStringLiteral("lbArt"), {kArt.left, 7000}, 24000, QStringLiteral("Art"));
    rbd::Caption(h, QStringLiteral("lbBte"), kText, 20500, QStringLiteral("Buchungstext"));
    rbd::Caption(h, QStringLiteral("lbBte2"), kText, 24000, QStringLiteral("Buchungstext 2. Zeile"));
    rbd::Caption(h, QStringLiteral("lbBbr"), kBrutto, 20500, QStringLiteral("brutto"), right);
    rbd::Caption(h, QStringLiteral("lbBne"), kNetto, 20500, QStringLiteral("netto"), right);
    rbd::Caption(h, QStringLiteral("lbBst"), kSteuer, 20500, QStringLiteral("Steuer"), right);
    rbd::Caption(h, QStringLiteral("lbProz"), kProz, 20500, QStringLiteral("USt-%"), right);
    h.AddLine(QStringLiteral("lnHeader"), 0, 28500, kTextWidth).penWidth = 300;

    // --- detail: a booking on one or two lines ---
    rpt::Band& d = s.detail;
    d.height = kDetailHeight;
    // The fields are 3240 high on a line pitch of 3440, which leaves a gap of 200 between the two
    // lines.
    const int h1 = kLine - 200;
    rbd::Text(d, QStringLiteral("dbKNR"), kKnr, 0, h1, QStringLiteral("KNR"));
    // An unbound label, like dbBBR below: its text depends on more than one field, so
    // DetailBeforePrint sets it for each row.
    rbd::Label(d, QStringLiteral("vrDatum"), kDatum, 0, h1);
    rbd::Text(d, QStringLiteral("dbBELEG"), kBeleg, 0, h1, QStringLiteral("BELEG"));
    rbd::Text(d, QStringLiteral("dbBART"), kArt, 0, h1, QStringLiteral("BART"));
    rbd::Text(d, QStringLiteral("dbBTE"), kText, 0, h1, QStringLiteral("BTE"));
    rbd::Label(d, QStringLiteral("dbBBR"), kBrutto, 0, h1, false, right);
    rbd::Text(d, QStringLiteral("dbBNE"), kNetto, 0, h1, QStringLiteral("BNE"), QStringLiteral("##0.00"),
              right);
    rbd::Text(d, QStringLiteral("dbBST"), kSteuer, 0, h1, QStringLiteral("BST"), kAmount, right);
    rbd::Text(d, QStringLiteral("dbPROZ"), kProz, 0, h1, QStringLiteral("PROZ"), QStringLiteral("##0.00"),
              right);
    rbd::Text(d, QStringLiteral("dbBTE_2"), kText, kLine, h1, QStringLiteral("BTE_2"));
    d.beforePrint = [this](rpt::Band& band) { DetailBeforePrint(band); };

    // --- summary: count and sums ---
    rpt::Band& sum = s.summary;
    sum.height = 7000;
    sum.AddLine(QStringLiteral("lnSum"), 0, 500, kTextWidth);
    s.AddCount(QStringLiteral("vCount"));
    rpt::Variable& gross = s.AddSum(QStringLiteral("vSumBBR"), QStringLiteral("BBR"));
    // A split head adds its split sum; its parts add their gross amounts.
    gross.value = [this] {
        const rpt::Section& sec = rbFilter_.main();
        return sec.AsMoney(IsSplitHead(sec) ? QStringLiteral("BBR_SPL") : QStringLiteral("BBR"));
    };
    s.AddSum(QStringLiteral("vSumBNE"), QStringLiteral("BNE"));
    s.AddSum(QStringLiteral("vSumBST"), QStringLiteral("BST"));
    struct SumDef {
        const char* name;
        TCol col;
        const char* format;
    };
    // The name serves both as the element's name and as the variable it shows, so it must equal a
    // name registered above. The count gets a width of 40000 instead of the column's 12000 because
    // the word Buchungen follows the number.
    for (const SumDef& def :
         {SumDef{"vCount", {kBeleg.left, 40000}, "##,##0 Buchungen"},
          SumDef{"vSumBBR", kBrutto, "##,###,##0.00"}, SumDef{"vSumBNE", kNetto, "##,###,##0.00"},
          SumDef{"vSumBST", kSteuer, "##,###,##0.00"}}) {
        const QString name = QString::fromLatin1(def.name);
        rpt::Element& e = sum.AddVarText(name, def.col.left, 1500, def.col.width, 3600, name,
                                         QString::fromLatin1(def.format));
        e.font = ReportArial(8, true);
        // The count is recognised by its left edge of 30000, which no other entry shares; moving
        // another sum there would align it left too.
        e.align = def.col.left == kBeleg.left ? rpt::TextAlign::Left : right;
    }

    AddPrintDateFooter(s, kTextWidth);
}

void TPFilter::DetailBeforePrint(rpt::Band& d) {
    const rpt::Section& s = rbFilter_.main();
    rpt::Element& bte2 = d.Get(QStringLiteral("dbBTE_2"));
    // The band is reused for each row, so its full height is restored first. A row without a
    // second text line then shrinks from 6880 to 3440; without the reset, the next such row would
    // shrink to 0.
    d.height = kDetailHeight;
    bte2.visible = !s.AsString(QStringLiteral("BTE_2")).trimmed().isEmpty();
    if (!bte2.visible)
        d.height -= kLine;
    // A blank BSZ hides the percentage, so such a row shows an empty column instead of a rate.
    d.Get(QStringLiteral("dbPROZ")).visible = !s.AsString(QStringLiteral("BSZ")).trimmed().isEmpty();
    // Joins the two fields with a slash: BDA 5 and BMO 3 print as 5/3. The slash stays even when a
    // field is empty.
    d.Get(QStringLiteral("vrDatum")).text =
        s.AsString(QStringLiteral("BDA")) + QChar('/') + s.AsString(QStringLiteral("BMO"));
    // The choice of field must stay the same as in the vSumBBR variable. For a 9991 row with BBR 0
    // and BBR_SPL 120, both the line and the sum take 120; any other account takes BBR.
    const QVariant gross = s.Value(IsSplitHead(s) ? QStringLiteral("BBR_SPL") : QStringLiteral("BBR"));
    d.Get(QStringLiteral("dbBBR")).text = rpt::FormatValue(gross, kAmount);
}

void ShowFilterReport(const QString& buchFile, int year, const QString& clientCaption, const TFilter& filter,
                      QWidget* parent) {
    TFilterReportInput input;
    input.buchFile = buchFile;
    input.year = year;
    input.clientCaption = clientCaption;
    input.filter = filter;
    input.appearance = TReportAppearance::Read();
    // The form receives its own copy of the input, so it does not depend on this local variable.
    // The lambda itself refers to the local, so it has to be called before this function returns.
    ShowReportForm([&input] { return std::make_unique<TPFilter>(input); }, parent);
}
