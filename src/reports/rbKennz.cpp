/*
 * Sums a year's bookings per account, groups the accounts by the code of the tax form and prints
 * each group with its total, followed by the profit or loss. The constructor first collects, sorts
 * and signs the rows, which also yields the group sums and the grand total, and then builds the
 * layout. The report walks through a copy of the rows, while the band hooks use its record number
 * as an index into the original ones. The rows must therefore keep their order and number once the
 * layout is built. The code table supplies the headings and decides whether a code counts as
 * income or expense.
 */
#include "reports/rbKennz.h"

#include "core/frames/FrameYEAR.h"
#include "core/model/DmAZU.h"
#include "core/model/YContext.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportUnits.h"
#include "platform/system/Format.h"

#include <algorithm>

namespace {

// The codes of the official form of the time.
const TKennzCode kCodes[] = {
    {"9470", 'A', "9470 Absetzbare Aufwendungen nach § 28 Abs. 2 (Zehntelabsetzungen)"},
    {"9006", 'E', "9006 pauschal ermittelte Einkünfte "},
    {"9007", 'A', "9007 in Kennzahl 9006 ist ein Grundbetrag i.H.v. enthalten"},
    {"9010", 'E', "9010 Übergangsgewinn/verlust"},
    {"9020", 'E', "9020 Höhe des Veräußerungsgewinnes"},
    {"9021", 'A', "9021 Freibetrag für Veräußerungsgewinn"},
    {"9030", 'A', "9030 Höhe eines auszuscheidenden Gewinnes oder Verlustes"},
    {"9040", 'E', "9040 Erlöse (Waren-/Leistungserlöse) ohne § 109a"},
    {"9050", 'E', "9050 Betriebseinnahmen/Erträge, gemäß § 109a"},
    {"9060", 'E', "9060 Anlagenerlöse/Entnahmewerte von Anlagevermögen"},
    {"9070", 'E', "9070 nur für Bilanzierer: aktivierte Eigenleistungen "},
    {"9080", 'E', "9080 nur für Bilanzierer: Bestandsveränderungen "},
    {"9090", 'E', "9090 Übrige Erträge/Betriebseinnahmen (inkl. Finanzerträge)"},
    {"9093", 'E', "9093 Nur bei Ust-Bruttosystem: vereinnahmte Ust für L.u.L."},
    {"9100", 'A', "9100 Waren, Rohstoffe, Hilfsstoffe"},
    {"9110", 'A', "9110 Beigestelltes Personal und Fremdleistungen"},
    {"9120", 'A', "9120 Personalaufwand (\"eigenes Personal\")"},
    {"9130", 'A', "9130 Abschreibungen auf das Anlagevermögen (AfA, GWG)"},
    {"9134", 'A', "9134 Degressive Absetzung für Abnutzung (§ 7 Abs. 1a)"},
    {"9135", 'A', "9135 Beschleunigte Gebäudeabschreibung  (§ 8 Abs. 1a)"},
    {"9140", 'A', "9140 nur für Bilanzierer: Abschreibung vom Umlaufvermögen "},
    {"9142", 'A', "9142 Dotierung/Auflösung von pauschalen Wertberichtigungen zu Forderungen "},
    {"9150", 'A', "9150 Instandhaltungen für Gebäude"},
    {"9160", 'A', "9160 Reise- und Fahrtspesen inkl. Kilometergeld und Diäten"},
    {"9165", 'A',
     "9165 Pauschale von 50% der Kosten einer Wochen, Monat oder Jahreskarte f. Massenbeförderungsmittel "},
    {"9170", 'A', "9170 Tatsächliche Kfz-Kosten (ohne AfA, Leasing und Kilometergeld)"},
    {"9180", 'A', "9180 Miet- und Pachtaufwand, Leasing"},
    {"9190", 'A', "9190 Provisionen an Dritte, Lizenzgebühren"},
    {"9200", 'A', "9200 Werbe- und Repräsentationsaufwendungen, Spenden, Trinkgelder"},
    {"9206", 'A', "9206 betriebliche Spenden an Sporteinrichtungen"},
    {"9207", 'A', "9207 betriebliche Spenden an Kindergärten"},
    {"9208", 'A', "9208 betriebliche Spenden an Schulen"},
    {"9209", 'A', "9209 betriebliche Spenden nicht in Kennz. 9243 bzw. 9208 erfasst"},
    {"9210", 'A', "9210 Buchwert abgegangener Anlagen"},
    {"9215", 'A', "9215 kleines Arbeitsplatzpauschale"},
    {"9216", 'A', "9216 Ausgaben/Aufw. Für ergonomisch geeignetes Mobiliar"},
    {"9217", 'A', "9217 großes Arbeitsplatzpauschale"},
    {"9220", 'A', "9220 Zinsen und ähnliche Aufwendungen"},
    {"9221", 'A', "9221 Gewinnfreibetrag/Freibetrag für investierte Gewinn (§10)/ Grundfreibetrag"},
    {"9223", 'A', "9223 Externer Bildungsfreibetrag (§ 4 Abs. 4 Z 8)"},
    {"9224", 'A', "9224 Interner Bildungsfreibetrag (§ 4 Abs. 4 Z 10)"},
    {"9225", 'A', "9225 Eigene Pflichtversicherungsbeiträge (außer 9226)"},
    {"9226", 'A', "9226 Beiträge zur Selbständigenvorsorge nach dem BMSVG"},
    {"9227", 'A', "9227 Freibetrag für investierte Gewinne - FBiG (§10) körperl. Wirtschaftsg."},
    {"9228", 'A', "9228 Korrekturen betreffend Rückstellungen"},
    {"9229", 'A', "9229 Freibetrag für investierte Gewinne - FBiG (§10) Wertpapiere"},
    {"9230", 'A', "9230 Übrige Aufwendungen/Betriebsausgaben"},
    {"9233", 'A', "9233 bezahlte USt (nur bei USt-Bruttosystem)"},
    {"9234", 'E', "9234 Nachzuversteuernder Freibetrag f. investierte Gewinne"},
    {"9237", 'A', "9237 Einkünfte betrieblich gehaltene Beteiligungen"},
    {"9240", 'E', "9240 Korrekturen zu Abschreibungen auf das Anlagevermögen (AfA, GWG - 9130)"},
    {"9242", 'A', "9242 Siebtelbeträge aus dem Übergangsverlust"},
    {"9243", 'A', "9243 Spenden Forschungs- und Lehreinrichtungen"},
    {"9244", 'A', "9244 Spenden mildtätige Organisation"},
    {"9245", 'A', "9245 Spenden Umweltschutz und Tierheime"},
    {"9246", 'A', "9246 Spenden freiwillige Feuerwehren"},
    {"9249", 'A',
     "9249 In den positiven Eink. Kennz. 9237 berücksichtigte Spenden aus dem Betriebsvermögen "},
    {"9247", 'A', "9247 Zu/Abschläge gem. 4 Abs. 2"},
    {"9257", 'A', "9257 Korrekturen betr. Entgelte f. Arbeits- und Werkleistungen"},
    {"9258", 'A', "9258 Gewinnanteile echter stiller Gesellschafter"},
    {"9259", 'A', "9259 Pauschalierte Betriebsausgaben"},
    {"9260", 'E', "9260 Korrekturen zu tatsächliche Kfz-Kosten (ohne AfA, Leasing und Kilometergeld - 9170)"},
    {"9261", 'A', "9261 betr. Zuwendungen zur Vermögensausstattung einer gemeinn. Stiftung"},
    {"9262", 'A', "9262 betr. Zuwendungen an die Innovationsstiftung f. Bildung und anderen Substituten"},
    {"9268", 'E', "9268 Korrektur zur degressiven Afa"},
    {"9269", 'E', "9269 Korrektur zur Abschreibung auf das AV soweit die beschl. Gebäude-Afa betroffen"},
    {"9270", 'E', "9270 Korrekturen zu Miet- und Pachtaufwand, Leasing (9180)"},
    {"9273", 'E',
     "9273 Bei der Veranlagung 2025 zu erf. Wertberichtigungsfünftelbetrag gem. §124b Z 372 lit. a iVm "
     "lit.c "},
    {"9274", 'E',
     "9274 Bei der Veranlagung 2025 zu erf. Rückstellungsfünftelbetrag gem. § 124b Z 372 lit.b iVm lit. c "},
    {"9275", 'A', "9275 Arbeitszimmer"},
    {"9276", 'A', "9276 Investitionsfreibetrag 10%"},
    {"9277", 'A', "9277 Öko Investitionsfreibetrag 15%"},
    {"9279", 'A', "9279 Im Vorjahr noch nicht ber- Zuwendung zur Vermögensausstattung einer gem. Stiftung "},
    {"9280", 'E', "9280 Korrekturen zu Werbe- und Repräsentationsaufwendungen, Spenden, Trinkgelder (9200)"},
    {"9317", 'A', "9317 Korrekturen betreffend Spenden Kennzahlen 9243,9244,9245,9246"},
    {"9322", 'E', "9322 Korrekturen betr. Zuwendungen zur Vermögensausstattung einer gemeinn. Stiftung"},
    {"9325", 'E',
     "9325 Korrektur betr. Zuwendungen an die Innovationsstiftung f. Bildung und anderen Substituten"},
    {"9326", 'E', "9326 Eink. aus Einräumung von Leitungsrechten"},
    {"9337", 'E', "9337 nachzuversteuernder Investitionsfreibetrag"},
    {"9338", 'A', "9338 Öko-Zuschlag für Aufwendungen in Wohngebäuden"},
    {"9339", 'A',
     "9339 Im Vorjahr noch nicht ber. Zuwendung zur Vermögensausstattung an die Inovationsstiftung für "
     "Bildung und/oder andere Stiftungen , die nach dem 31.12.2023 erfolgt sind "},
    {"9344", 'A', "9344 befristeter erhöhter IFB (20%)"},
    {"9345", 'A', "9345 befristeter erhöhter Öko-IFB (22%)"},
    {"9283", 'A', "9283 Abzug von endbesteuerten bzw. dem besonderen Steuersatz unterliegenden Einkünfte"},
    {"9285", 'E',
     "9285 Korrektur zu Eink. aus Veräußerung, Entnahme Zu-Abschreibung v. nicht trafisteuerpflichtigen "
     "Betriebsgrundstücken"},
    {"9289", 'E', "9289 Summe Substanzgewinne, Verluste Derivaten, Kryptowährungen"},
    {"9290", 'E', "9290 Sonstige Änderungen"},
    {"9460", 'E', "9460 Einnahmen (Vermietung)"},
    {"9430", 'A', "9430 Antrag auf Verteilung von Aufwendungen gemäß § 28 Abs. 2"},
    {"9440", 'A', "9440 Antrag auf Verteilung von Aufwendungen gemäß § 28 Abs. 3"},
    {"9450", 'A', "9450 Antrag auf Verteilung von Aufwendungen gemäß § 28 Abs. 4"},
    {"9480", 'A', "9480 Absetzbare Aufwendungen nach § 28 Abs. 3 (Zehntel-/Fünfzehntelabsetzungen)"},
    {"9490", 'A', "9490 Absetzbare Aufwendungen nach § 28 Abs. 4 (Zehntelabsetzungen)"},
    {"9500", 'A', "9500 Absetzung für Abnutzung (AfA)"},
    {"9505", 'A', "Substanzabgeltung bei Vorbehaltsfruchtgenuss"},
    {"9510", 'A', "9510 Fremdfinanzierungskosten"},
    {"9520", 'A', "9520 Sofort abgesetzte Instandhaltungs- und/oder Instandsetzungskosten"},
    {"9521", 'A', "9521 Ökozuschlag für Aufwendungen in Wohngebäuden iHv 15% der ges. Aufw."},
    {"9522", 'A',
     "9522 Ökozuschlag für Aufwendungen in Wohngebäuden iHv 15% der auf das Veranlagungsjahr entf. Aufw."},
    {"9530", 'A', "9530 Übrige Werbungskosten"},
    {"9414", 'A', "9414 Zu-/Abschlag gemäß § 28 Abs. 7"},
    {"9955", 'E', "9955 Besondere Einkünfte gem. § 28 Abs. 7"},
    {"9305", 'E', ""},
    {"9316", 'E', ""},
};

// Units are thousandths of a millimetre: A4 is 210 mm wide, and two margins of 10 mm leave 190 mm.
constexpr int kWidth = 190000;
constexpr int kLine = 4000;
const QString kAmount = QStringLiteral("##,###,##0.00");

// Gives the small text elements a common font and a height 0.4 mm below the line pitch, so that
// labels on successive lines do not touch. The element is returned for further settings, which the
// callers here do not need.
rpt::Element& Label(rpt::Band& band, const QString& name, int left, int top, int width,
                    const QString& text = {}, bool bold = false,
                    rpt::TextAlign align = rpt::TextAlign::Left) {
    rpt::Element& e = band.AddLabel(name, left, top, width, kLine - 400, text);
    e.font = rpt::DefaultReportFont(9, bold);
    e.align = align;
    return e;
}

// An unknown code gives a null character, which equals neither 'E' nor 'A'. Callers rely on that:
// such a code gets no side in its heading and is left out of the profit or loss.
QChar SideOf(const QString& kkz) {
    const TKennzCode* c = FindKennzCode(kkz);
    return c ? QChar(c->side) : QChar();
}

} // namespace

