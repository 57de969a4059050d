/*
 * Prints the Austrian advance VAT return as a two-page form whose boxes depend on the tax year.
 * The row tables returned by UmsatRows are the common source: BuildPage lays the form out from
 * them, ComputeUmsatFigures takes the rates from them and FillRows writes the amounts. The
 * constructor first fills kz_ from the bookings, then derives figures_ from it and builds the
 * empty design. The texts and amounts go in later, in the beforePrint handlers, which find their
 * elements by names made from the row codes. A row's code, slot and visibility must therefore mean
 * the same in layout, calculation and filling.
 */
#include "reports/rbUmsat.h"

#include "core/model/DateUtils.h"
#include "core/model/DmAZU.h"
#include "platform/base/AppException.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportUnits.h"
#include "platform/system/Format.h"

#include <algorithm>

namespace {

// Lengths are in thousandths of a millimetre: A4 is 210000 wide, and the side margins of 25000 and
// 10000 set in BuildDesign leave 175000.
constexpr int kWidth = 175000;
const QString kAmount = QStringLiteral("##,###,##0.00");

// A column of the form, as left edge and width.
struct Col {
    int left, width;
};
// The four columns must not overlap and must end within kWidth: the text runs to 97000, the code
// box from 99000 to 109000, the base from 111000 to 141000 and the tax from 144000 to exactly
// 175000.
constexpr Col kText{0, 97000};
constexpr Col kCode{99000, 10000};
constexpr Col kBase{111000, 30000};
constexpr Col kTax{144000, 31000};
// Must hold the lowest header element, the rule that BuildPage draws at 27000.
constexpr int kHeaderHeight = 30000;

QFont TextFont() {
    return rpt::DefaultReportFont(7);
}

// The amounts that print 0,00; all others stay blank when zero.
bool PrintsZero(const QString& name) {
    // These are element names, prefix included. The tax elements beside a rate box end in "st" and
    // are not listed, so a zero tax prints blank even where its base is filled in.
    static const QStringList names = {"pp000", "pp060",   "ppSumUms",  "ppSumFrei", "ppSumUSt", "ppSumVSt",
                                      "pp095", "ppUStVZ", "ppRestUSt", "ppTotUMS",  "ppKU1"};
    return names.contains(name);
}

// The name decides only whether a zero is shown; an amount other than zero is formatted the same
// way for every element.
QString AmountText(const QString& name, Money value) {
    if (value.IsZero() && !PrintsZero(name))
        return {};
    return txt::FormatCurr(kAmount, value);
}

// A heading has no code, so BuildPage names its elements by their vertical position instead.
TUmsatRow Heading(const char* text) {
    TUmsatRow r;
    r.kind = TUmsatRow::Kind::Heading;
    r.text = QString::fromUtf8(text);
    return r;
}

// The slot is the index into the TKZArray and equals the number in the code, such as 22 for "022";
// -1 marks a box without a slot, whose amount FillRows leaves empty. A rate above zero gives the
// row a second amount, the tax, and makes ComputeUmsatFigures count it.
TUmsatRow Box(const char* code, const char* text, int slot, double rate = 0) {
    TUmsatRow r;
    r.code = QString::fromLatin1(code);
    r.text = QString::fromUtf8(text);
    r.slot = slot;
    r.rate = rate;
    return r;
}

// For boxes whose slot already holds a tax and not a base: the amount goes to the tax column, and
// the rate stays 0 so that no tax is worked out from it again.
TUmsatRow Tax(const char* code, const char* text, int slot) {
    TUmsatRow r = Box(code, text, slot);
    r.taxColumn = true;
    return r;
}

// The code of a sum row is the full name of its amount element, while for a box BuildPage and
// FillRows put "pp" in front of the code.
TUmsatRow Sum(const char* name, const char* text = "") {
    TUmsatRow r;
    r.kind = TUmsatRow::Kind::Sum;
    r.code = QString::fromLatin1(name);
    r.text = QString::fromUtf8(text);
    return r;
}

const char* const kText076 = "Erwerbe gemäß Art. 3 Abs. 8 zweiter Satz, die im Mitgliedstaat des "
                             "Bestimmungslandes besteuert worden sind";
const char* const kText077 =
    "Erwerbe gemäß Art. 3 Abs. 8 zweiter Satz, die gemäß Art. 25 Abs. 2 im Inland als besteuert gelten ";
const char* const kText5Percent = "5% für Umsätze gemäß § 28 Abs. 52 Z 1 vom\n1.7.2020 bis zum 31.12.2020";

// The shade of the rows and headings of the form.
const QColor kShade(228, 228, 228);

// Both boxes have no slot, so they are printed with an empty amount field. The heading is passed
// in because its wording differs between the periods.
void AddNonTaxedAcquisitions(std::vector<TUmsatRow>& rows, const char* heading) {
    rows.push_back(Heading(heading));
    rows.push_back(Box("076", kText076, -1));
    rows.push_back(Box("077", kText077, -1));
}

// The first page: turnover, tax-free turnover, the rates, other tax owed and the acquisitions.
std::vector<TUmsatRow> TurnoverRows(TUmsatPeriod p) {
    const bool y2015 = p == TUmsatPeriod::Up2015;
    // The flag covers two periods since the form of 2026 keeps the page split of 2020 and differs
    // in its reduced-rate boxes.
    const bool since2020 = p == TUmsatPeriod::From2020 || p == TUmsatPeriod::From2026;
    std::vector<TUmsatRow> rows;
    rows.push_back(Heading("Lieferungen, sonstige Leistungen und Eigenverbrauch"));
    rows.push_back(
        Box("000",
            "Gesamtbetrag der Bemessungsgrundlage für Lieferungen und sonstige Leistungen (ohne den "
            "nachstehend angeführten Eigenverbrauch) einschließlich Anzahlungen (jeweils ohne "
            "Umsatzsteuer)",
            0));
    rows.push_back(Box("001", "zuzüglich Eigenverbrauch (§ 1 Abs. 1 Z 2, § 3 Abs. 2 und § 3a Abs. 1a)", 1));
    // Box 021 holds a positive amount that ComputeUmsatFigures subtracts, in line with the
    // "abzüglich" of its text.
    rows.push_back(
        Box("021",
            "abzüglich Umsätze, für die die Steuerschuld gemäß § 19 Abs. 1 zweiter Satz sowie gemäß "
            "§ 19 Abs. 1a, 1b, 1c, 1d und Abs. 1e (Umsätze ab 01.07.2010) auf den "
            "Leistungsempfänger übergegangen ist",
            21));
    rows.push_back(Sum("ppSumUms"));
    rows.push_back(Heading("Steuerfreie Umsätze"));
    rows.push_back(Box("011", "Ausfuhrlieferungen (§ 6 Abs. 1 Z 1 iVm § 7)", 11));
    rows.push_back(Box("012", "Lohnveredelungen (§ 6 Abs. 1 Z 1 iVm § 8)", 12));
    rows.push_back(Box("015",
                       "Seeschifffahrt, Luftfahrt, grenzüberschreitende Personenbeförderung, Diplomaten, "
                       "Reisevorleistungen im Drittlandsgebiet usw. (§ 6 Abs. 1 Z 2 bis 6 sowie § 23 Abs. 5)",
                       15));
    rows.push_back(Box("017",
                       "Innergemeinschaftliche Lieferungen ohne die nachstehend gesondert anzuführenden "
                       "Fahrzeuglieferungen\n(Art. 6 Abs. 1)",
                       17));
    rows.push_back(Box("018",
                       "Sofern Lieferungen neuer Fahrzeuge an Abnehmer ohne UID-Nummer bzw.\ndurch "
                       "Fahrzeuglieferer gemäß Art. 2 erfolgten (Art. 6 Abs. 1)",
                       18));
    rows.push_back(Box("019", "Grundstücksumsätze (§ 6 Abs. 1 Z 9 lit. a) ", 19));
    rows.push_back(Box("016", "Kleinunternehmer (§ 6 Abs. 1 Z 27)", 16));
    rows.push_back(Box("020", "Übrige steuerfreie Umsätze ohne Vorsteuerabzug (§ 6 Abs. 1 Z )", 20));
    rows.push_back(Sum("ppSumFrei"));
    rows.push_back(Heading("Davon sind zu versteuern mit: (Die Bemessungsgrundlage ist einzugeben.)"));
    // The percentage in the text and the rate in the last argument are independent of each other;
    // a changed rate has to be entered in both, or the form prints one rate and calculates with
    // another.
    rows.push_back(Box("022", "20% Normalsteuersatz", 22, 0.2));
    rows.push_back(Box("029", "10% ermäßigter Steuersatz", 29, 0.1));
    // Up to 2015 the form has the 12% box 025, from 2016 the 13% box 006 in the same place.
    // ComputeUmsatFigures sees just the box that is in the list, so a booking in the other slot
    // adds no tax.
    if (y2015)
        rows.push_back(Box("025", "12% für Weinumsätze durch landwirtschaftliche Betriebe", 25, 0.12));
    else
        rows.push_back(Box("006", "13% ermäßigter Steuersatz", 6, 0.13));
    rows.push_back(Box("037", "19% für Jungholz und Mittelberg", 37, 0.19));
    rows.push_back(
        Box("052", "10% Zusatzsteuer für pauschalierte land- und forstwirtschaftliche Betriebe", 52, 0.1));
    if (y2015)
        rows.push_back(Box("038", "8% Zusatzsteuer für pauschalierte land- und forstwirtschaftliche Betriebe",
                           38, 0.08));
    else
        rows.push_back(
            Box("007", "7% Zusatzsteuer für pauschalierte land- und forstwirtschaftliche Betriebe", -1));
    // The period follows the year alone, so the 5% box stands on every form from 2020 to 2025,
    // whatever months are printed.
    if (p == TUmsatPeriod::From2020)
        rows.push_back(Box("009", kText5Percent, 9, 0.05));
    if (p == TUmsatPeriod::From2026)
        rows.push_back(Box("124", "4.9% Grundnahrungsmittel ab 1.7.2026", 124, 0.049));
    rows.push_back(Heading("Weiters zu versteuern:"));
    // From here to box 032 the rows carry taxes instead of bases; they have no rate, and
    // ComputeUmsatFigures adds their slots to the turnover tax by a separate line. A new box of
    // this kind must be added there too.
    rows.push_back(
        Tax("056", "Steuerschuld gemäß § 11 Abs. 12 und 14, § 16 Abs. 2 sowie gemäß Art. 7 Abs. 4", 56));
    rows.push_back(Tax("057",
                       "Steuerschuld gemäß § 19 Abs. 1 zweiter Satz, § 19 Abs. 1c, 1e (Umsätze ab "
                       "01.07.2010)\nsowie gemäß Art. 25 Abs. 5",
                       57));
    rows.push_back(Tax("048", "Steuerschuld gemäß § 19 Abs. 1a (Bauleistungen)", 48));
    rows.push_back(
        Tax("044",
            "Steuerschuld gemäß § 19 Abs. 1b (Sicherungseigentum, Vorbehaltseigentum und Grundstücke "
            "im Zwangsversteigerungsverfahren)",
            44));
    rows.push_back(
        Tax("032",
            y2015 ? "Steuerschuld gemäß § 19 Abs. 1d (Schrott und Abfallstoffe)"
                  : "Steuerschuld gemäß § 19 Abs. 1d (Schrott und Abfallstoffe, Verordnung BGBl. II "
                    "Nr. 129/2007; Videospielkonsolen, Laptops, Tablet-Computer, Gas und "
                    "Elektrizität, Gas- und Elektrizitätszertifikate, Metalle, Anlagegold, Verordnung "
                    "BGBl. II Nr. 369/2013)",
            32));
    // ComputeUmsatFigures recognises this heading by the start of its text and counts the rates
    // below it as acquisition tax. If it were reworded or moved, those taxes would land in the
    // wrong sum.
    rows.push_back(Heading("Innergemeinschaftliche Erwerbe:"));
    rows.push_back(
        Box("070", "Gesamtbetrag der Bemessungsgrundlagen für innergemeinschaftliche Erwerbe", 70));
    rows.push_back(Box("071", "Davon steuerfrei gemäß Art. 6 Abs. 2", 71));
    rows.push_back(Heading("Steuersätze  -  Davon sind zu versteuern mit:"));
    rows.push_back(Box("072", "20% Normalsteuersatz", 72, 0.2));
    rows.push_back(Box("073", "10% ermäßigter Steuersatz", 73, 0.1));
    if (!y2015)
        rows.push_back(Box("008", "13% ermäßigter Steuersatz", 8, 0.13));
    rows.push_back(Box("088", "19% für Jungholz und Mittelberg", 88, 0.19));
    // Boxes 010 and 125 mirror the reduced rates 009 and 124 of the turnover part and need the
    // same period conditions.
    if (p == TUmsatPeriod::From2020)
        rows.push_back(Box("010", kText5Percent, 10, 0.05));
    if (p == TUmsatPeriod::From2026)
        rows.push_back(Box("125", "4.9% Grundnahrungsmittel ab 1.7.2026", 125, 0.049));
    // From 2020 on InputTaxRows puts this block at the top of page 2, so each period prints boxes
    // 076 and 077 once. The two conditions must stay opposite.
    if (!since2020)
        AddNonTaxedAcquisitions(rows, y2015 ? "nicht zu versteuern" : "nicht zu versteuernde Erwerbe");
    return rows;
}

// The second page: the input tax and the payable.
std::vector<TUmsatRow> InputTaxRows(TUmsatPeriod p, int year) {
    // The year is needed besides the period because the boxes 027 and 028 are shown for some years
    // of a period only.
    const bool y2015 = p == TUmsatPeriod::Up2015;
    const bool since2020 = p == TUmsatPeriod::From2020 || p == TUmsatPeriod::From2026;
    std::vector<TUmsatRow> rows;
    if (since2020) {
        rows.push_back(Heading("Innergemeinschaftliche Erwerbe (Fortsetzung):"));
        AddNonTaxedAcquisitions(rows, "nicht zu versteuernde Erwerbe");
    }
    // The carry from page 1: turnover tax plus acquisition tax, written by Page2BeforePrint.
    // BuildPage places this sum in the tax column by its name.
    rows.push_back(Sum("ppSumUSt", " Übertrag : "));
    rows.push_back(Heading("Vorsteuer"));
    rows.push_back(
        Box("060", "Gesamtbetrag der Vorsteuern (ohne die nachstehend gesondert anzuführenden Beträge)", 60));
    rows.push_back(
        Box("061", "Vorsteuern betreffend die entrichtete Einfuhrumsatzsteuer (§ 12 Abs. 1 Z 2 lit. a)", 61));
    rows.push_back(Box("083",
                       "Vorsteuern betreffend die geschuldete, auf dem Abgabenkonto verbuchte\n"
                       "Einfuhrumsatzsteuer (§ 12 Abs. 1 Z 2 lit. b)",
                       83));
    rows.push_back(Box("065", "Vorsteuern aus dem innergemeinschaftlichen Erwerb", 65));
    rows.push_back(
        Box("066",
            "Vorsteuern betreffend die Steuerschuld gemäß § 19 Abs. 1 zweiter Satz, § 19 Abs. 1c, 1e\n"
            "(Umsätze ab 01.07.2010) sowie gemäß Art. 25 Abs. 5",
            66));
    rows.push_back(
        Box("082", "Vorsteuern betreffend die Steuerschuld gemäß § 19 Abs. 1a (Bauleistungen)", 82));
    rows.push_back(Box("087",
                       "Vorsteuern betreffend die Steuerschuld gemäß § 19 Abs. 1b (Sicherungseigentum,\n"
                       "Vorbehaltseigentum und Grundstücke im Zwangsversteigerungsverfahren)",
                       87));
    rows.push_back(Box(
        "089", "Vorsteuern betreffend die Steuerschuld gemäß § 19 Abs. 1d (Schrott und Abfallstoffe)", 89));
    rows.push_back(
        Box("064",
            "Vorsteuern für innergemeinschaftliche Lieferungen neuer Fahrzeuge von Fahrzeuglieferern "
            "gemäß Art. 2",
            64));
    // Box 062 is subtracted in the input tax, although it is printed here as a positive amount
    // among the others.
    rows.push_back(Box("062", "Davon gemäß § 12 Abs. 3 iVm Abs. 4 und 5", 62));
    rows.push_back(Box("063", "Berichtigung gemäß § 12 Abs. 10 und 11", 63));
    TUmsatRow r067 = Box("067", "Berichtigung gemäß § 16", 67);
    // The flag turns the sign of the printed amount in FillRows; the calculation reads the slot
    // directly and does not look at it.
    r067.negate = since2020;
    rows.push_back(r067);
    rows.push_back(Sum("ppSumVSt", "Gesamtbetrag der abziehbaren Vorsteuer "));
    // Up to 2019 the three rows are in the list, but they are visible for 2008 to 2013 only.
    // BuildPage creates no elements for a hidden row and FillRows passes over it, so both must
    // test the flag.
    if (!since2020) {
        rows.push_back(Heading("In den Kennzahlen 060 und/oder 065 und/oder 066 enthaltene Vorsteuern:"));
        rows.back().visible = y2015 && year >= 2008 && year <= 2013;
        rows.push_back(Box("027", "Vorsteuern betreffend KFZ nach EKR 063, 064, 732, 733 und 744-747", 27));
        // Takes the visibility of the row just before, so the value passes from the heading to 027
        // and on to 028. A row inserted between them would have to pass it on as well.
        rows.back().visible = rows[rows.size() - 2].visible;
        rows.push_back(Box("028", "Vorsteuern betreffend Gebäude nach EKR 030-037 und 070, 071", 28));
        rows.back().visible = rows[rows.size() - 2].visible;
    }
    rows.push_back(Box("090", "Sonstige Berichtigungen:", 90));
    // This box has no slot: Page2BeforePrint writes its amount and replaces its text by
    // "Gutschrift" when the result is a credit.
    TUmsatRow r095 = Box("095", "Zahllast", -1);
    r095.taxColumn = true;
    rows.push_back(r095);
    return rows;
}

} // namespace

