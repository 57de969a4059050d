/*
 * Prints bookings by booking type in one of four layouts: a single type's book with or without a
 * running balance, the year's sums per type, or the period's bookings grouped by type.
 * Constructing the form first writes the balances these pages show into the year tables under
 * locks, then opens its own connection and describes one report section. The data is read later,
 * when the section's source opens, and handlers set texts, visibility and totals while the bands
 * print. Those handlers hold references to the form, the section and its variables, which
 * therefore have to outlive the printing.
 */
#include "reports/rbBeleg.h"

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/BuchScan.h"
#include "core/frames/FrameYEAR.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/RecordScan.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ScanDataSource.h"
#include "platform/system/Format.h"
#include "platform/ui/WaitCursor.h"
#include "reports/rbDesign.h"

#include <QHash>
#include <optional>

namespace {

// The mask sections between semicolons serve positive, negative and zero amounts; an empty middle
// section leaves negatives to the first. A zero therefore prints as 0,00 with `kAmount`, but as a
// blank or as dashes with the two masks below.
const QString kAmount = QStringLiteral("##,###,##0.00");
const QString kBlankZero = QStringLiteral("##,###,##0.00;; ");
const QString kDashZero = QStringLiteral("##,###,##0.00;;--- ");
using rbd::kLine;
using rbd::kTextHeight;
using rbd::kWidth;
using Col = rbd::TCol;

// The booking columns: account, date, document, two text lines, payments, receipts, balance.
constexpr Col kKnr{0, 8000};
// A column is given by its left edge and its width, with a gap before the next one: this one ends
// at 9000 + 16000 = 25000 and `kBeleg` starts at 26000. The last column ends at 168000 + 22000 =
// 190000.
constexpr Col kDatum{9000, 16000};
constexpr Col kBeleg{26000, 10000};
constexpr Col kBte{37000, 44000};
constexpr Col kBte2{82000, 38000};
constexpr Col kAus{121000, 22000};
constexpr Col kEin{144000, 22000};
constexpr Col kSaldo{168000, 22000};

// Adds a right-aligned text that shows a report variable, such as a sum. It returns the element so
// that the caller can still put it into a region.
rpt::Element& Var(rpt::Band& band, const QString& name, Col c, int top, const QString& variable,
                  const QString& format, bool bold = true) {
    rpt::Element& e = band.AddVarText(name, c.left, top, c.width, kTextHeight, variable, format);
    e.font = ReportArial(8, bold);
    e.align = rpt::TextAlign::Right;
    return e;
}

// The day has no leading zero and the month is written out, as in "5. April 2023". The time of
// midnight is only there because the formatter takes a date with a time.
QString LongDate(const QDate& d) {
    return txt::FormatDateTime(QStringLiteral("d. mmmm yyyy"), QDateTime(d, QTime(0, 0)));
}

// A sum over no bookings comes as an empty text; it prints as 0,00 (a zero amount is a blank, not empty).
void ZeroWhenEmpty(QString& text) {
    if (text.isEmpty())
        text = txt::Format(QStringLiteral("%.2n"), {0.0});
}

// The year's tables of the options' client.
// The condition the booking-type frame gives for one type.
QString BookTypeCondition(const QString& code) {
    // Quotes inside the code are doubled to keep the SQL literal closed: A'B becomes (bba =
    // 'A''B'). `BuildBookings` compares this text with the options' condition character by
    // character, so a change of spelling or spacing here changes which data source it picks.
    return QStringLiteral("(bba = '%1')").arg(QString(code).replace(QChar('\''), QStringLiteral("''")));
}

// The letter selects the table of the client's selected year: 'R' holds the booking types with
// their opening balances, 'U' the bookings.
QString TableOf(const TAswOptions& o, QChar letter) {
    return YearTableName(QChar('A'), o.fnr, o.selYear, letter);
}

} // namespace