// Compares the trimmed code, because the codes arrive as the database column holds them, possibly
// padded with blanks. The result points into the static table, so it stays valid and must not be
// freed; it is null for a code that the table lacks. An entry with an empty text is still found
// and still supplies its side.
const TKennzCode* FindKennzCode(const QString& code) {
    const QByteArray key = code.trimmed().toLatin1();
    for (const TKennzCode& c : kCodes)
        if (key == c.code)
            return &c;
    return nullptr;
}

TPKennz::TPKennz(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PKennz"));
    office_ = TTaxOfficeBlock::OfClient(options_.selYear);
    words_ = TClientWords::Current();
    // Has to run before BuildDesign, which copies the finished rows into the report's data source.
    BuildRows();
    BuildDesign();
    ApplyReportAppearance(rbKennz_, options_.appearance);
}

TPKennz::~TPKennz() = default;

// Works in a fixed order: read the sums, add the investment VAT, sort, set the signs, then add up.
// Each later step needs the complete result of the earlier one. Rows and sums are only added to,
// never cleared, so a second call would double them.
void TPKennz::BuildRows() {
    const QString buch = options_.BuchTable();
    const QString konto = YearTableName(QChar('A'), options_.fnr, options_.selYear, QChar('O'));
    // Decides which amount is summed: bbr for gross, bne for net. The net query also leaves out
    // accounts from '9991' up and codes not above '  0', while the gross query keeps both.
    const bool gross = options_.bttoKKZ;
    // Conditions on the account's columns in the WHERE clause drop bookings without a matching
    // account row, so the outer join acts as an inner one here. The limits on gnr are compared as
    // text, hence the padding to three places: 5 becomes '  5' and sorts before ' 10'.
    const QString sql =
        gross ? QStringLiteral(
                    "SELECT u.knr,o.kbe,o.kart,o.kkz,COUNT(u.knr) AS anzahl,SUM(u.bbr) AS betrag FROM "
                    "\"%s\" U LEFT OUTER JOIN \"%s\" o ON (u.knr = o.knr) WHERE (o.kart IN ('E','A')) "
                    "AND (o.gnr BETWEEN '%3d' AND '%3d') AND (u.bm1 <> 21) GROUP BY "
                    "o.kkz,u.knr,o.kart,o.kbe")
              : QStringLiteral(
                    "SELECT u.knr,o.kbe,o.kart,o.kkz,COUNT(u.knr) AS anzahl,SUM(u.bne) AS betrag FROM "
                    "\"%s\" U LEFT OUTER JOIN \"%s\" o ON (u.knr = o.knr) WHERE (o.kart IN ('E','A')) "
                    "AND (o.gnr BETWEEN '%3d' AND '%3d') AND (u.bm1 <> 21) AND (o.kkz > '  0') AND "
                    "(u.knr < '9991') GROUP BY o.kkz,u.knr,o.kart,o.kbe");
    db::Connection co(options_.pathMand);
    db::Query q(co, txt::Format(sql, {buch, konto, options_.kzMinGNR, options_.kzMaxGNR}));
    q.Open();
    // The amounts are stored as the database sums them; signedAmount starts empty and is set only
    // after sorting.
    for (q.First(); !q.Eof(); q.Next())
        data_.push_back({q.AsString(QStringLiteral("KKZ")),
                         q.AsString(QStringLiteral("KNR")),
                         q.AsString(QStringLiteral("KBE")),
                         q.AsString(QStringLiteral("KART")),
                         int(q.AsInteger(QStringLiteral("ANZAHL"))),
                         q.AsMoney(QStringLiteral("BETRAG")),
                         {}});

    if (gross) {
        // The paid input VAT on investments of the year counts as one booking on account 9997, held here
        // only: the bookings table is not written.
        const Money invest = TY::SumInvestVSt(options_.pathMand + buch, 1, 12);
        // Without such VAT there is nothing to add, and account 9997 appears only if the first
        // query has already returned it.
        if (!invest.IsZero()) {
            // Fetches the code, name and kind of account 9997 under the same limits as the main
            // query. If the account is missing or lies outside the chosen range, the investment
            // VAT is not added.
            db::Query a(
                co, txt::Format(QStringLiteral("SELECT knr,kbe,kart,kkz FROM \"%s\" WHERE (knr = '9997') "
                                               "AND (kart IN ('E','A')) AND (gnr BETWEEN '%3d' AND '%3d')"),
                                {konto, options_.kzMinGNR, options_.kzMaxGNR}));
            a.Open();
            if (!a.IsEmpty()) {
                // Merges into an existing row, so that the account does not appear twice: 3
                // bookings over 500.00 and 200.00 of investment VAT become 4 bookings over 700.00.
                const auto it = std::find_if(data_.begin(), data_.end(),
                                             [](const Row& r) { return r.knr == QLatin1String("9997"); });
                if (it != data_.end()) {
                    ++it->anzahl;
                    it->betrag += invest;
                } else {
                    data_.push_back({a.AsString(QStringLiteral("KKZ")),
                                     QStringLiteral("9997"),
                                     a.AsString(QStringLiteral("KBE")),
                                     a.AsString(QStringLiteral("KART")),
                                     1,
                                     invest,
                                     {}});
                }
            }
        }
    }
    // Rows of one code must stand next to each other, because the report starts a new group
    // whenever KKZ changes. The added row for account 9997 sits at the end until this point. Codes
    // and account numbers are compared as text.
    std::stable_sort(data_.begin(), data_.end(), [](const Row& x, const Row& y) {
        return x.kkz != y.kkz ? x.kkz < y.kkz : x.knr < y.knr;
    });
    // The sign tells whether an account adds to its code or reduces it. With code 9230, an expense
    // code, an expense account of 500.00 counts as +500.00 and an income account of 100.00 as
    // -100.00, so the group shows 400.00.
    for (Row& r : data_) {
        const QChar side = SideOf(r.kkz);
        // Account 9998 is negated whatever its kind and its code's side, so this test has to come
        // before the comparison of the two.
        if (r.knr == QLatin1String("9998"))
            r.signedAmount = -r.betrag;
        else
            r.signedAmount = side.isNull() || QString(side) != r.kart.trimmed() ? -r.betrag : r.betrag;
        // The key is the code exactly as read, blanks included; the group footer looks the sum up
        // under the same untrimmed text.
        groupSums_[r.kkz] += r.signedAmount;
    }
    // Group sums are positive on their own side, so income is added and expense subtracted here.
    // An income group of 1,000.00 and an expense group of 400.00 give a total of 600.00. Groups
    // with an unknown code are printed but do not enter the total.
    for (const auto& [kkz, sum] : groupSums_) {
        const QChar side = SideOf(kkz);
        if (side == QChar('E'))
            total_ += sum;
        else if (side == QChar('A'))
            total_ -= sum;
    }
}

