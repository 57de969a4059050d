/*
 * Prints the bookings of a period as a journal, with an optional summary of six VAT sums. The
 * constructor settles the receipt filter first, because BuildDesign picks the data source by it: a
 * scan limited by date without a filter, JournalSql with one. ReportBeforePrint fills the page
 * header, then DetailBeforePrint shapes the one detail band anew for each booking. It leaves the
 * tax kind in rowBsz_, which the conditions of the sums read, so it has to run before a booking is
 * added up. The afterPrint hook takes the bold print back.
 */
#include "reports/rbJourn.h"

#include "core/model/CodeSets.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportUnits.h"
#include "platform/report/ScanDataSource.h"
#include "platform/system/Format.h"
#include "reports/rbDesign.h"

namespace {

constexpr int kTextWidth = 190000;
const QString kAmount = QStringLiteral("##,###,##0.00");
// The brackets mark the gross amount of a split part; DetailBeforePrint chooses this format when
// `BM1` is 11.
const QString kAmountPart = QStringLiteral("(##,###,##0.00)");

// Columns (left, width) of the page header and the detail band.
struct TCol {
    int left, width;
};
// The columns leave small gaps and end at 167000 + 23000 = 190000, which is kTextWidth.
constexpr TCol kKnr{0, 8500};
constexpr TCol kDatum{9000, 19500};
constexpr TCol kBeleg{29000, 13000};
constexpr TCol kArt{42500, 4000};
constexpr TCol kText{47000, 52000};
constexpr TCol kBrutto{100000, 25000};
constexpr TCol kProz{126000, 12000};
constexpr TCol kBsz{139500, 4000};
constexpr TCol kVSt{144000, 22000};
constexpr TCol kUSt{167000, 23000};

// The elements printed bold for a booking of another VAT month with tax.
const char* const kBoldElements[] = {"dbKNR",     "dbBART", "dbCALC_DATUM", "dbCALC_BELEG",
                                     "dbBBR_SPL", "dbBBR",  "dbPROZ",       "dbBSZ",
                                     "dbVST",     "dbUST",  "dbBTE",        "dbBTE_2"};

QFont Font(bool bold = false) {
    return rpt::ReportFont(QStringLiteral("Arial"), 8, bold);
}

rpt::Element& Text(rpt::Band& band, const QString& name, TCol c, int top, const QString& field,
                   const QString& format = {}, rpt::TextAlign align = rpt::TextAlign::Left) {
    rpt::Element& e = band.AddDataText(name, c.left, top, c.width, TPJourn::kLine - 200, field, format);
    e.font = Font();
    e.align = align;
    return e;
}

// The height of 3400 fits the caption rows of the page header, which lie 3500 apart: 16800, 20300
// and 23800.
rpt::Element& Caption(rpt::Band& band, const QString& name, TCol c, int top, const QString& text,
                      rpt::TextAlign align = rpt::TextAlign::Left) {
    rpt::Element& e = band.AddLabel(name, c.left, top, c.width, 3400, text);
    e.font = Font(true);
    e.align = align;
    return e;
}

// A blank text gives a null QChar, which equals none of the tax letters, so the result can be
// compared without a test for empty text.
QChar FirstNonBlank(const QString& s) {
    const QString t = s.trimmed();
    return t.isEmpty() ? QChar() : t.at(0);
}

} // namespace

TPJourn::TPJourn(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PJourn"));
    // The condition is pasted behind the date limits of the WHERE clause, hence the leading AND.
    // BuildDesign takes an empty condition as the sign for the scan source, so this must be
    // settled before it runs.
    if (!options_.belegSQL.isEmpty()) {
        belegCondition_ = QStringLiteral("AND ") + options_.belegSQL;
        filterCaption_ = txt::Format(QStringLiteral("nur Belegkreis '%s'"), {options_.belegTxt});
    }
    adsCo_ = std::make_unique<db::Connection>(options_.pathMand);
    tbU_ = std::make_unique<db::Query>(*adsCo_);
    BuildDesign();
    ApplyReportAppearance(rbJourn_, options_.appearance);
}