// Each limit is the last year of its form: 2015 still gives Up2015, 2016 to 2019 From2016, 2020 to
// 2025 From2020, and every later year From2026.
TUmsatPeriod UmsatPeriodOfYear(int year) {
    if (year <= 2015)
        return TUmsatPeriod::Up2015;
    if (year <= 2019)
        return TUmsatPeriod::From2016;
    if (year <= 2025)
        return TUmsatPeriod::From2020;
    return TUmsatPeriod::From2026;
}

// The names start with a "T" that the constructor cuts off, so the object name for 2020 is
// "PUmsat2020". The empty result is for a value outside the enumeration.
QString UmsatFormName(TUmsatPeriod period) {
    switch (period) {
    case TUmsatPeriod::Up2015:
        return QStringLiteral("TPUmsat2015");
    case TUmsatPeriod::From2016:
        return QStringLiteral("TPUmsat2016");
    case TUmsatPeriod::From2020:
        return QStringLiteral("TPUmsat2020");
    case TUmsatPeriod::From2026:
        return QStringLiteral("TPUmsat2026");
    }
    return {};
}

// Any page other than 1 gives the second page. The list is built anew on each call and depends on
// the arguments alone, so the calls from layout, calculation and filling agree as long as they
// pass the same period and year.
std::vector<TUmsatRow> UmsatRows(TUmsatPeriod p, int year, int page) {
    return page == 1 ? TurnoverRows(p) : InputTaxRows(p, year);
}