// Fixed texts are set here, header texts that depend on options or client in ReportBeforePrint,
// and row texts in the hooks of the bands. The hooks find elements by name, so names must match on
// both sides.
void TPKennz::BuildDesign() {
    rpt::Report& r = rbKennz_;
    r.documentName = QStringLiteral("Einnahmen/Ausgaben-Rechnung");
    r.title = QStringLiteral("Kennzahlen");
    r.paper = rpt::kPaperA4;
    r.margins = {10000, 10000, 10000, 10000};
    r.beforePrint = [this] { ReportBeforePrint(); };

    rpt::Section& s = r.main();
    s.name = QStringLiteral("ppKennz");
    auto source =
        std::make_unique<rpt::MemoryDataSource>(QStringList{"KKZ", "KNR", "KBE", "KART", "ANZAHL", "BETRAG"});
    // Adds the rows in the order of data_, because the hooks take the record number as an index
    // into it. The amounts here are the unsigned-by-side originals; the printed ones come from
    // data_.
    for (const Row& row : data_)
        source->AddRow({row.kkz, row.knr, row.kbe, row.kart, row.anzahl, row.betrag.ToVariant()});
    // Hands the data source over to the section; the local pointer is empty afterwards.
    s.SetDataSource(std::move(source));
    const auto right = rpt::TextAlign::Right;
    const auto center = rpt::TextAlign::Center;

    // --- page header ---
    rpt::Band& h = s.pageHeader;
    h.height = 56000;
    h.AddLabel(QStringLiteral("lbFirma"), 0, 0, 110000, 5000, {}).font = rpt::DefaultReportFont(11, true);
    h.AddMemo(QStringLiteral("mmFirma"), 0, 5500, 110000, 16000, {}, false).font = rpt::DefaultReportFont(9);
    AddTaxOfficeBlock(h, QStringLiteral("rgFinanz1"), 0);
    h.AddLabel(QStringLiteral("lbTitle"), 0, 23000, 150000, 7000, {}).font = rpt::DefaultReportFont(14, true);
    Label(h, QStringLiteral("lbZeitr"), 0, 31000, 150000);
    Label(h, QStringLiteral("lbZusatz"), 0, 35500, kWidth, {}, true, center);
    Label(h, QStringLiteral("lbGliederung"), 0, 40000, 100000);
    rpt::Element& page =
        h.AddSystemVar(QStringLiteral("svPage"), 150000, 31000, 40000, kLine, rpt::SystemVarKind::PageNoDesc);
    page.font = rpt::DefaultReportFont(9);
    page.align = right;
    // The column headings repeat the left edges and widths of the detail fields below: 120000 for
    // the count and 150000 for the amount. Moving a column means changing both, and the group
    // footer's amount as well.
    Label(h, QStringLiteral("lbKonto"), 0, 46000, 12000, QStringLiteral("Konto"), true);
    Label(h, QStringLiteral("lbKBE"), 17000, 46000, 80000, QStringLiteral("Kontenbezeichnung"), true);
    Label(h, QStringLiteral("lbAnzahl"), 120000, 46000, 20000, QStringLiteral("Anzahl"), true, right);
    Label(h, QStringLiteral("lbBuchungen"), 120000, 50000, 20000, QStringLiteral("Buchungen"), true, right);
    Label(h, QStringLiteral("lbBN"), 150000, 46000, 40000, {}, true, right);
    Label(h, QStringLiteral("lbCurr"), 150000, 50000, 40000, QStringLiteral("EUR"), true, right);
    h.AddLine(QStringLiteral("lnHeader"), 0, 54500, kWidth).penWidth = 300;

    // --- group per form code ---
    rpt::Group& g = s.AddGroup(QStringLiteral("KKZ"));
    g.keepTogether = 16000;
    g.header.height = 6000;
    Label(g.header, QStringLiteral("lbKKZText"), 0, 1500, 150000, {}, true);
    Label(g.header, QStringLiteral("lbSide"), 150000, 1500, 40000, {}, true, right);
    // Takes the code from the current record, which belongs to the group being opened. A code
    // missing from the table leaves both heading and side blank. The table's texts are UTF-8, so
    // they are converted explicitly to keep umlauts and section signs.
    g.header.beforePrint = [this](rpt::Band& band) {
        const Row& row = data_.at(size_t(rbKennz_.main().RecNo()));
        const TKennzCode* c = FindKennzCode(row.kkz);
        band.Get(QStringLiteral("lbKKZText")).text = c ? QString::fromUtf8(c->text) : QString();
        const QChar side = SideOf(row.kkz);
        band.Get(QStringLiteral("lbSide")).text = side == QChar('E')   ? QStringLiteral("Einnahmen")
                                                  : side == QChar('A') ? QStringLiteral("Ausgaben")
                                                                       : QString();
    };
    g.footer.height = 9000;
    rpt::Element& box = g.footer.AddShape(QStringLiteral("shKKZ"), 120000, 1500, 15000, 6000);
    box.penWidth = 300;
    Label(g.footer, QStringLiteral("lbKKZ"), 120000, 2500, 15000, {}, true, center);
    g.footer.AddLine(QStringLiteral("lnKKZ1"), 137000, 1500, 53000);
    g.footer.AddLine(QStringLiteral("lnKKZ2"), 137000, 7500, 53000);
    Label(g.footer, QStringLiteral("ppSumBETRAG"), 150000, 2500, 40000, {}, true, right);
    // Relies on the current record still belonging to the group being closed, since its code
    // selects the sum. A record of the next group would print that group's code and total here.
    g.footer.beforePrint = [this](rpt::Band& band) {
        const Row& row = data_.at(size_t(rbKennz_.main().RecNo()));
        const QString code = row.kkz.trimmed();
        band.Get(QStringLiteral("lbKKZ")).text = code;
        // Code 0 gets no box and no number, though its sum is still printed. The visibility is set
        // on each call, because the same elements serve all groups. The net query filters out '
        // 0', so this case comes from gross evaluations.
        for (const char* name : {"shKKZ", "lbKKZ"})
            band.Get(QString::fromLatin1(name)).visible = code != QLatin1String("0");
        // Uses the untrimmed code, as BuildRows stored it; at() throws if the key is absent, so
        // the trimmed copy above must not be used here.
        band.Get(QStringLiteral("ppSumBETRAG")).text = txt::FormatCurr(kAmount, groupSums_.at(row.kkz));
    };

    // --- detail per account ---
    rpt::Band& d = s.detail;
    d.height = kLine;
    Label(d, QStringLiteral("dbKNR"), 0, 200, 12000);
    Label(d, QStringLiteral("dbKART"), 12500, 200, 4000);
    Label(d, QStringLiteral("dbKBE"), 17000, 200, 100000);
    Label(d, QStringLiteral("dbAnzahl"), 120000, 200, 20000, {}, false, right);
    Label(d, QStringLiteral("ppBETRAG"), 150000, 200, 40000, {}, false, right);
    // Runs for each account row and sets every field anew, as one band serves all of them.
    d.beforePrint = [this](rpt::Band& band) {
        const Row& row = data_.at(size_t(rbKennz_.main().RecNo()));
        // Hides accounts whose bookings cancel out to zero. Their signed amount is zero too, so
        // the visible lines still add up to the group sum.
        band.visible = !row.betrag.IsZero();
        band.Get(QStringLiteral("dbKNR")).text = row.knr;
        band.Get(QStringLiteral("dbKART")).text = row.kart;
        band.Get(QStringLiteral("dbKBE")).text = row.kbe.trimmed() == QLatin1String("Splittbuchung")
                                                     ? QStringLiteral("Splittbuchung (Vorsteuer)")
                                                     : row.kbe;
        band.Get(QStringLiteral("dbAnzahl")).text = txt::FormatFloat(QStringLiteral("##0"), row.anzahl);
        // Prints the signed amount, not the raw one, so that a column of details matches the
        // footer: 500.00 and -100.00 above 400.00.
        band.Get(QStringLiteral("ppBETRAG")).text = txt::FormatCurr(kAmount, row.signedAmount);
    };

    // --- summary: the profit or loss ---
    rpt::Band& sum = s.summary;
    sum.height = 12000;
    // The frame ends at 100000 + 90000 = 190000, the right edge of the page area; the amount
    // inside ends 2 mm before it.
    rpt::Element& frame = sum.AddShape(QStringLiteral("shTotal"), 100000, 3000, 90000, 6500);
    frame.penWidth = 300;
    Label(sum, QStringLiteral("lbTotKKZ"), 102000, 4300, 45000, {}, true);
    Label(sum, QStringLiteral("ppTotKKZ"), 150000, 4300, 38000, {}, true, right);
    sum.beforePrint = [this](rpt::Band& band) {
        // A total of exactly zero takes the word for profit. The amount below keeps its sign, so a
        // loss is passed on as a negative number.
        band.Get(QStringLiteral("lbTotKKZ")).text = total_ >= Money() ? words_.profit : words_.loss;
        band.Get(QStringLiteral("ppTotKKZ")).text = txt::FormatCurr(kAmount, total_);
    };

    // --- page footer ---
    AddPrintDateFooter(s, kWidth);
}

