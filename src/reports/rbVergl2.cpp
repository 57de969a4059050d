/*
 * Builds and prints a two-column account comparison of one period with the same period a year
 * earlier. Everything is read from the database while the object is constructed: the date range
 * feeds the queries, their sums are merged into lines_, and the layout copies those lines into the
 * section's data source. Printing then runs through the beforePrint hooks. The group header clears
 * the running sums, each detail line adds to them, the group footer prints them and keeps those of
 * income and expenses, and the summary subtracts the two. The hooks therefore depend on running in
 * that order.
 */
#include "reports/rbVergl2.h"

#include "core/frames/FrameYEAR.h"
#include "core/model/CodeSets.h"
#include "core/model/DateUtils.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlDialect.h"
#include "platform/system/Format.h"
#include "reports/rbDesign.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <memory>

using rbd::TCol;

namespace {

// Lengths are thousandths of a millimetre: 210 mm of A4 less two margins of 10000 leaves 190000.
// The columns below are left edge and width with a gap of 1000 between neighbours, and the last
// one ends at 163000 + 27000 = 190000. Widening one column means moving all those to its right.
constexpr int kTextWidth = 190000;
constexpr int kLine = 4000;
constexpr TCol kKnr{0, 12000};
constexpr TCol kKbe{13000, 60000};
constexpr TCol kVJahr{74000, 28000};
constexpr TCol kLJahr{103000, 28000};
constexpr TCol kDiff{132000, 30000};
constexpr TCol kProzent{163000, 27000};
constexpr TCol kOffice{110000, 80000}; // the tax-office block, right-aligned

// Sections separated by semicolons are for positive, negative and zero amounts. kUnsigned gives
// the negative section no minus, because the summary already says in words whether the amount is a
// profit or a loss.
const QString kAmount = QStringLiteral("##,###,##0.00");
const QString kChange = QStringLiteral("+##,###,##0.00;-##,###,##0.00;0.00");
const QString kGroupChange = QStringLiteral("+##,###,##0.00;-##,###,##0.00");
const QString kUnsigned = QStringLiteral("##,###,##0.00;##,###,##0.00");

// The paid VAT account prints with its sign turned; the investments' input tax goes to its own account.
const QString kKnrUStPaid = QString::number(kKtoUStPaid);
const QString kKnrVStInvest = QString::number(kKtoVStInvest);

QString MonthName(const QDate& d) {
    return txt::FormatDateTime(QStringLiteral("mmmm"), QDateTime(d, QTime(0, 0)));
}

} // namespace

// The order of the calls matters: BuildLines binds the dates set by ComputePeriod, and BuildDesign
// copies the finished lines_ and prints currency_, which BuildLines sets. Later changes to the
// caller's options do not reach the lines already read.
TPVergl2::TPVergl2(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PVergl2"));
    ComputePeriod();
    BuildLines();
    BuildDesign();
    ApplyReportAppearance(rbVergl2_, options_.appearance);
}

TPVergl2::~TPVergl2() = default;

void TPVergl2::ComputePeriod() {
    const int year = options_.selYear;
    // A whole year runs to 31 December even while it is still going on, so a current year's
    // bookings so far stand beside twelve full months of the previous year.
    if (options_.period == TPeriodKind::AllYear) {
        from_ = QDate(year, 1, 1);
        to_ = QDate(year, 12, 31);
        prevFrom_ = QDate(year - 1, 1, 1);
        prevTo_ = QDate(year - 1, 12, 31);
        return;
    }
    // The date radio gives exactly the two dates; the month choices end today at the latest.
    from_ = options_.GetDateFrom().date();
    to_ = options_.GetDateTo().date();
    // The earlier range is the chosen one moved back by a year, not a range of equal length in
    // days: 1 March to 15 April 2024 is compared with 1 March to 15 April 2023.
    prevFrom_ = AddYears(QDateTime(from_, QTime(0, 0)), -1).date();
    prevTo_ = AddYears(QDateTime(to_, QTime(0, 0)), -1).date();
}