// Looks the code up in the taxes that ComputeUmsatFigures collected. A code without a rate gives
// zero, which prints blank.
Money TUmsatFigures::RateTax(const QString& code) const {
    for (const auto& [c, tax] : rateTaxes)
        if (c == code)
            return tax;
    return {};
}

// Up to 2015 the product is used as Times rounds it, half to even; from 2016 it goes through
// RoundCurr as well. The rounding happens per box, before the taxes are summed.
Money UmsatRateTax(TUmsatPeriod period, Money base, double rate) {
    const Money tax = base.Times(rate, Money::Rounding::HalfEven);
    return period == TUmsatPeriod::Up2015 ? tax : RoundCurr(tax);
}

// Sums the form from the raw boxes without touching the report. An example: 1000 in box 022 gives
// 200 turnover tax, 500 in box 072 gives 100 acquisition tax, and with 350 input tax the result is
// 200 + 100 - 350 = -50, a credit.
TUmsatFigures ComputeUmsatFigures(TUmsatPeriod period, int year, const TKZArray& kz) {
    TUmsatFigures f;
    f.turnoverSum = kz[0] + kz[1] - kz[21];
    // What is left of the turnover after the tax-free boxes, that is the amount still to be split
    // among the rates. It is this remainder, not the sum of the tax-free turnover, that is printed
    // as "ppSumFrei".
    f.taxableRest = f.turnoverSum - (kz[11] + kz[12] + kz[15] + kz[17] + kz[18] + kz[19] + kz[16] + kz[20]);
    bool acquisitions = false;
    for (const TUmsatRow& r : UmsatRows(period, year, 1)) {
        // Once set, the flag stays set to the end of the page, so the order of the rows decides
        // which sum a rate belongs to; the later heading "Steuersätze" does not reset it.
        if (r.kind == TUmsatRow::Kind::Heading &&
            r.text.startsWith(QStringLiteral("Innergemeinschaftliche Erwerbe")))
            acquisitions = true;
        // Also keeps rows without a slot away from the index below: a row with a rate must have a
        // slot of 0 or more, as -1 turned into size_t would point far outside the array.
        if (r.rate <= 0)
            continue;
        const Money tax = UmsatRateTax(period, kz[size_t(r.slot)], r.rate);
        // Kept per code so that the tax printed beside a box is the very amount that went into the
        // sum.
        f.rateTaxes.push_back({r.code, tax});
        (acquisitions ? f.acquisitionTax : f.turnoverTax) += tax;
    }
    // These boxes are taxes already and are added as they stand.
    f.turnoverTax += kz[56] + kz[57] + kz[48] + kz[44] + kz[32];
    f.inputTax =
        kz[60] + kz[61] + kz[83] + kz[65] + kz[66] + kz[82] + kz[87] + kz[89] + kz[64] - kz[62] + kz[67];
    // Positive is payable, negative a credit; Page2BeforePrint relies on this sign for its
    // captions.
    f.result = f.turnoverTax + f.acquisitionTax - f.inputTax;
    return f;
}