// Fills the page header from the options and the client data just before printing; the sums are
// already fixed by then and are not computed again.
void TPKennz::ReportBeforePrint() {
    rpt::Band& h = rbKennz_.main().pageHeader;
    h.Get(QStringLiteral("lbFirma")).text = words_.firma;
    h.Get(QStringLiteral("mmFirma")).text = options_.firmLines.join(QChar('\n'));
    FillTaxOfficeBlock(h, QStringLiteral("rgFinanz1"), office_);
    const QString title = QStringLiteral("Auswertung Kennzahlen");
    // Only the months are looked at: a period from January to December puts the year into the
    // title, and the separate period line is then hidden.
    const bool wholeYear =
        options_.GetDateFrom().date().month() == 1 && options_.GetDateTo().date().month() == 12;
    h.Get(QStringLiteral("lbTitle")).text =
        wholeYear ? txt::Format(QStringLiteral("%s  %d"), {title, options_.selYear}) : title;
    h.Get(QStringLiteral("lbZeitr")).visible = !wholeYear;
    h.Get(QStringLiteral("lbZeitr")).text = options_.GetPeriodTextShort();
    h.Get(QStringLiteral("lbZusatz")).text = options_.zusatz;
    h.Get(QStringLiteral("lbGliederung")).text =
        txt::Format(QStringLiteral("Gliederung %3d bis %3d"), {options_.kzMinGNR, options_.kzMaxGNR});
    // Reads the same switch that chose the summed column in BuildRows, so the heading names the
    // kind of amount actually shown.
    h.Get(QStringLiteral("lbBN")).text =
        options_.bttoKKZ ? QStringLiteral("brutto") : QStringLiteral("netto");
    // Replaces the "EUR" set in the layout by the currency of the selected year.
    h.Get(QStringLiteral("lbCurr")).text = options_.YearCurrency();
}