QString TPVergl2::PeriodLabel() const {
    if (options_.period == TPeriodKind::AllYear)
        return QStringLiteral("Jänner bis Dezember");
    if (options_.period == TPeriodKind::Datum) {
        auto day = [](const QDate& d) {
            return txt::FormatDateTime(QStringLiteral("d. mmmm"), QDateTime(d, QTime(0, 0)));
        };
        return day(from_) + QStringLiteral(" bis ") + day(to_);
    }
    // A choice of a single month prints one name; otherwise the names come from the two computed
    // dates, so the label follows an end date that was cut short.
    if (options_.GetMinMonth() == options_.GetMaxMonth())
        return MonthName(from_);
    return MonthName(from_) + QStringLiteral(" bis ") + MonthName(to_);
}

QString TPVergl2::PercentText(Money previous, Money current) {
    // A zero previous amount would divide by zero. A zero current amount also gives the dashes, so
    // an account that fell to nothing does not show -100%.
    if (previous.IsZero() || current.IsZero())
        return QStringLiteral("-.--");
    // Both amounts carry the same scale, which cancels in the quotient, so the raw scaled values
    // can be divided directly. From 200.00 to 500.00 the change is 300 * 100 / 200 = 150, printed
    // as "+150,0%".
    const long double x = static_cast<long double>((current - previous).Scaled()) * 100.0L /
                          static_cast<long double>(previous.Scaled());
    // The limits keep the text within its narrow column: from 100.00 to 1,100.00 is 1000 per cent
    // and prints as "> 999,99%".
    if (x >= 999.99L)
        return QStringLiteral("> 999,99%");
    if (x <= -999.99L)
        return QStringLiteral("< -999,99%");
    return txt::FormatFloat(QStringLiteral("+#,##0.0%;-#,##0.0%;0.0%"), double(x));
}

QString TPVergl2::KindText(const QString& kart) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"E", "Einnahmen"},
        {"A", "Ausgaben"},
        {"I", "Anlagegüter"},
        {"L", "NUR Vorsteuer (Lieferant)"},
        {"P", "Privat- bzw. Verrechnung"},
        {"K", "NUR Umsatzsteuer (Kunden)"},
    };
    // The texts contain umlauts, so they are decoded as UTF-8, while the plain ASCII letters can
    // be compared as Latin-1. A kind outside the table, including the empty one of the investment
    // line, falls through and is printed unchanged.
    for (const auto& [letter, text] : kinds)
        if (kart == QLatin1String(letter))
            return QString::fromUtf8(text);
    return kart;
}

QString TPVergl2::AccountText(const QString& kbe) {
    if (kbe.trimmed().isEmpty())
        return QStringLiteral("Konto im lfd. Jahr gelöscht");
    // Blanks are ignored for the comparison only; an ordinary name is returned exactly as the
    // chart holds it.
    if (kbe.trimmed() == KtoSplitName)
        return KtoSplitName + QStringLiteral(" (Vorsteuer)");
    return kbe;
}

Money TPVergl2::Amount(const QVariant& value) const {
    // The sum to four decimals, in euro when a schilling year is evaluated so, to whole cents as the
    // comparison keeps its two columns.
    const Money sum = value.isNull() ? Money() : Money::FromDouble(value.toDouble());
    // A SUM over no bookings is null and counts as zero here. The division rounds half to even at
    // the precision of Money first, and only then is the result brought to cents.
    return RoundCurr(divisor_ == 1 ? sum : sum.DividedBy(divisor_, Money::Rounding::HalfEven));
}