// The order of the steps matters: the bookings fill kz_, the figures are computed from kz_, and
// the design reads period_ and options_ to choose its rows. The appearance is applied last, when
// the elements exist.
TPUmsat::TPUmsat(const TAswOptions& options, QObject* owner)
    : TrbReportForm(owner), options_(options), period_(UmsatPeriodOfYear(options.selYear)) {
    setObjectName(UmsatFormName(period_).mid(1));
    ComputeUVA(options_.pathMand + options_.BuchTable(), quint16(options_.GetMinMonth()),
               quint16(options_.GetMaxMonth()), false, options_.withBEA6, options_.kz016, options_.notKZ021,
               false, kz_);
    figures_ = ComputeUmsatFigures(period_, options_.selYear, kz_);
    // Without the data module kumProz_ keeps its initial value.
    if (DmAZUExists())
        kumProz_ = DmAZU().Mand.KUM_PROZ;
    BuildDesign();
    ApplyReportAppearance(rbUmsat_, options_.appearance);
}

TPUmsat::~TPUmsat() = default;

// Page 1 goes into the main section and page 2 into an added one; ReportBeforePrint reaches them
// by index, as page less one. The handler captures this, so the form must outlive any printing of
// its report.
void TPUmsat::BuildDesign() {
    rpt::Report& r = rbUmsat_;
    r.documentName = QStringLiteral("Umsatzsteuervoranmeldung");
    r.tag = 99;
    r.paper = rpt::kPaperA4;
    r.margins = {25000, 10000, 10000, 10000};
    r.beforePrint = [this] { ReportBeforePrint(); };
    BuildPage(r.main(), 1);
    BuildPage(r.AddSection(), 2);
}