// Brings the stored balances up to date for the chosen period: `ASA_H` of the types and, for a
// single type with balance, the running balances of its bookings. Returns the number of bookings
// of the chosen type, or 0 when no type is chosen. It raises an error when a table stays locked by
// others or the chosen type has no bookings in the period.
int WriteBelegWorkValues(const TAswOptions& o) {
    ui::WaitCursor wait;
    const QString belegPath = o.pathMand + TableOf(o, QChar('R'));
    const QString buchPath = o.pathMand + TableOf(o, QChar('U'));
    auto beleg = OpenYearTable(belegPath);
    auto buch = OpenYearTable(buchPath);
    // Nobody posts (and so changes a balance) between the values computed and written.
    const db::WritersLock buchLock(*buch, db::kWritersWaitMs);
    if (!buchLock.held())
        RaiseNotOpened(buchPath, ErrorKind::InUse, WritersBusyCause());
    // The types are locked after the bookings, and both locks last to the end of the function, so
    // they cover the reading as well as the writes. Code that takes both locks should keep this
    // order, or two callers could wait for each other.
    const db::WritersLock belegLock(*beleg, db::kWritersWaitMs);
    if (!belegLock.held())
        RaiseNotOpened(belegPath, ErrorKind::InUse, WritersBusyCause());

    // Receipts less payments of every type before the period's first day; none from the first of January.
    const QDate first = o.PeriodFirstDay();
    // Keyed by the raw field bytes of the type, including any padding. The lookup further down
    // also uses raw bytes of `BBA`, so both tables have to store the code in the same form.
    QHash<QByteArray, Money> before;
    if (first > QDate(o.selYear, 1, 1)) {
        const int bba = buch->FieldIndex(QStringLiteral("BBA"));
        const int bda = buch->FieldIndex(QStringLiteral("BDA"));
        const int h1 = buch->FieldIndex(QStringLiteral("BBR_H1"));
        const int h2 = buch->FieldIndex(QStringLiteral("BBR_H2"));
        // The first day is encoded once in the table's own form, and the scan then compares bytes
        // instead of decoding a date per record. This relies on the encoded dates sorting in
        // calendar order.
        const QByteArray from = buch->Encode(bda, first);
        ForEachRecord(*buch, [&](uint32_t, const char* raw) {
            const QByteArrayView date = FieldBytes(*buch, raw, bda);
            // A record without a date belongs to no period. It is tested for separately because
            // its blank bytes could otherwise compare as earlier than the first day and slip into
            // the sum.
            if (!buch->IsBlank(raw, bda) && date < QByteArrayView(from))
                before[FieldBytes(*buch, raw, bba).toByteArray()] +=
                    AmountOf(FieldBytes(*buch, raw, h1)) - AmountOf(FieldBytes(*buch, raw, h2));
            return true;
        });
    }
    std::vector<TRecordChange> changes;
    {
        const int bba = beleg->FieldIndex(QStringLiteral("BBA"));
        const int asaA = beleg->FieldIndex(QStringLiteral("ASA_A"));
        const int asaH = beleg->FieldIndex(QStringLiteral("ASA_H"));
        ForEachRecord(*beleg, [&](uint32_t recno, const char* raw) {
            // A type without earlier bookings is missing from the hash and gets a zero. Example
            // for a period from 1 April: `ASA_A` 1000, receipts of 500 and payments of 200 up to
            // March give an opening balance of 1000 + 500 - 200 = 1300. For a period from 1
            // January the result is `ASA_A` itself.
            const Money opening = AmountOf(FieldBytes(*beleg, raw, asaA)) +
                                  before.value(FieldBytes(*beleg, raw, bba).toByteArray());
            const Money old = AmountOf(FieldBytes(*beleg, raw, asaH));
            // Only rows that differ are written. A blank field reads as zero, so it needs its own
            // test: without it an opening balance of 0 would look unchanged and the field would
            // stay blank.
            if (opening != old || beleg->IsBlank(raw, asaH))
                changes.push_back(
                    {beleg.get(), recno, {{asaH, opening.ToDecimalText(2)}}, {{asaH, old.ToDecimalText(2)}}});
            return true;
        });
    }

    int rows = 0;
    std::optional<TBelegBalanceWrite> balances;
    if (!o.bookTypeArt.isEmpty()) {
        // The running balances start from the opening balance in the options, `asaH`, not from the
        // one computed above. The object is also built when no balance is wanted, because its row
        // count tells whether there is anything to print.
        balances.emplace(*buch, o.bookTypeArt, o.asaH, TBelegBalanceScope{first, o.PeriodLastDay(), true});
        rows = balances->rows();
        // This check comes before the first write, so a period without bookings leaves both tables
        // as they were.
        if (rows == 0)
            RaiseError(ErrorKind::NotFound, QStringLiteral("Kein Datensatz vorhanden"));
    }
    // The balances in batches, then the opening balances; a failure of the second takes the first back.
    if (balances && o.belegWithSaldo)
        balances->Write();
    try {
        WriteAllOrNothing(changes);
    } catch (const AppException&) {
        if (balances && o.belegWithSaldo)
            balances->TakeBack();
        // Rethrown after the undo so that the constructor of the form fails too and no report
        // appears with opening balances that were not stored.
        throw;
    }
    return rows;
}

// A chosen type takes precedence: `withSum` counts only when no type is chosen, and
// `belegWithSaldo` only when one is.
TPBeleg::Layout TPBeleg::LayoutOf(const TAswOptions& o) {
    if (!o.bookTypeArt.isEmpty())
        return o.belegWithSaldo ? Layout::Saldo : Layout::Plain;
    return o.withSum ? Layout::YearSums : Layout::AllTypes;
}