void TPVergl2::BuildLines() {
    const int year = options_.selYear;
    currency_ = options_.YearCurrency();
    // One divisor serves both years: Amount applies it to the previous year's sums as well, so
    // both columns appear in the currency named in the heads. It stays 1 unless the chosen year is
    // in schillings and the euro option is set.
    if (currency_ == QLatin1String("ATS") && options_.euroVor) {
        currency_ = QStringLiteral("EUR");
        divisor_ = kSchillingPerEuro;
    }
    const QString cur = options_.BuchTable();
    const QString prev = YearTableName(QChar('A'), options_.fnr, year - 1, QChar('U'));
    // Gross sums bbr over all accounts; net sums bne and leaves out account 9998. Both date limits
    // are inclusive. The %1 is for the table name, which cannot be bound as a parameter and is
    // quoted in run instead.
    const QString amounts =
        options_.bttoVor
            ? QStringLiteral("SELECT u.knr,u.bart, SUM(u.bbr) AS betrag FROM %1 u WHERE u.bda >= :von AND "
                             "u.bda <= :bis GROUP BY u.knr,u.bart")
            : QStringLiteral("SELECT u.knr,u.bart, SUM(u.bne) AS betrag FROM %1 u WHERE u.knr <> '9998' AND "
                             "u.bda >= :von AND u.bda <= :bis GROUP BY u.knr,u.bart");
    // Used only for the gross comparison. Without a GROUP BY it yields exactly one row, null when
    // nothing matches, which is why its callers read the field without testing Eof.
    const QString invest = QStringLiteral("SELECT SUM(u.bst) AS betrag FROM %1 u WHERE u.bda >= :von AND "
                                          "u.bda <= :bis AND (u.bea = '3') AND (u.bsz = 'V')");

    db::Connection co(options_.pathMand);
    // Opens the query on the shared connection and hands it to the caller. The connection is held
    // by reference, so a returned query must not outlive co.
    auto run = [&](const QString& sql, const QString& table, const QDate& von, const QDate& bis) {
        auto q = std::make_unique<db::Query>(co, sql.arg(db::QuoteSqlName(table)));
        q->SetParam(QStringLiteral("von"), von);
        q->SetParam(QStringLiteral("bis"), bis);
        q->Open();
        return q;
    };
    struct Row {
        QString knr, kart;
        Money current, previous;
    };
    std::vector<Row> rows;
    // Applied to the sums of both years alike; turning only one would make the change the sum of
    // the two amounts instead of their difference.
    auto sign = [](const QString& knr, Money m) { return knr == kKnrUStPaid ? -m : m; };

    // The chosen year appends its accounts.
    for (auto q = run(amounts, cur, from_, to_); !q->Eof(); q->Next()) {
        const QString knr = q->AsString(QStringLiteral("knr"));
        const Money amount = Amount(q->FieldByName(QStringLiteral("betrag")));
        // A zero sum adds no row, so an account that is zero in both years is not printed, while
        // one with an amount in either year is.
        if (!amount.IsZero())
            rows.push_back({knr, q->AsString(QStringLiteral("bart")), sign(knr, amount), {}});
    }
    // The investments' input tax is added with an empty kind, so it forms a group of its own and
    // stays out of the profit, which counts only kinds A and E.
    if (options_.bttoVor) {
        auto q = run(invest, cur, from_, to_);
        if (const Money tax = Amount(q->FieldByName(QStringLiteral("betrag"))); !tax.IsZero())
            rows.push_back({kKnrVStInvest, {}, tax, {}});
    }
    // The previous year fills the first line of an account, or appends one.
    auto previous = [&](const QString& knr, const QString& kart, Money amount) {
        // The search goes by account number alone. An account booked under another kind last year
        // is therefore shown under the chosen year's kind, and its earlier kind is used only when
        // it has no line yet.
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.knr == knr; });
        if (it != rows.end())
            it->previous = amount;
        else
            rows.push_back({knr, kart, {}, amount});
    };
    for (auto q = run(amounts, prev, prevFrom_, prevTo_); !q->Eof(); q->Next()) {
        const QString knr = q->AsString(QStringLiteral("knr"));
        const Money amount = Amount(q->FieldByName(QStringLiteral("betrag")));
        if (!amount.IsZero())
            previous(knr, q->AsString(QStringLiteral("bart")), sign(knr, amount));
    }
    if (options_.bttoVor) {
        auto q = run(invest, prev, prevFrom_, prevTo_);
        if (const Money tax = Amount(q->FieldByName(QStringLiteral("betrag"))); !tax.IsZero())
            previous(kKnrVStInvest, {}, tax);
    }

    // The account names of the chosen year's chart.
    QHash<QString, QString> names;
    // Only the chosen year's chart is read. An account deleted since last year finds no name, and
    // AccountText prints the notice for it.
    db::Query accounts(co, QStringLiteral("SELECT knr, kbe FROM %1")
                               .arg(db::QuoteSqlName(YearTableName(QChar('A'), options_.fnr, year, 'O'))));
    accounts.Open();
    for (accounts.First(); !accounts.Eof(); accounts.Next())
        names.insert(accounts.AsString(QStringLiteral("knr")), accounts.AsString(QStringLiteral("kbe")));

    // One line per kind and account, in that order.
    std::map<std::pair<QString, QString>, Line> byKey;
    for (const Row& r : rows) {
        // The map creates a zero line for a new key and adds to an existing one. Its ordering
        // keeps each kind together, as the report's group on KART needs. Numbers are compared as
        // text, so "10000" comes before "2000".
        Line& line = byKey[{r.kart, r.knr}];
        line.knr = r.knr;
        line.kart = r.kart;
        line.kbe = names.value(r.knr);
        line.current += r.current;
        line.previous += r.previous;
    }
    lines_.clear();
    for (auto& [key, line] : byKey)
        lines_.push_back(line);
}