// Header names end in the page number, so the same code can fill both pages. Everything below the
// header is stacked from the top, with `top` as the running position.
void TPUmsat::BuildPage(rpt::Section& s, int page) {
    const QString n = QString::number(page);
    s.name = QStringLiteral("ppSubSeite") + n;

    // --- header ---
    rpt::Band& h = s.pageHeader;
    h.height = kHeaderHeight;
    h.AddLabel(QStringLiteral("lbTitle") + n, 0, 0, 125000, 7000, QStringLiteral("Umsatzsteuervoranmeldung"))
        .font = rpt::DefaultReportFont(13, true);
    rpt::Element& pageNo = h.AddLabel(QStringLiteral("lbSeite") + n, 125000, 0, 50000, 4500,
                                      QStringLiteral("Seite %1 von 2").arg(page));
    pageNo.font = rpt::DefaultReportFont(9);
    pageNo.align = rpt::TextAlign::Right;
    h.AddLabel(QStringLiteral("lbFirma") + n + QStringLiteral("a"), 0, 8500, 105000, 4500, {}).font =
        rpt::DefaultReportFont(10, true);
    h.AddLabel(QStringLiteral("lbAdresse") + n, 0, 13000, 105000, 4500, {}).font = rpt::DefaultReportFont(9);
    h.AddLabel(QStringLiteral("lbMonth") + n, 0, 19000, 105000, 4500, {}).font =
        rpt::DefaultReportFont(10, true);
    // Four lines of 4000 from 8500 downward end at 24500, above the rule at 27000.
    int y = 8500;
    for (const char* part : {"lbOesterr", "lbFiAmt", "lbStNr", "lbTeam"}) {
        rpt::Element& e = h.AddLabel(QString::fromLatin1(part) + n, 105000, y, 70000, 4000, {});
        // The QByteArray makes this a comparison of the text; the bare pointers would compare
        // addresses. ReportBeforePrint sets the bold again once it knows which lines are filled.
        e.font = rpt::DefaultReportFont(8, QByteArray(part) == "lbOesterr" || QByteArray(part) == "lbFiAmt");
        e.align = rpt::TextAlign::Right;
        y += 4000;
    }
    h.AddLine(QStringLiteral("lnHeader") + n, 0, 27000, kWidth).penWidth = 300;

    // --- the boxes ---
    rpt::Band& d = s.detail;
    const QFont font = TextFont();
    const int line = rpt::LineHeight(font);
    int top = 0;
    bool shade = false;
    for (const TUmsatRow& row : UmsatRows(period_, options_.selYear, page)) {
        if (!row.visible)
            continue;
        // At least one line is counted, so an empty text still gets a row. Text is measured with
        // the font and width in which the box texts are drawn, or long ones would be cut or
        // overlap.
        const int lines = std::max<int>(1, int(rpt::WrapText(row.text, font, kText.width).size()));
        // The text needs 700 above and below it, and 4800 is the least that holds the code frame.
        // With a line height of 3000, one line gives 4400, raised to 4800, and two lines give
        // 7400.
        const int height = std::max(lines * line + 1400, 4800);
        if (row.kind == TUmsatRow::Kind::Heading) {
            // `top` grows with every row, which makes it a unique name for a heading.
            rpt::Element& sh = d.AddShape(QStringLiteral("shHead") + QString::number(top), 0, top + 400,
                                          kWidth, height - 800);
            // The colour also serves as a mark: ReportBeforePrint finds the shapes to show or hide
            // by comparing their brush with kShade.
            sh.brush = kShade;
            sh.penWidth = 0;
            rpt::Element& e = d.AddMemo(QStringLiteral("lbHead") + QString::number(top), 1000, top + 800,
                                        kWidth - 2000, height - 1000, row.text, false);
            e.font = rpt::DefaultReportFont(8, true);
            top += height;
            // The first box below a heading is always plain, and the shading alternates from
            // there; sum rows leave the alternation as it is.
            shade = false;
            continue;
        }
        if (row.kind == TUmsatRow::Kind::Sum) {
            // The carried tax belongs under the taxes. The other sums, "ppSumVSt" included, total
            // boxes whose amounts stand in the base column.
            const Col c = row.code == QLatin1String("ppSumUSt") ? kTax : kBase;
            d.AddLine(QStringLiteral("ln") + row.code, c.left, top + 300, c.width);
            if (!row.text.isEmpty()) {
                // The caption spans text and code column and is right-aligned, so it ends at
                // 109000, just before the amount.
                rpt::Element& cap = d.AddLabel(QStringLiteral("lb") + row.code, kText.left, top + 800,
                                               kCode.left + kCode.width, line, row.text);
                cap.font = rpt::DefaultReportFont(8, true);
                cap.align = rpt::TextAlign::Right;
            }
            rpt::Element& v = d.AddLabel(row.code, c.left, top + 800, c.width, line, {});
            v.font = rpt::DefaultReportFont(8, true);
            v.align = rpt::TextAlign::Right;
            top += 4800;
            continue;
        }
        if (shade) {
            rpt::Element& sh =
                d.AddShape(QStringLiteral("shRow") + row.code, 0, top + 200, kWidth, height - 400);
            sh.brush = kShade;
            sh.penWidth = 0;
        }
        shade = !shade;
        rpt::Element& text = d.AddMemo(QStringLiteral("Txt") + row.code, kText.left, top + 700, kText.width,
                                       lines * line, row.text, false);
        text.font = font;
        text.wordWrap = true;
        rpt::Element& frame =
            d.AddShape(QStringLiteral("shLb") + row.code, kCode.left, top + 700, kCode.width, 3600);
        frame.penWidth = 200;
        // White keeps the code readable on a shaded row, and as the brush is not kShade the frame
        // stays when the shading is switched off.
        frame.brush = Qt::white;
        rpt::Element& code =
            d.AddLabel(QStringLiteral("lb") + row.code, kCode.left, top + 900, kCode.width, 3200, row.code);
        code.font = rpt::DefaultReportFont(8, true);
        code.align = rpt::TextAlign::Center;
        // FillRows puts these names together again from the same code; a change to the prefix here
        // or to the "st" below must be made there too.
        rpt::Element& amount =
            d.AddLabel(QStringLiteral("pp") + row.code, row.taxColumn ? kTax.left : kBase.left, top + 900,
                       row.taxColumn ? kTax.width : kBase.width, 3200, {});
        amount.font = rpt::DefaultReportFont(8, row.code == QLatin1String("095"));
        amount.align = rpt::TextAlign::Right;
        // The same test as in FillRows, so the tax element exists exactly where it will be filled.
        if (row.rate > 0) {
            rpt::Element& tax = d.AddLabel(QStringLiteral("pp") + row.code + QStringLiteral("st"), kTax.left,
                                           top + 900, kTax.width, 3200, {});
            tax.font = rpt::DefaultReportFont(8);
            tax.align = rpt::TextAlign::Right;
        }
        top += height;
    }
    // The blocks start 3000 below the last row. They reach 57000 down from there, since the bank
    // frame starts at 38000 and is 19000 high, so 60000 leaves a small rest.
    if (page == 2) {
        BuildPage2Blocks(d, top + 3000);
        top += 3000 + 60000;
    }
    d.height = top;
    // The page is captured by value because the handler runs long after BuildPage has returned.
    d.beforePrint = [this, page](rpt::Band& band) {
        if (page == 1)
            Page1BeforePrint(band);
        else
            Page2BeforePrint(band);
    };

    // --- footer ---
    AddPrintDateFooter(s, kWidth, QStringLiteral("shFooter") + n);
}