// The caption carries the sign, since the summary prints the amount without one: a change of -200
// appears as "Vermögensminderung" with 200,00.
QString TPBeleg::ChangeCaption(Money change) {
    if (change.IsZero())
        return QStringLiteral("ausgeglichenes Vermögen");
    return change > Money() ? QStringLiteral("Vermögenszuwachs") : QStringLiteral("Vermögensminderung");
}

// The order matters: the work values are written first because the pages read `ASA_H` and `BSA`
// from the tables, and the appearance is applied once the design exists. An error while writing
// leaves the constructor, so no form comes into being. The layout is taken from the parameter,
// which makes it independent of the order of the members.
TPBeleg::TPBeleg(const TAswOptions& options, QObject* owner)
    : TrbReportForm(owner), options_(options), layout_(LayoutOf(options)) {
    setObjectName(QStringLiteral("PBeleg"));
    WriteBelegWorkValues(options_);
    adsCo_ = std::make_unique<db::Connection>(options_.pathMand);
    qu_ = std::make_unique<db::Query>(*adsCo_);
    BuildDesign();
    ApplyReportAppearance(rbBeleg_, options_.appearance);
}

// Closes the query while the connection it runs on still exists, whatever the order in which the
// members are destroyed.
TPBeleg::~TPBeleg() {
    qu_->Close();
}

// The caller passes the height because it knows what it will add below the title: column heads, an
// opening balance, or nothing when the heads stand in the group header.
void TPBeleg::PageHeader(rpt::Section& s, int height) {
    rpt::Band& h = s.pageHeader;
    h.height = height;
    const QString title = options_.bookTypeArt.isEmpty()
                              ? QStringLiteral("Alle Belegkreise")
                              : txt::Format(QStringLiteral("Belegkreis %s"), {options_.bookTypeTxt});
    rbd::AddPageHead(h, title, options_.clientCaption + QChar(' '), options_.GetPeriodText());
}

void TPBeleg::BuildDesign() {
    rbd::SetupPage(rbBeleg_, QStringLiteral("Belegkreis"));
    // A booking type per entry (the pages of a single type's book), beside the preview and in the PDF.
    rbBeleg_.outlineEnabled = true;
    rbBeleg_.outlineVisible = true;
    rpt::Section& s = rbBeleg_.main();
    switch (layout_) {
    case Layout::Saldo:
        BuildBookings(s, true);
        break;
    case Layout::Plain:
        BuildBookings(s, false);
        break;
    case Layout::YearSums:
        BuildYearSums(s);
        break;
    case Layout::AllTypes:
        BuildAllTypes(s);
        break;
    }
    AddPrintDateFooter(s, rbd::kWidth);
}

namespace {

// The column heads of the bookings, from `top`; the currency above the amounts.
void BookingHeads(rpt::Band& h, int top, const QString& currency, bool withSaldo) {
    // Needs two text lines and a rule, so the band has to reach beyond `top` + 2 * `kLine`. It
    // serves the page header of a single type's book and the group header of the list of types
    // alike.
    const auto right = rpt::TextAlign::Right;
    rbd::Caption(h, QStringLiteral("lbCurrAus"), kAus, top, currency, true, right);
    rbd::Caption(h, QStringLiteral("lbCurrEin"), kEin, top, currency, true, right);
    if (withSaldo)
        rbd::Caption(h, QStringLiteral("lbCurrSaldo"), kSaldo, top, currency, true, right);
    top += kLine;
    rbd::Caption(h, QStringLiteral("lbKto"), kKnr, top, QStringLiteral("Kto"));
    rbd::Caption(h, QStringLiteral("lbDatum"), kDatum, top, QStringLiteral("Datum"));
    rbd::Caption(h, QStringLiteral("lbBeleg"), kBeleg, top, QStringLiteral("Beleg"));
    rbd::Caption(h, QStringLiteral("lbBte"), kBte, top, QStringLiteral("Buchungstext"));
    rbd::Caption(h, QStringLiteral("lbBte2"), kBte2, top, QStringLiteral("2. Zeile"));
    rbd::Caption(h, QStringLiteral("lbAus"), kAus, top, QStringLiteral("Ausgaben"), true, right);
    rbd::Caption(h, QStringLiteral("lbEin"), kEin, top, QStringLiteral("Einnahmen"), true, right);
    if (withSaldo)
        rbd::Caption(h, QStringLiteral("lbSaldo"), kSaldo, top, QStringLiteral("Saldo"), true, right);
    h.AddLine(QStringLiteral("lnHead"), 0, top + kLine, kWidth).penWidth = 300;
}

// One booking: account, date, document, text lines, payment and receipt (blank when zero).
void BookingDetail(rpt::Band& d) {
    d.height = kLine;
    const auto right = rpt::TextAlign::Right;
    rbd::Field(d, QStringLiteral("dbKNR"), kKnr, 0, QStringLiteral("KNR"));
    rbd::Field(d, QStringLiteral("dbBDA"), kDatum, 0, QStringLiteral("BDA"), QStringLiteral("dd.mm.yyyy"));
    rbd::Field(d, QStringLiteral("dbBBN"), kBeleg, 0, QStringLiteral("BBN"));
    rbd::Field(d, QStringLiteral("dbBTE"), kBte, 0, QStringLiteral("BTE"));
    rbd::Field(d, QStringLiteral("dbBTE_2"), kBte2, 0, QStringLiteral("BTE_2"));
    // `BBR_H2` holds the payments and `BBR_H1` the receipts, so the fields appear in the reverse
    // order of their numbers. The same pairing holds for the sums and balances in the other
    // layouts.
    rbd::Field(d, QStringLiteral("dbBBR_H2"), kAus, 0, QStringLiteral("BBR_H2"), kBlankZero, right);
    rbd::Field(d, QStringLiteral("dbBBR_H1"), kEin, 0, QStringLiteral("BBR_H1"), kBlankZero, right);
}

} // namespace