TPJourn::~TPJourn() {
    tbU_->Close();
}

QDate TPJourn::FromDate() const {
    return options_.PeriodFirstDay();
}

QDate TPJourn::ToDate() const {
    return options_.PeriodLastDay();
}

// Serves the source with a receipt filter. Bookings with equal `chron` fall back to rowid and so
// keep their order of entry. The beforeOpen hook in BuildDesign binds :von and :bis; both days
// belong to the period.
QString TPJourn::JournalSql() const {
    // The order of entry is the order of the records; the booking order is that of the key CHRON.
    const QString order = options_.eingJour ? QStringLiteral("rowid") : QStringLiteral("chron, rowid");
    return txt::Format(
        QStringLiteral("SELECT * FROM \"%s\" WHERE (bda >= :von) AND (bda <= :bis) %s ORDER BY %s"),
        {options_.BuchTable(), belegCondition_, order});
}

// Code "B" has no text here, since DetailBeforePrint prints the UID number for it. Unknown and
// empty codes give an empty text, which hides the element.
QString TPJourn::KmsText(const QString& kms) {
    const QString k = kms.trimmed();
    if (k == QLatin1String("9"))
        return QStringLiteral("Innerg.Leistung");
    if (k == QLatin1String("L"))
        return QStringLiteral("Innerg.Lieferung");
    if (k == QLatin1String("N"))
        return QStringLiteral("Nicht steuerbar");
    return {};
}