// Creates the fixed blocks below the boxes, mostly with empty texts that Page2BeforePrint fills.
// Elements sharing a region name can be hidden or shifted together, which is how the levy and bank
// blocks adapt to the data.
void TPUmsat::BuildPage2Blocks(rpt::Band& d, int top) {
    // An empty region name leaves the element outside any region, so it is neither hidden nor
    // moved with one.
    auto label = [&](const QString& name, const QString& region, int left, int y, int width,
                     const QString& text, bool bold = false, bool right = false) -> rpt::Element& {
        rpt::Element& e = d.AddLabel(name, left, y, width, 4000, text);
        e.font = rpt::DefaultReportFont(8, bold);
        e.region = region;
        if (right)
            e.align = rpt::TextAlign::Right;
        return e;
    };
    // The reconciliation with the year's payments.
    d.AddRegion(QStringLiteral("ppRegJahr"));
    label(QStringLiteral("lbZahllst"), QStringLiteral("ppRegJahr"), 0, top, 110000, {});
    label(QStringLiteral("ppZahllst"), QStringLiteral("ppRegJahr"), kTax.left, top, kTax.width, {}, false,
          true);
    label(QStringLiteral("lbUStVZ"), QStringLiteral("ppRegJahr"), 0, top + 4500, 110000, {});
    label(QStringLiteral("ppUStVZ"), QStringLiteral("ppRegJahr"), kTax.left, top + 4500, kTax.width, {},
          false, true);
    // The remainder belongs to no region and stays on the page when "ppRegJahr" is hidden.
    label(QStringLiteral("lbRestUSt"), {}, 0, top + 9500, 110000, {}, true);
    label(QStringLiteral("ppRestUSt"), {}, kTax.left, top + 9500, kTax.width, {}, true, true);
    d.AddLine(QStringLiteral("lnRestUSt"), kTax.left, top + 9200, kTax.width);

    // The chamber levy.
    const int ku = top + 16000;
    d.AddRegion(QStringLiteral("RgKammU"));
    rpt::Element& kuFrame = d.AddShape(QStringLiteral("shKammU"), 0, ku, kWidth, 19000);
    kuFrame.region = QStringLiteral("RgKammU");
    kuFrame.penWidth = 200;
    label(QStringLiteral("LbKammU"), QStringLiteral("RgKammU"), 2000, ku + 1000, 80000,
          QStringLiteral("[ Kammerumlage ]"), true);
    // Left 80000 plus width 93000 ends at 173000, 2000 inside the frame; the other right-aligned
    // fields of the two frames keep the same distance or more.
    label(QStringLiteral("lbZeitrKU"), QStringLiteral("RgKammU"), 80000, ku + 1000, 93000,
          QStringLiteral("Zeitraum"), false, true);
    label(QStringLiteral("lbTotUMS"), QStringLiteral("RgKammU"), 2000, ku + 6000, 100000,
          QStringLiteral("Bisheriger Gesamtumsatz:"));
    label(QStringLiteral("ppTotUMS"), QStringLiteral("RgKammU"), kBase.left, ku + 6000, kBase.width, {},
          false, true);
    label(QStringLiteral("lbKU1"), QStringLiteral("RgKammU"), 2000, ku + 12000, 110000, {});
    label(QStringLiteral("ppKU1"), QStringLiteral("RgKammU"), kTax.left, ku + 12000, kTax.width - 2000, {},
          true, true);

    // The bank account of the tax office.
    const int bank = ku + 22000;
    d.AddRegion(QStringLiteral("RgFI_IBAN"));
    rpt::Element& bankFrame = d.AddShape(QStringLiteral("shFI_IBAN"), 0, bank, kWidth, 19000);
    bankFrame.region = QStringLiteral("RgFI_IBAN");
    bankFrame.penWidth = 200;
    label(QStringLiteral("lbBank"), QStringLiteral("RgFI_IBAN"), 2000, bank + 1000, 50000,
          QStringLiteral("Bankverbindung:"), true);
    label(QStringLiteral("lbFiAmt0"), QStringLiteral("RgFI_IBAN"), 55000, bank + 1000, 118000, {}, true);
    label(QStringLiteral("lbBAWAG"), QStringLiteral("RgFI_IBAN"), 2000, bank + 5500, 80000,
          QStringLiteral("BAWAG P.S.K."));
    label(QStringLiteral("lbIBANCap"), QStringLiteral("RgFI_IBAN"), 2000, bank + 10000, 20000,
          QStringLiteral("IBAN:"));
    label(QStringLiteral("lbIBAN"), QStringLiteral("RgFI_IBAN"), 22000, bank + 10000, 100000, {});
    label(QStringLiteral("lbBICCap"), QStringLiteral("RgFI_IBAN"), 2000, bank + 14000, 20000,
          QStringLiteral("BIC:"));
    label(QStringLiteral("lbBIC"), QStringLiteral("RgFI_IBAN"), 22000, bank + 14000, 100000,
          QStringLiteral("BUNDATWW"));
}