void TPBeleg::BuildBookings(rpt::Section& s, bool withSaldo) {
    s.name = withSaldo ? QStringLiteral("ppSub1") : QStringLiteral("ppSub2");
    const QString closing = QStringLiteral("Summen zum ") + LongDate(options_.GetDateTo().date());
    // The scan can only filter by a single type code. When the options carry some other condition,
    // it has to go to the database as SQL in the second branch. Both branches apply the same
    // period, skip bookings with a zero `BBR_SPL` and sort by `CHRON`, and have to be changed
    // together.
    if (options_.bookTypeSQL == BookTypeCondition(options_.bookTypeArt)) {
        // One pass over the year picks the type's bookings; they are read back in booking order as the
        // pages need them.
        auto source = std::make_unique<rpt::ScanDataSource>(
            options_.pathMand + options_.BuchTable(),
            QStringList{"KNR", "BDA", "BBN", "BTE", "BTE_2", "BBR_H1", "BBR_H2", "BBR_SPL", "BSA"});
        source->orderBy = {QStringLiteral("CHRON")};
        source->KeepDatesBetween(QStringLiteral("BDA"), options_.PeriodFirstDay(), options_.PeriodLastDay());
        // The code is copied into the handler, so the filter does not depend on the form.
        source->where = [code = options_.bookTypeArt](db::RecordScan& scan) {
            // the type first: it turns away most of the year before an amount is read
            scan.WhereText(scan.Field("BBA"), db::RecordScan::Op::Eq, code);
            scan.WhereAmount(scan.Field("BBR_SPL"), db::RecordScan::Op::Ne, Money());
        };
        s.SetDataSource(std::move(source));
    } else {
        auto source = std::make_unique<rpt::QueryDataSource>(*qu_);
        // The statement is set when the source opens, not while the design is built. The condition
        // from the options is inserted as SQL text, whereas the dates go in as parameters and need
        // no formatting.
        source->beforeOpen = [this](db::Query& q) {
            q.SetSql(
                txt::Format(QStringLiteral("SELECT knr, bda, bbn, bte, bte_2, bbr_h1, bbr_h2, bbr_spl, bsa "
                                           "FROM \"%s\" WHERE (bda >= :von) AND (bda <= :bis) AND "
                                           "(bbr_spl <> 0) AND %s ORDER BY chron, rowid"),
                            {options_.BuchTable(), options_.bookTypeSQL}));
            q.SetParam(QStringLiteral("von"), options_.PeriodFirstDay());
            q.SetParam(QStringLiteral("bis"), options_.PeriodLastDay());
        };
        source->forwardOnly = true;
        s.SetDataSource(std::move(source));
    }

    // With a balance the opening balance stands above the heads, on the first page only.
    const int headTop = withSaldo ? 18000 : 13000;
    // The height covers the two head lines and leaves 1000 for the rule below them. With a balance
    // the heads start at 18000 instead of 13000, which frees the strip at 13000 for the opening
    // balance.
    PageHeader(s, headTop + 2 * kLine + 1000);
    rpt::Band& h = s.pageHeader;
    const QString currency = options_.YearCurrency();
    BookingHeads(h, headTop, currency, withSaldo);
    if (withSaldo) {
        h.AddRegion(QStringLiteral("RgSaldoA1"));
        rpt::Element& cap =
            h.AddLabel(QStringLiteral("lbSaldoA1"), kBte.left, 13000, 80000, kTextHeight,
                       QStringLiteral("Anfangssaldo zum  ") + LongDate(options_.PeriodFirstDay()));
        cap.font = ReportArial(8, true);
        cap.region = QStringLiteral("RgSaldoA1");
        // This is the same option value that the running balances were started from, so the first
        // booking's `BSA` continues from the amount printed here. It is formatted once, while the
        // design is built.
        rpt::Element& value = h.AddLabel(QStringLiteral("edASA_H"), kSaldo.left, 13000, kSaldo.width,
                                         kTextHeight, rpt::FormatValue(options_.asaH, kAmount));
        value.font = ReportArial(8, true);
        value.align = rpt::TextAlign::Right;
        value.region = QStringLiteral("RgSaldoA1");
        // Hides the line from page 2 on. The band keeps its height, so the heads stand at the same
        // place on every page.
        h.beforePrint = [this](rpt::Band& band) {
            const bool first = rbBeleg_.CurrentPageNo() < 2;
            band.GetRegion(QStringLiteral("RgSaldoA1")).visible = first;
        };
    }

    rpt::Band& d = s.detail;
    BookingDetail(d);
    if (withSaldo)
        rbd::Field(d, QStringLiteral("dbBSA"), kSaldo, 0, QStringLiteral("BSA"), kAmount,
                   rpt::TextAlign::Right);
    if (options_.appearance.withClr)
        d.altColor = kAltRowColor;

    // These sums run over the whole section; without a reset group they are not restarted between
    // bookings.
    s.AddSum(QStringLiteral("ppSumAus"), QStringLiteral("BBR_H2"));
    s.AddSum(QStringLiteral("ppSumEin"), QStringLiteral("BBR_H1"));
    rpt::Band& sum = s.summary;
    sum.AddLine(QStringLiteral("lnSumm"), 0, 500, kWidth).penWidth = 300;
    if (withSaldo) {
        // The closing balance is the running balance of the last booking.
        s.AddCalc(QStringLiteral("ppSaldoE"),
                  [&s](double& value) { value = s.AsFloat(QStringLiteral("BSA")); });
        sum.height = 3 * kLine + 2000;
        const auto right = rpt::TextAlign::Right;
        rbd::Caption(sum, QStringLiteral("lbSumAus"), kAus, 1500, QStringLiteral("[ Ausgaben ]"), true,
                     right);
        rbd::Caption(sum, QStringLiteral("lbSumEin"), kEin, 1500, QStringLiteral("[ Einnahmen ]"), true,
                     right);
        rbd::Caption(sum, QStringLiteral("lbSumSaldo"), kSaldo, 1500, QStringLiteral("[ Saldo ]"), true,
                     right);
        rbd::Caption(sum, QStringLiteral("lbSaldoE1"), {kBte.left, 80000}, 1500 + kLine, closing);
        Var(sum, QStringLiteral("vSumAus"), kAus, 1500 + kLine, QStringLiteral("ppSumAus"), kBlankZero);
        Var(sum, QStringLiteral("vSumEin"), kEin, 1500 + kLine, QStringLiteral("ppSumEin"), kBlankZero);
        Var(sum, QStringLiteral("vSaldoE"), kSaldo, 1500 + kLine, QStringLiteral("ppSaldoE"), kAmount);
    } else {
        // "SUMMEN" only with "mit Einnahmen/Ausgaben-Summen".
        sum.height = kLine + 2000;
        // Hiding the region hides the caption and both sums together, while the rule above them
        // still prints.
        sum.AddRegion(QStringLiteral("RgSumm2")).visible = options_.withBelSum;
        rpt::Element& cap =
            rbd::Caption(sum, QStringLiteral("lbSumm2"), kBte, 1500, QStringLiteral("SUMMEN"));
        cap.region = QStringLiteral("RgSumm2");
        // A zero sum of payments prints as dashes here, a zero sum of receipts as a blank.
        Var(sum, QStringLiteral("vSumAus"), kAus, 1500, QStringLiteral("ppSumAus"), kDashZero).region =
            QStringLiteral("RgSumm2");
        Var(sum, QStringLiteral("vSumEin"), kEin, 1500, QStringLiteral("ppSumEin"), kBlankZero).region =
            QStringLiteral("RgSumm2");
    }
}