// Lays out the bands once. Header texts are fixed here, while group, detail and summary labels are
// left empty for the hooks. Those hooks capture this, which holds because the report is a member
// of the same object.
void TPVergl2::BuildDesign() {
    rpt::Report& r = rbVergl2_;
    r.documentName = QStringLiteral("Journal");
    r.title = QStringLiteral("Vorjahresvergleich");
    r.paper = rpt::kPaperA4;
    r.margins = {10000, 10000, 10000, 10000};
    rpt::Section& s = r.main();
    s.name = QStringLiteral("ppVergl2");
    auto data = std::make_unique<rpt::MemoryDataSource>(
        QStringList{QStringLiteral("KNR"), QStringLiteral("KBE"), QStringLiteral("KART"),
                    QStringLiteral("V_JAHR"), QStringLiteral("L_JAHR")});
    // The rows must be added in the order of lines_, because DetailBeforePrint uses the record
    // number as an index into that vector.
    for (const Line& l : lines_)
        data->AddRow({l.knr, AccountText(l.kbe), l.kart, l.previous.ToVariant(), l.current.ToVariant()});
    data_ = data.get();
    s.SetDataSource(std::move(data));
    const auto right = rpt::TextAlign::Right;

    // --- page header: title, firm, tax office, period, column heads ---
    rpt::Band& h = s.pageHeader;
    h.height = 47000;
    h.AddLabel(
         QStringLiteral("lbTitle"), 0, 0, 110000, 7000,
         txt::Format(QStringLiteral("Vorjahresvergleich  %d/%d"), {options_.prevYear, options_.selYear}))
        .font = ReportArial(14, true);
    rbd::Label(h, QStringLiteral("lbFIRMA"), {0, 105000}, 8000, 4500, true).font = ReportArial(10, true);
    h.Get(QStringLiteral("lbFIRMA")).text = options_.firma;
    // The four labels are always created; a missing firm line leaves its label blank.
    for (int i = 0; i < 4; ++i) {
        rpt::Element& e =
            rbd::Label(h, QStringLiteral("lbFirm%1").arg(i + 1), {0, 105000}, 12500 + i * 3800, 3800);
        e.text = options_.firmLines.value(i);
    }
    // The tax-office block, without the line of the nationwide office before 2020.
    QStringList office;
    if (!options_.finanzamtText.isEmpty()) {
        office << options_.stNrText;
        if (!options_.ref.isEmpty())
            office << QStringLiteral("Team ") + options_.ref;
        if (options_.selYear >= 2020)
            office << QStringLiteral("Finanzamt Österreich");
        office << options_.finanzamtText;
    }
    // Lines follow each other without gaps when the team or the office is left out. With all four,
    // the last starts at 8000 + 3 * 3800 = 19400 and ends at 23200, clear of the period line at
    // 29000.
    for (int i = 0; i < office.size(); ++i)
        rbd::Label(h, QStringLiteral("lbFinanz%1").arg(i + 1), kOffice, 8000 + i * 3800, 3800, false, right)
            .text = office[i];
    rbd::Label(h, QStringLiteral("lbZeitr"), {0, 110000}, 29000, 4500, true).text = PeriodLabel();
    rbd::AddPageNumber(h, 140000, 29000, 50000);
    const QString kind = options_.bttoVor ? QStringLiteral("brutto") : QStringLiteral("netto");
    rbd::Caption(h, QStringLiteral("lbCurr1"), kVJahr, 34500, currency_, right);
    rbd::Caption(h, QStringLiteral("lbCurr2"), kLJahr, 34500, currency_, right);
    rbd::Caption(h, QStringLiteral("lbCurr3"), kDiff, 34500, currency_, right);
    rbd::Caption(h, QStringLiteral("lbKonto"), kKnr, 38000, QStringLiteral("Konto"));
    rbd::Caption(h, QStringLiteral("lbBez"), kKbe, 38000, QStringLiteral("Bezeichnung"));
    rbd::Caption(h, QStringLiteral("lbVJahr"), kVJahr, 38000,
                 txt::Format(QStringLiteral("Vorjahr %d"), {options_.prevYear}), right);
    rbd::Caption(h, QStringLiteral("lbLJahr"), kLJahr, 38000,
                 txt::Format(QStringLiteral("Lfd. Jahr %d"), {options_.selYear}), right);
    rbd::Caption(h, QStringLiteral("lbDiff"), kDiff, 38000, QStringLiteral("Veränderung"), right);
    rbd::Caption(h, QStringLiteral("lbProz"), kProzent, 38000, QStringLiteral("Veränder-"), right);
    rbd::Caption(h, QStringLiteral("lbVArt"), kVJahr, 41500, kind, right).font = ReportArial(8);
    rbd::Caption(h, QStringLiteral("lbLArt"), kLJahr, 41500, kind, right).font = ReportArial(8);
    rbd::Caption(h, QStringLiteral("lbDiff2"), kDiff, 41500, QStringLiteral("Vorjahr"), right);
    rbd::Caption(h, QStringLiteral("lbProz2"), kProzent, 41500, QStringLiteral("ung in %"), right);
    h.AddLine(QStringLiteral("lnHeader"), 0, 45500, kTextWidth).penWidth = 300;

    // --- one group per kind ---
    rpt::Group& g = s.AddGroup(QStringLiteral("KART"));
    g.keepTogether = 15000;
    g.header.height = 6500;
    rbd::Label(g.header, QStringLiteral("dbKART"), {0, 110000}, 1500, 4500, true).font =
        ReportArial(10, true);
    // The sums start again from zero for every kind; without this a footer would include the
    // groups printed before it.
    g.header.beforePrint = [this](rpt::Band& band) {
        band.Get(QStringLiteral("dbKART")).text = KindText(rbVergl2_.main().AsString(QStringLiteral("KART")));
        groupPrev_ = groupCur_ = Money();
    };
    g.footer.height = 7500;
    // The rule starts at the previous-year column and is 190000 - 74000 = 116000 wide, so it ends
    // at the right edge of the text.
    g.footer.AddLine(QStringLiteral("lnSum"), kVJahr.left, 500, kTextWidth - kVJahr.left);
    rbd::Label(g.footer, QStringLiteral("lbSumKART"), kKbe, 1200, 3800, true);
    rbd::Label(g.footer, QStringLiteral("vrSumV"), kVJahr, 1200, 3800, true, right);
    rbd::Label(g.footer, QStringLiteral("vrSumL"), kLJahr, 1200, 3800, true, right);
    rbd::Label(g.footer, QStringLiteral("ppSumDiff"), kDiff, 1200, 3800, true, right);
    g.footer.beforePrint = [this](rpt::Band& band) { GroupFooterBeforePrint(band); };

    // --- detail ---
    rpt::Band& d = s.detail;
    d.height = kLine;
    const int h1 = kLine - 400;
    rbd::Text(d, QStringLiteral("dbKNR"), kKnr, 0, h1, QStringLiteral("KNR"));
    rbd::Text(d, QStringLiteral("dbKBE"), kKbe, 0, h1, QStringLiteral("KBE"));
    rbd::Text(d, QStringLiteral("dbV_JAHR"), kVJahr, 0, h1, QStringLiteral("V_JAHR"), kAmount, right);
    rbd::Text(d, QStringLiteral("dbL_JAHR"), kLJahr, 0, h1, QStringLiteral("L_JAHR"), kAmount, right);
    rbd::Label(d, QStringLiteral("ppDiffrent"), kDiff, 0, h1, false, right);
    rbd::Label(d, QStringLiteral("lbProzent"), kProzent, 0, h1, false, right);
    d.beforePrint = [this](rpt::Band& band) { DetailBeforePrint(band); };

    // --- summary: profit or loss of both years ---
    rpt::Band& sum = s.summary;
    sum.height = 12000;
    rbd::Label(sum, QStringLiteral("lbGewV"), kVJahr, 3000, 4000, true, right);
    rbd::Label(sum, QStringLiteral("lbGewL"), kLJahr, 3000, 4000, true, right);
    rbd::Label(sum, QStringLiteral("ppGewV_JAHR"), kVJahr, 7000, 4000, true, right);
    rbd::Label(sum, QStringLiteral("ppGewL_JAHR"), kLJahr, 7000, 4000, true, right);
    sum.beforePrint = [this](rpt::Band& band) { SummaryBeforePrint(band); };

    AddPrintDateFooter(s, kTextWidth);
}