// Fills what does not depend on the amounts: shading, titles, firm, tax office and period. All
// texts are set again on every run, so nothing of an earlier print remains.
void TPUmsat::ReportBeforePrint() {
    // 1: the grey shading of the form by the setting; the footer bars stay.
    for (const auto& s : rbUmsat_.sections())
        for (rpt::Band* band : {&s->detail, &s->pageHeader})
            for (const auto& e : band->elements())
                if (e->kind == rpt::ElementKind::Shape && e->brush == kShade)
                    e->visible = options_.appearance.withClr;

    // 3: the header texts of both pages.
    QString firm, address, office, stnr, team;
    bool hasOffice = false;
    // Without the data module the firm and office texts stay empty and the form still prints.
    if (DmAZUExists()) {
        const TDmAZU& dm = DmAZU();
        const TMandRec& m = dm.Mand;
        firm = m.FIRMA.trimmed();
        if (!m.FIRMA_2.trimmed().isEmpty())
            firm += QStringLiteral(", ") + m.FIRMA_2.trimmed();
        address =
            txt::Format(QStringLiteral("%s %s, %s"), {m.PLZ.trimmed(), m.ORT.trimmed(), m.STRASSE.trimmed()});
        office = dm.GetFinanzamtText(options_.selYear);
        hasOffice = !dm.NoFinanzamt();
        // The forms up to 2019 print the tax number as stored, those from 2020 on take the text
        // that GetStNrText supplies.
        stnr = period_ == TUmsatPeriod::Up2015 || period_ == TUmsatPeriod::From2016
                   ? QStringLiteral("Steuernummer : ") + m.STNR.trimmed()
                   : QStringLiteral("StNr : ") + dm.GetStNrText();
        team = QStringLiteral("Team : ") + m.REF.trimmed();
    }
    const bool oesterr = period_ == TUmsatPeriod::From2020 || period_ == TUmsatPeriod::From2026;

    // 5, 6: the period and the annual supplement.
    const QString periodText =
        options_.period == TPeriodKind::SinQua && !options_.quarterName.isEmpty()
            ? txt::Format(QStringLiteral("%s %s"), {options_.quarterName, QString::number(options_.selYear)})
            : options_.GetPeriodTextShort();
    // A whole year turns the form into the supplement of the annual return: the title changes, and
    // the month line is hidden because the title already names the year.
    const bool annual = IsYearOver(options_.selYear, options_.GetMinMonth(), options_.GetMaxMonth());
    const QString title = annual ? txt::Format(QString::fromUtf8("Beilage zur Umsatzsteuererklärung %s"),
                                               {QString::number(options_.selYear)})
                                 : QStringLiteral("Umsatzsteuervoranmeldung");
    for (int page = 1; page <= 2; ++page) {
        const QString n = QString::number(page);
        rpt::Band& h = rbUmsat_.sections().at(size_t(page - 1))->pageHeader;
        h.Get(QStringLiteral("lbTitle") + n).text = title;
        h.Get(QStringLiteral("lbMonth") + n).text = periodText;
        h.Get(QStringLiteral("lbMonth") + n).visible = !annual;
        h.Get(QStringLiteral("lbFirma") + n + QStringLiteral("a")).text = firm;
        h.Get(QStringLiteral("lbAdresse") + n).text = address;
        // Before 2020 the office lines move up into the line "Finanzamt Österreich" leaves free.
        QStringList lines;
        if (oesterr && hasOffice)
            lines << QString::fromUtf8("Finanzamt Österreich");
        if (hasOffice)
            lines << office << stnr << team;
        const char* parts[] = {"lbOesterr", "lbFiAmt", "lbStNr", "lbTeam"};
        for (int i = 0; i < 4; ++i) {
            rpt::Element& e = h.Get(QString::fromLatin1(parts[i]) + n);
            e.text = i < lines.size() ? lines.at(i) : QString();
            // The office lines bold, the tax number and the team plain, wherever they stand.
            e.SetBold(i < lines.size() - 2);
        }
    }
    // On the earlier forms this label keeps the fixed word "Zeitraum" from the design.
    if (oesterr)
        rbUmsat_.sections().at(1)->detail.Get(QStringLiteral("lbZeitrKU")).text = periodText;
}

// Walks the same rows as BuildPage and must skip whatever has no "pp" element there. Sums and box
// 095 are left to the page handlers, since their values come from figures_ and not from a slot.
void TPUmsat::FillRows(rpt::Band& d, int page) {
    for (const TUmsatRow& row : UmsatRows(period_, options_.selYear, page)) {
        if (row.kind != TUmsatRow::Kind::Box || !row.visible || row.code == QLatin1String("095"))
            continue;
        const QString name = QStringLiteral("pp") + row.code;
        // The slot is tested before it is used as an index, so a box without one never reaches the
        // array.
        const Money value = row.slot < 0 ? Money()
                            : row.negate ? -kz_[size_t(row.slot)]
                                         : kz_[size_t(row.slot)];
        // A box without a slot is left blank by this test; zeros in the other boxes follow
        // PrintsZero, so "pp060" shows 0,00 while "pp061" stays empty.
        d.Get(name).text = row.slot < 0 ? QString() : AmountText(name, value);
        if (row.rate > 0)
            d.Get(name + QStringLiteral("st")).text =
                AmountText(name + QStringLiteral("st"), figures_.RateTax(row.code));
    }
}