// Prints one line per booking type with opening balance, payments, receipts and closing balance.
// The query has no date condition, so the figures cover the whole table of the year whatever
// period is chosen.
void TPBeleg::BuildYearSums(rpt::Section& s) {
    s.name = QStringLiteral("ppSub3");
    auto source = std::make_unique<rpt::QueryDataSource>(*qu_);
    // The outer join starts from the types, so a type without bookings still yields a row, with
    // null sums. `COUNT(u.bba)` skips nulls and is 0 for such a row, which is how the detail band
    // recognises it.
    source->beforeOpen = [this](db::Query& q) {
        // Every type but the automatic bookings, also those without bookings: the year's sums.
        q.SetSql(txt::Format(
            QStringLiteral(
                "SELECT r.bba, SUM(u.bbr_h1) AS ein, SUM(u.bbr_h2) AS aus, COUNT(u.bba) AS Zaehler, "
                "r.abe_lang, r.asa_a, r.aart FROM \"%s\" r LEFT OUTER JOIN \"%s\" u ON (u.bba = r.bba) "
                "WHERE (r.bba <> 'AA') GROUP BY r.bba, r.abe_lang, r.asa_a, r.aart ORDER BY r.bba"),
            {TableOf(options_, QChar('R')), options_.BuchTable()}));
    };
    s.SetDataSource(std::move(source));

    // The columns again end at 165000 + 25000 = 190000, the right edge of the bookings' balance
    // column.
    const Col bba{0, 10000}, name{11000, 62000}, geld{74000, 12000}, asaA{87000, 25000}, aus{113000, 25000},
        ein{139000, 25000}, end{165000, 25000};
    const auto right = rpt::TextAlign::Right;
    PageHeader(s, 13000 + 2 * kLine + 1000);
    rpt::Band& h = s.pageHeader;
    const QString currency = options_.YearCurrency();
    int top = 13000;
    rbd::Caption(h, QStringLiteral("lbBeleg"), bba, top, QStringLiteral("Beleg"));
    rbd::Caption(h, QStringLiteral("lbGeld"), geld, top, QStringLiteral("Geld"));
    for (auto [col, n] :
         {std::pair{asaA, "lbCurrA"}, {aus, "lbCurrAus"}, {ein, "lbCurrEin"}, {end, "lbCurrE"}})
        rbd::Caption(h, QString::fromLatin1(n), col, top, currency, true, right);
    top += kLine;
    rbd::Caption(h, QStringLiteral("lbArt"), bba, top, QStringLiteral("Art"));
    rbd::Caption(h, QStringLiteral("lbName"), name, top, QStringLiteral("Belegkreisbezeichnung"));
    rbd::Caption(h, QStringLiteral("lbKonto"), geld, top, QStringLiteral("Konto"));
    rbd::Caption(h, QStringLiteral("lbAsaA"), asaA, top, QStringLiteral("Anfangssaldo"), true, right);
    rbd::Caption(h, QStringLiteral("lbAus"), aus, top, QStringLiteral("Ausgaben"), true, right);
    rbd::Caption(h, QStringLiteral("lbEin"), ein, top, QStringLiteral("Einnahmen"), true, right);
    rbd::Caption(h, QStringLiteral("lbEnd"), end, top, QStringLiteral("Endsaldo"), true, right);
    h.AddLine(QStringLiteral("lnHead"), 0, top + kLine, kWidth).penWidth = 300;

    rpt::Band& d = s.detail;
    d.height = kLine;
    if (options_.appearance.withClr)
        d.altColor = kAltRowColor;
    rbd::Field(d, QStringLiteral("dbBBA"), bba, 0, QStringLiteral("BBA"));
    rbd::Field(d, QStringLiteral("dbABE_LANG"), name, 0, QStringLiteral("ABE_LANG"));
    rbd::Caption(d, QStringLiteral("lbJa"), geld, 0, QStringLiteral("Ja"), false);
    rbd::Field(d, QStringLiteral("dbASA_A"), asaA, 0, QStringLiteral("ASA_A"), kAmount, right);
    rbd::Field(d, QStringLiteral("dbAUS"), aus, 0, QStringLiteral("AUS"), kAmount, right).onGetText =
        ZeroWhenEmpty;
    rbd::Field(d, QStringLiteral("dbEIN"), ein, 0, QStringLiteral("EIN"), kAmount, right).onGetText =
        ZeroWhenEmpty;
    rbd::Caption(d, QStringLiteral("ppSaldo3"), end, 0, {}, false, right);
    // Works out the closing balance as the line prints and adds it to the totals, which therefore
    // rely on this handler running once per line. Example: `ASA_A` 1000, receipts 500 and payments
    // 200 give 1300.
    d.beforePrint = [this, &s](rpt::Band& band) {
        const Money asa = s.AsMoney(QStringLiteral("ASA_A"));
        Money closing = asa;
        // Without bookings `EIN` and `AUS` are null, so they are left alone and the closing
        // balance equals the opening one.
        if (s.AsFloat(QStringLiteral("ZAEHLER")) != 0)
            closing += s.AsMoney(QStringLiteral("EIN")) - s.AsMoney(QStringLiteral("AUS"));
        // A type without the `AART` flag shows neither "Ja" nor balances, but its payments and
        // receipts are still printed.
        const bool money = s.Value(QStringLiteral("AART")).toBool();
        band.Get(QStringLiteral("lbJa")).visible = money;
        band.Get(QStringLiteral("dbASA_A")).visible = money;
        rpt::Element& end = band.Get(QStringLiteral("ppSaldo3"));
        end.visible = money;
        end.text = rpt::FormatValue(closing, kAmount);
        // Every line's closing balance counts, shown or not.
        saldoETot_ += closing;
        asaTot_ += asa;
    };
    // Starts the totals from zero whenever the section begins. Without this, a second run of the
    // same form would add to the totals of the first.
    s.beforePrint = [this] { saldoETot_ = asaTot_ = Money(); };
    s.AddSum(QStringLiteral("ppSumAus"), QStringLiteral("AUS"));
    s.AddSum(QStringLiteral("ppSumEin"), QStringLiteral("EIN"));

    rpt::Band& sum = s.summary;
    sum.height = 5 * kLine + 2000;
    sum.AddLine(QStringLiteral("lnSumm"), 0, 500, kWidth).penWidth = 300;
    rbd::Caption(sum, QStringLiteral("lbSumm"), name, 1500, QStringLiteral("SUMMEN"));
    rbd::Caption(sum, QStringLiteral("lbSumA"), asaA, 1500, QStringLiteral("[ Anfangssalden ]"), true, right);
    rbd::Caption(sum, QStringLiteral("lbSumAus"), aus, 1500, QStringLiteral("[ Ausgaben ]"), true, right);
    rbd::Caption(sum, QStringLiteral("lbSumEin"), ein, 1500, QStringLiteral("[ Einnahmen ]"), true, right);
    rbd::Caption(sum, QStringLiteral("lbSumE"), end, 1500, QStringLiteral("[ Endsalden ]"), true, right);
    // This text and the other empty ones below are filled when the summary prints, because the
    // totals are complete only after the last line.
    rbd::Caption(sum, QStringLiteral("vSumA"), asaA, 1500 + kLine, {}, true, right);
    Var(sum, QStringLiteral("vSumAus"), aus, 1500 + kLine, QStringLiteral("ppSumAus"), kBlankZero);
    Var(sum, QStringLiteral("vSumEin"), ein, 1500 + kLine, QStringLiteral("ppSumEin"), kBlankZero);
    rbd::Caption(sum, QStringLiteral("vSaldoETot"), end, 1500 + kLine, {}, true, right);
    // The caption spans the payments and receipts columns: 113000 + 51000 = 164000 is where the
    // receipts column ends, just before the amount at 165000.
    rbd::Caption(sum, QStringLiteral("lbSaldo"), {aus.left, 51000}, 1500 + 3 * kLine, {}, true, right);
    rbd::Caption(sum, QStringLiteral("ppSaldo"), end, 1500 + 3 * kLine, {}, true, right);
    sum.beforePrint = [this](rpt::Band& band) {
        band.Get(QStringLiteral("vSumA")).text = rpt::FormatValue(asaTot_, kBlankZero);
        band.Get(QStringLiteral("vSaldoETot")).text = rpt::FormatValue(saldoETot_, kBlankZero);
        // The difference equals the receipts less the payments of the lines, as the opening
        // balances cancel out. Example: opening balances of 1500 and closing balances of 1350 give
        // -150, printed as "Vermögensminderung" 150,00.
        const Money change = saldoETot_ - asaTot_;
        band.Get(QStringLiteral("lbSaldo")).text = ChangeCaption(change);
        band.Get(QStringLiteral("ppSaldo")).text = rpt::FormatValue(change.Abs(), kAmount);
    };
}