void TPJourn::BuildDesign() {
    rpt::Report& r = rbJourn_;
    r.documentName = QStringLiteral("Journal");
    r.paper = rpt::kPaperA4;
    r.margins = {10000, 10000, 10000, 10000};
    r.beforePrint = [this] { ReportBeforePrint(); };

    rpt::Section& s = r.main();
    s.name = QStringLiteral("ppJourn");
    if (belegCondition_.isEmpty()) {
        // The whole period: one pass over the year picks its bookings, which are read back in the
        // journal's order as the pages need them.
        auto source =
            std::make_unique<rpt::ScanDataSource>(options_.pathMand + options_.BuchTable(), QStringList{});
        if (!options_.eingJour)
            source->orderBy = {QStringLiteral("CHRON")};
        // These limits are fixed when the design is built, while the query source asks for them
        // each time it opens.
        source->KeepDatesBetween(QStringLiteral("BDA"), FromDate(), ToDate());
        s.SetDataSource(std::move(source));
    } else {
        auto source = std::make_unique<rpt::QueryDataSource>(*tbU_);
        source->beforeOpen = [this](db::Query& q) {
            q.SetSql(JournalSql());
            q.SetParam(QStringLiteral("von"), FromDate());
            q.SetParam(QStringLiteral("bis"), ToDate());
        };
        // A year's bookings are read one after another, never all at once.
        source->forwardOnly = true;
        s.SetDataSource(std::move(source));
    }

    // --- page header ---
    rpt::Band& h = s.pageHeader;
    h.height = 29000;
    h.AddLabel(QStringLiteral("lbTitle"), 0, 0, 90000, 7000, QStringLiteral("Journal")).font =
        rpt::ReportFont(QStringLiteral("Arial"), 14, true);
    rpt::Element& mand = h.AddLabel(QStringLiteral("lbMand"), 90000, 1000, 100000, 4500, QString());
    mand.font = rpt::ReportFont(QStringLiteral("Arial"), 10, true);
    mand.align = rpt::TextAlign::Right;
    h.AddLabel(QStringLiteral("lbPeriod"), 0, 8000, 120000, 4000, QString()).font = Font();
    h.AddLabel(QStringLiteral("lbFilter"), 0, 12000, 120000, 4000, QString()).font = Font(true);
    rpt::Element& page =
        h.AddSystemVar(QStringLiteral("svPage"), 140000, 8000, 50000, 4000, rpt::SystemVarKind::PageNoDesc);
    page.font = Font();
    page.align = rpt::TextAlign::Right;
    const auto right = rpt::TextAlign::Right;
    // The EUR captions are a preset; ReportBeforePrint overwrites all three with the year's
    // currency.
    Caption(h, QStringLiteral("lbCurr1"), kBrutto, 16800, QStringLiteral("EUR"), right);
    Caption(h, QStringLiteral("lbCurr2"), kVSt, 16800, QStringLiteral("EUR"), right);
    Caption(h, QStringLiteral("lbCurr3"), kUSt, 16800, QStringLiteral("EUR"), right);
    Caption(h, QStringLiteral("lbKto"), kKnr, 20300, QStringLiteral("Kto"));
    Caption(h, QStringLiteral("lbDatum"), kDatum, 20300, QStringLiteral("Datum/Monat"));
    Caption(h, QStringLiteral("lbBeleg"), kBeleg, 20300, QStringLiteral("Beleg"));
    Caption(h, QStringLiteral("lbArt"), {kArt.left, 7000}, 23800, QStringLiteral("Art"));
    Caption(h, QStringLiteral("lbBte"), kText, 20300, QStringLiteral("Buchungstext"));
    Caption(h, QStringLiteral("lbBte2"), kText, 23800, QStringLiteral("Buchungstext 2. Zeile"));
    Caption(h, QStringLiteral("lbBbd"), kBrutto, 23800, QStringLiteral("Rech.-Datum"), right);
    Caption(h, QStringLiteral("lbBbr"), kBrutto, 20300, QStringLiteral("Splitt / brutto"), right);
    Caption(h, QStringLiteral("lbProz"), kProz, 20300, QStringLiteral("USt-%"), right);
    Caption(h, QStringLiteral("lbVSt"), kVSt, 20300, QStringLiteral("Vorsteuer"), right);
    Caption(h, QStringLiteral("lbUSt"), kUSt, 20300, QStringLiteral("USt."), right);
    h.AddLine(QStringLiteral("lnHeader"), 0, 27800, kTextWidth).penWidth = 300;

    // --- detail: first line, second line, tax row ---
    rpt::Band& d = s.detail;
    // Starts at full height; DetailBeforePrint takes a line off for the second line and for the
    // tax row when a booking has none.
    d.height = kDetailHeight;
    Text(d, QStringLiteral("dbKNR"), kKnr, 0, QStringLiteral("KNR"));
    // A plain label, not a bound text, because the hook puts its content together from more than
    // one column.
    rpt::Element& datum =
        d.AddLabel(QStringLiteral("dbCALC_DATUM"), kDatum.left, 0, kDatum.width, kLine - 200, {});
    datum.font = Font();
    rpt::Element& beleg =
        d.AddLabel(QStringLiteral("dbCALC_BELEG"), kBeleg.left, 0, kBeleg.width, kLine - 200, {});
    beleg.font = Font();
    rpt::Element& art = d.AddLabel(QStringLiteral("dbBART"), kArt.left, 0, kArt.width, kLine - 200, {});
    art.font = Font();
    Text(d, QStringLiteral("dbBTE"), kText, 0, QStringLiteral("BTE"));
    // Both gross elements lie on the same spot. The hook shows exactly one of them: BBR_SPL for a
    // split head, BBR otherwise.
    Text(d, QStringLiteral("dbBBR"), kBrutto, 0, QStringLiteral("BBR"), kAmount, right);
    Text(d, QStringLiteral("dbBBR_SPL"), kBrutto, 0, QStringLiteral("BBR_SPL"), kAmount, right);
    Text(d, QStringLiteral("dbPROZ"), kProz, 0, QStringLiteral("PROZ"), QStringLiteral("##0.00"), right);
    Text(d, QStringLiteral("dbBSZ"), kBsz, 0, QStringLiteral("BSZ"));
    // This element and the next both print BST, one in the input-tax column and one in the VAT
    // column; the hook shows at most one of them.
    Text(d, QStringLiteral("dbVST"), kVSt, 0, QStringLiteral("BST"), kAmount, right);
    Text(d, QStringLiteral("dbUST"), kUSt, 0, QStringLiteral("BST"), kAmount, right);
    Text(d, QStringLiteral("dbBTE_2"), kText, kLine, QStringLiteral("BTE_2"));
    Text(d, QStringLiteral("dbBBD"), kBrutto, kLine, QStringLiteral("BBD"), QStringLiteral("(dd.mm.yyyy)"),
         right);
    rpt::Element& eust =
        d.AddLabel(QStringLiteral("lbEUSt"), kText.left, 2 * kLine, kText.width, kLine - 200, {});
    eust.font = Font();
    rpt::Element& uid = d.AddLabel(QStringLiteral("lbUID"), kKnr.left, 2 * kLine, 46000, kLine - 200, {});
    uid.font = Font();
    Text(d, QStringLiteral("dbBST_1"), kVSt, 2 * kLine, QStringLiteral("BST_1"), kAmount, right);
    Text(d, QStringLiteral("dbBST"), kUSt, 2 * kLine, QStringLiteral("BST"), kAmount, right);
    rpt::Element& kms =
        d.AddLabel(QStringLiteral("dbKMS"), kBrutto.left, 2 * kLine, kBrutto.width, kLine - 200, {});
    kms.font = Font();
    kms.align = right;
    d.beforePrint = [this](rpt::Band& band) { DetailBeforePrint(band); };
    // The same elements serve the next booking, so the bold print has to be undone. The first
    // DetailBeforePrint has filled bold_ by the time this runs.
    d.afterPrint = [this](rpt::Band&) {
        for (rpt::Element* e : bold_)
            e->SetBold(false);
    };

    // --- summary: the six VAT sums ---
    rpt::Band& sum = s.summary;
    // Six rows of 4000 plus 4000 for the edges make 28000. The shade reaches from 1000 to 27000;
    // the rows start at 2000 and the last one ends at 22000 + 3600 = 25600.
    sum.height = 6 * 4000 + 4000;
    rpt::Element& shade = sum.AddShape(QStringLiteral("shSummary"), 0, 1000, kTextWidth, 6 * 4000 + 2000);
    shade.brush = QColor(235, 235, 235);
    shade.penWidth = 0;
    struct SumDef {
        const char* name;
        const char* caption;
        const char* field;
        const char* kinds;
    };
    // vSumWX1 and vSumWX count the same bookings but add different columns: BST_1 as input tax and
    // BST as VAT. In `kinds` each letter stands for a tax kind of its own.
    const SumDef sums[] = {
        {"vSumV", "Summer Vorsteuer [V]", "BST", "V"},
        {"vSumE", "Summe Einfuhrumsatzsteuer [E]", "BST", "E"},
        {"vSumG", "Summe EinfuhrUSt [KZ 089] [G]", "BST", "G"},
        {"vSumWX1", "Summe Vorsteuer innergem. [W][X]", "BST_1", "WX"},
        {"vSumWX", "Summer Umsatzsteuer innergem. [W][X]", "BST", "WX"},
        {"vSumU", "Summe Umsatzsteuer [U]", "BST", "U"},
    };
    int top = 2000;
    for (const SumDef& def : sums) {
        const QString name = QString::fromLatin1(def.name);
        const QString kinds = QString::fromLatin1(def.kinds);
        // The condition tests for exactly one character because contains() is true for an empty
        // text: without the test, a booking with no tax kind would enter all six sums. `kinds` is
        // captured by value, as it ends with the loop pass.
        rpt::Variable& v = s.AddSum(name, QString::fromLatin1(def.field));
        // The detail hook has read the booking's tax kind just before.
        v.condition = [this, kinds] { return rowBsz_.size() == 1 && kinds.contains(rowBsz_); };
        rpt::Element& cap = sum.AddLabel(QStringLiteral("lb") + name.mid(1), kText.left, top, 90000, 3600,
                                         QString::fromUtf8(def.caption));
        cap.font = Font(true);
        // Starts 10000 further left than the VAT column, which gives the totals more room, and
        // still ends at 190000.
        rpt::Element& val =
            sum.AddVarText(name, kUSt.left - 10000, top, kUSt.width + 10000, 3600, name, kAmount);
        val.font = Font(true);
        val.align = right;
        top += 4000;
    }

    AddPrintDateFooter(s, kTextWidth);
}