void TPUmsat::Page1BeforePrint(rpt::Band& d) {
    FillRows(d, 1);
    d.Get(QStringLiteral("ppSumUms")).text = AmountText(QStringLiteral("ppSumUms"), figures_.turnoverSum);
    d.Get(QStringLiteral("ppSumFrei")).text = AmountText(QStringLiteral("ppSumFrei"), figures_.taxableRest);
}

void TPUmsat::Page2BeforePrint(rpt::Band& d) {
    const int year = options_.selYear;
    // 1, 2: the reconciliation region and the carried tax.
    d.GetRegion(QStringLiteral("ppRegJahr")).visible = options_.ustVZEnabled;
    d.Get(QStringLiteral("ppSumUSt")).text =
        AmountText(QStringLiteral("ppSumUSt"), figures_.turnoverTax + figures_.acquisitionTax);
    // 3: the input-tax boxes.
    FillRows(d, 2);
    d.Get(QStringLiteral("ppSumVSt")).text = AmountText(QStringLiteral("ppSumVSt"), figures_.inputTax);
    // 4: payable or credit.
    const Money result = figures_.result;
    // A result of exactly zero counts as payable and prints 0,00.
    d.Get(QStringLiteral("Txt095")).text =
        result < Money() ? QStringLiteral("Gutschrift") : QStringLiteral("Zahllast");
    // The sign is dropped because the caption beside the amount already says payable or credit.
    d.Get(QStringLiteral("pp095")).text = AmountText(QStringLiteral("pp095"), result.Abs());
    // 5, 6: the reconciliation with the prepayments.
    Money rest;
    if (options_.ustVZEnabled) {
        // Formatted directly and not through AmountText, so a zero is printed here although the
        // name is not in the list of PrintsZero.
        d.Get(QStringLiteral("ppZahllst")).text = txt::FormatCurr(kAmount, result.Abs());
        d.Get(QStringLiteral("lbZahllst")).text =
            txt::Format(result >= Money() ? QStringLiteral("Umsatzsteuer gesamt für %d (Zahllast)")
                                          : QString::fromUtf8("Umsatzsteuer gesamt für %d (Gutschrift)"),
                        {year});
        // Payments made are negative and credits positive, the opposite view to the result. With
        // 500 payable and -300 paid the remainder is 200, a "Restschuld"; with -600 paid it is
        // -100 and prints as a "Gutschrift" of 100.
        const Money vz = options_.ustVZ;
        d.Get(QStringLiteral("ppUStVZ")).text = AmountText(QStringLiteral("ppUStVZ"), vz);
        d.Get(QStringLiteral("lbUStVZ")).text =
            vz > Money()   ? QStringLiteral("Bisher verrechnete Gutschriften")
            : vz < Money() ? QStringLiteral("Bisher geleistete Zahlungen")
                           : QStringLiteral("Bisher keine Zahlungen geleistet");
        rest = result + vz;
    }
    d.Get(QStringLiteral("ppRestUSt")).text = AmountText(QStringLiteral("ppRestUSt"), rest.Abs());
    d.Get(QStringLiteral("lbRestUSt")).text = txt::Format(
        rest >= Money() ? QString::fromUtf8("Restschuld für %d") : QString::fromUtf8("Gutschrift für %d"),
        {year});

    // 7: the chamber levy; without it the bank box moves up into its place.
    const bool levy = kumProz_ > 0;
    d.GetRegion(QStringLiteral("RgKammU")).visible = levy;
    // Set in both cases, so a shift from an earlier print does not persist. -22000 brings the bank
    // frame exactly to the place of the levy frame.
    d.GetRegion(QStringLiteral("RgFI_IBAN")).dy = levy ? 0 : -22000;
    if (levy) {
        const auto [first, last] = ChamberLevyMonths(options_);
        // The levy is computed from the bookings at print time, over its own range of months and
        // not that of the return. The last argument separates the years up to 2015 from the later
        // ones.
        const TChamberLevy l = ComputeChamberLevy(options_.pathMand + options_.BuchTable(), first, last,
                                                  period_ != TUmsatPeriod::Up2015);
        d.Get(QStringLiteral("LbKammU")).text = txt::Format(QStringLiteral("[ Kammerumlage  %d ]"), {year});
        d.Get(QStringLiteral("ppTotUMS")).text = AmountText(QStringLiteral("ppTotUMS"), l.turnover);
        // The doubled percent sign prints one; the line shows the rate and the base from which
        // Levy gets the amount beside it.
        d.Get(QStringLiteral("lbKU1")).text =
            txt::Format(QStringLiteral("Kammerumlage  %.2f%%  von  %.2n"), {kumProz_, l.Base().ToVariant()});
        d.Get(QStringLiteral("ppKU1")).text = AmountText(QStringLiteral("ppKU1"), l.Levy(kumProz_));
    }

    // The bank box (drawn last: its texts do not depend on the figures).
    QString iban, office;
    if (DmAZUExists()) {
        // Only an AppException is caught, and it costs no more than the bank box; other exceptions
        // pass through to the caller.
        try {
            iban = DmAZU().GetFinanzamtIBAN(DmAZU().Mand.FI_NR.trimmed());
        } catch (const AppException&) {
            iban.clear(); // no list of the tax offices: no bank box
        }
        office = DmAZU().GetFinanzamtText(year);
    }
    d.Get(QStringLiteral("lbIBAN")).text = iban;
    d.Get(QStringLiteral("lbFiAmt0")).text = QStringLiteral("[ ") + office + QStringLiteral(" ]");
    // An empty IBAN, whatever the cause, hides the whole region, including the fixed bank name and
    // BIC.
    d.GetRegion(QStringLiteral("RgFI_IBAN")).visible = !iban.isEmpty();
}