// Prints the period's bookings in one group per type, each with its own heads, sums and, for a
// type with the `AART` flag, balances. A type without bookings in the period gets no group.
void TPBeleg::BuildAllTypes(rpt::Section& s) {
    s.name = QStringLiteral("ppSub4");
    auto source = std::make_unique<rpt::QueryDataSource>(*qu_);
    source->beforeOpen = [this](db::Query& q) {
        // The condition on `r.bba` also drops bookings whose type has no row, since a comparison
        // with null is not true. The sort has to begin with `u.bba`: the group changes whenever
        // that value changes, and unsorted rows would split a type into several groups.
        q.SetSql(txt::Format(
            QStringLiteral(
                "SELECT u.bba, u.bda, u.rec, u.rec_no, u.bbr_h1, u.bbr_h2, u.knr, u.bbn, u.bte, u.bte_2, "
                "r.abe_lang, r.asa_a, r.asa_h, r.aart FROM \"%s\" u LEFT OUTER JOIN \"%s\" r ON "
                "(u.bba = r.bba) WHERE (r.bba <> 'AA') AND (u.bbr_spl <> 0) AND (u.bda >= :von) AND "
                "(u.bda <= :bis) ORDER BY u.bba, u.bda, u.rec, u.rec_no"),
            {options_.BuchTable(), TableOf(options_, QChar('R'))}));
        q.SetParam(QStringLiteral("von"), options_.PeriodFirstDay());
        q.SetParam(QStringLiteral("bis"), options_.PeriodLastDay());
    };
    source->forwardOnly = true;
    s.SetDataSource(std::move(source));
    PageHeader(s, 13000);

    const auto right = rpt::TextAlign::Right;
    rpt::Group& g = s.AddGroup(QStringLiteral("BBA"));
    g.keepTogether = 30000;
    rpt::Band& gh = g.header;
    gh.height = 3 * kLine + 5000;
    rpt::Element& bba = gh.AddDataText(QStringLiteral("dbBBA"), 0, 1000, 12000, 4500, QStringLiteral("BBA"));
    bba.font = ReportArial(10, true);
    rpt::Element& name =
        gh.AddDataText(QStringLiteral("dbABE_LANG"), 13000, 1000, 90000, 4500, QStringLiteral("ABE_LANG"));
    name.font = ReportArial(10, true);
    gh.AddRegion(QStringLiteral("RgSaldoA4"));
    rpt::Element& cap =
        rbd::Caption(gh, QStringLiteral("LbSaldoA4"), {kBte2.left, 40000}, 1500,
                     QStringLiteral("Anfangssaldo zum  ") + LongDate(options_.PeriodFirstDay()));
    cap.region = QStringLiteral("RgSaldoA4");
    // Shows the `ASA_H` that `WriteBelegWorkValues` stored for the type. It stands in the receipts
    // column because this layout has no balance column.
    rpt::Element& asaH =
        rbd::Field(gh, QStringLiteral("dbASA_H"), kEin, 1500, QStringLiteral("ASA_H"), kAmount, right);
    asaH.font = ReportArial(8, true);
    asaH.region = QStringLiteral("RgSaldoA4");
    BookingHeads(gh, 1500 + kLine, options_.YearCurrency(), false);

    rpt::Band& d = s.detail;
    BookingDetail(d);
    if (options_.appearance.withClr)
        d.altColor = kAltRowColor;
    // A missing amount prints as 0,00, while an amount of zero keeps the blank from its mask.
    for (const char* amount : {"dbBBR_H2", "dbBBR_H1"})
        d.Get(QString::fromLatin1(amount)).onGetText = ZeroWhenEmpty;

    // The sums restart with each type. The footer handler keeps references to both variables, so
    // they have to stay where they are after further ones are added to the section.
    rpt::Variable& aus = s.AddSum(QStringLiteral("ppGrpAus"), QStringLiteral("BBR_H2"));
    aus.reset = rpt::Variable::Reset::Group;
    aus.resetGroup = &g;
    rpt::Variable& ein = s.AddSum(QStringLiteral("ppGrpEin"), QStringLiteral("BBR_H1"));
    ein.reset = rpt::Variable::Reset::Group;
    ein.resetGroup = &g;

    rpt::Band& gf = g.footer;
    gf.AddLine(QStringLiteral("lnGrp"), 0, 500, kWidth).penWidth = 200;
    rbd::Caption(gf, QStringLiteral("lbSumm4"), kBte, 1500, QStringLiteral("SUMMEN"));
    rbd::Caption(gf, QStringLiteral("lbSumAus"), kAus, 1500, QStringLiteral("[ Ausgaben ]"), true, right);
    rbd::Caption(gf, QStringLiteral("lbSumEin"), kEin, 1500, QStringLiteral("[ Einnahmen ]"), true, right);
    Var(gf, QStringLiteral("vGrpAus"), kAus, 1500 + kLine, QStringLiteral("ppGrpAus"), kAmount);
    Var(gf, QStringLiteral("vGrpEin"), kEin, 1500 + kLine, QStringLiteral("ppGrpEin"), kAmount);
    gf.AddRegion(QStringLiteral("RgSaldoE4"));
    rpt::Element& closing =
        rbd::Caption(gf, QStringLiteral("LbSaldoE4"), {kBte.left, 80000}, 1500 + 2 * kLine + 500,
                     QStringLiteral("Summen zum ") + LongDate(options_.GetDateTo().date()));
    closing.region = QStringLiteral("RgSaldoE4");
    rbd::Caption(gf, QStringLiteral("ppSaldoE4"), kEin, 1500 + 2 * kLine + 500, {}, true, right).region =
        QStringLiteral("RgSaldoE4");

    gh.beforePrint = [&s](rpt::Band& band) {
        band.GetRegion(QStringLiteral("RgSaldoA4")).visible = s.Value(QStringLiteral("AART")).toBool();
    };
    // Relies on the section still delivering the finished group's values when its footer prints.
    // The closing balance is `ASA_H` plus receipts less payments, for example 1300 + 400 - 250 =
    // 1450.
    gf.beforePrint = [&s, &aus, &ein](rpt::Band& band) {
        const bool money = s.Value(QStringLiteral("AART")).toBool();
        band.GetRegion(QStringLiteral("RgSaldoE4")).visible = money;
        // Without the balance line the footer is 6000 lower, so no empty strip is left before the
        // next type.
        band.height = money ? 19050 : 13050;
        const Money end = s.AsMoney(QStringLiteral("ASA_H")) + ein.Total() - aus.Total();
        band.Get(QStringLiteral("ppSaldoE4")).text = rpt::FormatValue(end, kAmount);
    };
}