// Prints the change and also accumulates the group sums, so it has to run exactly once for each
// line between the group's header and footer.
void TPVergl2::DetailBeforePrint(rpt::Band& d) {
    const Line& line = lines_[size_t(rbVergl2_.main().RecNo())];
    d.Get(QStringLiteral("ppDiffrent")).text = txt::FormatCurr(kChange, line.current - line.previous);
    d.Get(QStringLiteral("lbProzent")).text = PercentText(line.previous, line.current);
    groupPrev_ += line.previous;
    groupCur_ += line.current;
}

// Besides printing, it saves the sums of kinds A and E for the summary, since the next group
// header clears them. The other kinds are printed but do not affect the profit.
void TPVergl2::GroupFooterBeforePrint(rpt::Band& band) {
    const QString kart = rbVergl2_.main().AsString(QStringLiteral("KART"));
    band.Get(QStringLiteral("lbSumKART")).text = QStringLiteral("Summe : ") + KindText(kart);
    band.Get(QStringLiteral("vrSumV")).text = txt::FormatCurr(kAmount, groupPrev_);
    band.Get(QStringLiteral("vrSumL")).text = txt::FormatCurr(kAmount, groupCur_);
    band.Get(QStringLiteral("ppSumDiff")).text = txt::FormatCurr(kGroupChange, groupCur_ - groupPrev_);
    if (kart == QLatin1String("A")) {
        expensePrev_ = groupPrev_;
        expenseCur_ = groupCur_;
    } else if (kart == QLatin1String("E")) {
        incomePrev_ = groupPrev_;
        incomeCur_ = groupCur_;
    }
}

// Runs after the last group footer, when income and expenses are known; a kind without lines
// leaves its sums at zero. Income of 50,000 against expenses of 62,000 gives -12,000, printed as
// "Verlust" over the amount without a minus. A result of exactly zero is called "Gewinn".
void TPVergl2::SummaryBeforePrint(rpt::Band& band) {
    const Money prev = incomePrev_ - expensePrev_;
    const Money cur = incomeCur_ - expenseCur_;
    auto word = [](Money m) { return m < Money() ? QStringLiteral("Verlust") : QStringLiteral("Gewinn"); };
    band.Get(QStringLiteral("lbGewV")).text = word(prev);
    band.Get(QStringLiteral("lbGewL")).text = word(cur);
    band.Get(QStringLiteral("ppGewV_JAHR")).text = txt::FormatCurr(kUnsigned, prev);
    band.Get(QStringLiteral("ppGewL_JAHR")).text = txt::FormatCurr(kUnsigned, cur);
}