void TPJourn::ReportBeforePrint() {
    rpt::Section& s = rbJourn_.main();
    // The design contains the sums in any case; the option just hides their band.
    s.summary.visible = options_.withSumm;
    // The grey box hangs on a different setting from the sums in front of it, so it can be missing
    // while they print.
    s.summary.Get(QStringLiteral("shSummary")).visible = options_.appearance.sysDate;
    rpt::Band& h = s.pageHeader;
    h.Get(QStringLiteral("lbTitle")).text =
        options_.eingJour ? QStringLiteral("Eingabejournal") : QStringLiteral("Journal");
    h.Get(QStringLiteral("lbPeriod")).text = options_.GetPeriodText();
    h.Get(QStringLiteral("lbFilter")).text = filterCaption_;
    h.Get(QStringLiteral("lbFilter")).visible = !filterCaption_.isEmpty();
    h.Get(QStringLiteral("lbMand")).text = options_.clientCaption + QChar(' ');
    const QString currency = options_.YearCurrency();
    for (const char* name : {"lbCurr1", "lbCurr2", "lbCurr3"})
        h.Get(QString::fromLatin1(name)).text = currency;
}

// Works on the same elements for each booking, so whatever one booking changes must be set again
// for the next. The numbered steps build on each other: step 4 settles taxTop before the tax row
// is placed, and steps 5 and 6 settle what is visible before step 7 cuts the height.
void TPJourn::DetailBeforePrint(rpt::Band& d) {
    const rpt::Section& s = rbJourn_.main();
    const rpt::DataSource& data = *s.dataSource();
    if (!fields_) {
        // Columns and elements looked up once: the hook runs for every booking of the year.
        Fields f;
        auto col = [&](const char* name) { return data.FieldIndex(QString::fromLatin1(name)); };
        f.knr = col("KNR");
        f.bsz = col("BSZ");
        f.bst = col("BST");
        f.bst1 = col("BST_1");
        f.bda = col("BDA");
        f.bmo = col("BMO");
        f.bba = col("BBA");
        f.bzz = col("BZZ");
        f.bbn = col("BBN");
        f.bm1 = col("BM1");
        f.bart = col("BART");
        f.bmm = col("BMM");
        f.bte2 = col("BTE_2");
        f.bbd = col("BBD");
        f.kms = col("KMS");
        f.uid = col("UID");
        fields_ = f;
        auto el = [&](const char* name) { return &d.Get(QString::fromLatin1(name)); };
        // The references taken from els_ further down go by position, so this order and theirs
        // must stay the same; bartEl, for example, is element 3 in both.
        els_ = {el("dbCALC_DATUM"), el("dbCALC_BELEG"), el("dbBBR"),  el("dbBART"), el("lbEUSt"),
                el("lbUID"),        el("dbBST_1"),      el("dbBST"),  el("dbKMS"),  el("dbBTE_2"),
                el("dbBBD"),        el("dbBBR_SPL"),    el("dbPROZ"), el("dbVST"),  el("dbUST")};
        for (const char* name : kBoldElements)
            bold_.push_back(el(name));
    }
    const Fields& f = *fields_;
    // Values are asked for the current record alone, which suits the query source that reads
    // forward only.
    const int row = s.RecNo();
    auto value = [&](int column) { return data.Value(row, column); };
    auto text = [&](int column) { return db::ValueAsString(value(column)); };
    auto number = [&](int column) { return value(column).toDouble(); };

    // 10 marks the head of a split booking and 11 one of its parts. A null value reads as 0 and
    // prints like an ordinary booking.
    const int bm1 = int(number(f.bm1));
    const QString knr = text(f.knr).trimmed();
    const QString bsz = text(f.bsz).trimmed();
    const QChar kind = FirstNonBlank(bsz);
    rowBsz_ = bsz;
    const Money bst = Money::FromDouble(number(f.bst));
    const Money bst1 = Money::FromDouble(number(f.bst1));
    rpt::Element &datumEl = *els_[0], &belegEl = *els_[1], &bbrEl = *els_[2], &bartEl = *els_[3],
                 &eust = *els_[4], &uid = *els_[5], &bst1El = *els_[6], &bstEl = *els_[7], &kms = *els_[8],
                 &bte2 = *els_[9], &bbd = *els_[10], &splEl = *els_[11], &prozEl = *els_[12],
                 &vstEl = *els_[13], &ustEl = *els_[14];

    // The calculated columns.
    QString datum = text(f.bda);
    if (options_.withBMO)
        datum += QChar('/') + text(f.bmo);
    datumEl.text = datum;
    belegEl.text = text(f.bba) + text(f.bzz) + text(f.bbn);

    // 1, 2: gross format of a split part; the kind of a split head.
    bbrEl.displayFormat = bm1 == 11 ? kAmountPart : kAmount;
    // Account 9991 shows its kind from BMM; the other accounts take it from BART.
    bartEl.text = text(knr == QLatin1String("9991") ? f.bmm : f.bart);

    // 3: back to the design.
    eust.visible = uid.visible = bst1El.visible = bstEl.visible = false;
    // The booking before may have cut the height, so the count starts from the full band again.
    d.height = kDetailHeight;
    int taxTop = 2 * kLine;

    // 4: second line.
    bte2.visible = !text(f.bte2).trimmed().isEmpty();
    bbd.visible = value(f.bbd).toDate().isValid();
    // The second line goes only if both its text and its date are missing. The tax row then moves
    // up from 2 * kLine to kLine.
    if (!bte2.visible && !bbd.visible) {
        d.height -= kLine;
        taxTop = kLine;
    }

    // 5, 6: the tax row of a self-assessed tax kind and the UID of code "B".
    const QString kmsCode = text(f.kms).trimmed();
    if (kind == QChar('W') || kind == QChar('X') || kind == QChar('Y') || kind == QChar('Z')) {
        eust.text = GetUStSchlName(kind);
        eust.visible = bst1El.visible = bstEl.visible = true;
    }
    // The UID and the VAT code's text exclude each other, as KmsText gives nothing for "B".
    if (kmsCode == QLatin1String("B")) {
        uid.text = QStringLiteral("UID-Nr : ") + text(f.uid);
        uid.visible = true;
    } else {
        uid.text.clear();
    }
    kms.text = KmsText(kmsCode);
    kms.visible = !kms.text.isEmpty();

    // 7: no tax row. The VAT code's text keeps the row, so that it is not cut off.
    if (!eust.visible && !uid.visible && !kms.visible)
        d.height -= kLine;
    // Set for each booking, since the one before may have used the other line. A booking of kind W
    // without a second line is one kLine shorter than the full band and has its tax row at kLine;
    // one with neither line is shorter by two.
    for (rpt::Element* e : {&eust, &uid, &bst1El, &bstEl, &kms})
        e->top = taxTop;

    // 8, 9: the amount columns.
    splEl.visible = bm1 == 10;
    bbrEl.visible = bm1 != 10;
    prozEl.visible = !bsz.isEmpty();
    // The first letter decides here, while the VAT column wants exactly "U", so no booking fills
    // both. The null test covers a blank kind.
    vstEl.visible = !kind.isNull() && QStringLiteral("VWXYZ").contains(kind);
    ustEl.visible = bsz == QLatin1String("U");

    // 10: a booking with tax in another VAT month prints bold.
    const QDate bda = value(f.bda).toDate();
    // A blank or non-numeric BMO reads as 0 and so differs from any month. A booking of 31 March
    // with BMO 4 and a BST of 20 prints bold; with no tax amount, or with an invalid date, it does
    // not.
    const bool otherMonth = bda.isValid() && bda.month() != text(f.bmo).trimmed().toInt();
    if (otherMonth && (!bst.IsZero() || !bst1.IsZero()))
        for (rpt::Element* e : bold_)
            e->SetBold(true);
}
