/*
 * Prints the client master table as a large list with full details or as a small address list. The
 * constructor opens the table's folder, builds one section for each form, and makes exactly one of
 * them visible according to the dialog's choice. BuildHeader gives each section its own data
 * source on the one shared query, together with the page header. The large list consists of empty
 * labels that GrossBeforePrint fills by name for each client, while the small one binds most of
 * its fields directly.
 */
#include "reports/rbManSt.h"

#include "core/model/YContext.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/report/ReportFormat.h"
#include "platform/system/Format.h"
#include "reports/rbPageParts.h"

namespace {

constexpr int kWidth = 190000;
// Vertical grid of both lists: the rows and the block positions below are multiples of it.
constexpr int kLine = 4200;
constexpr int kNameLeft = 20000;

// "Ja" for a logical column that holds (the engine gives 1), "Nein" otherwise.
QString JaNein(const QVariant& v) {
    // A null value gives "Nein", and so does text that is not a number, because toInt returns 0
    // for it.
    return !v.isNull() && v.toInt() != 0 ? QStringLiteral("Ja") : QStringLiteral("Nein");
}

// Caption and value side by side.
struct Pair {
    const char* caption;
    const char* value; // element name of the value
};
// The tax-office data and figures in the left column, the options in the right one.
const Pair kLeftPairs[] = {
    {"Dienststelle", "dbFI_AMT"},
    {"Steuernummer", "dbSTNR"},
    {"Team", "dbREF"},
    {"UID-Nummer", "dbUID_NR"},
    {"Getränkesteuer-Berechn.", "dbM_GAST"},
    {"Bedienungsprozente", "dbBED_PROZ"},
    {"Kammerumlage", "dbKUM_PROZ"},
    {"Letztes Buchungsjahr", "dbLAST_YEAR"},
};
const Pair kRightPairs[] = {
    {"Tabstopp auf 2. Textzeile", "dbFM0"},
    {"Jedes Konto ein Blatt", "dbFM2"},
    {"Abschluss mit Kontonummer", "dbM_KONTO"},
    {"Tabstopp für USt-%", "dbFM3"},
    {"Erfassung Daten Rechnungeingangsbuch", "dbFM1"},
};
constexpr int kAddressLines = 5; // FIRMA, FIRMA_2, FIRMA_3, STRASSE, PLZ and ORT
constexpr int kKindLines = 3;    // statement, VAT system, VAT period
// (5 + 3) * 4200 + 1500 = 35100, just below the eight lines for address and settings.
constexpr int kPairsTop = (kAddressLines + kKindLines) * kLine + 1500;
// The 8 is the number of left pairs, the longer of the two columns: 35100 + 33600 + 1500 = 70200.
// A ninth left pair would run into the bank block unless this number grows with it.
constexpr int kBankTop = kPairsTop + 8 * kLine + 1500;
// Three lines for the bank heading and its two rows plus 3000 of space: 70200 + 12600 + 3000 =
// 85800 for each client.
constexpr int kGrossHeight = kBankTop + 3 * kLine + 3000;

} // namespace

TPManSt::TPManSt(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PManSt"));
    // The query refers to the connection and BuildHeader needs both, for the data source and for
    // the folder it prints, so they come before the design.
    adsCoY_ = std::make_unique<db::Connection>(options_.pathDat);
    qy_ = std::make_unique<db::Query>(*adsCoY_);
    rpt::Report& r = rbManSt_;
    r.documentName = QStringLiteral("Mandantenstamm");
    r.paper = rpt::kPaperA4;
    r.margins = {10000, 10000, 10000, 10000};
    // The large list has to stay the main section, because GrossBeforePrint reads its record
    // through main().
    rpt::Section& gross = r.main();
    gross.name = QStringLiteral("ppRepGross");
    BuildHeader(gross);
    BuildGross(gross);
    rpt::Section& klein = r.AddSection(QStringLiteral("ppRepKlein"));
    BuildHeader(klein);
    BuildKlein(klein);
    // Has to run before the large list's altColor is cleared; in the reverse order the appearance
    // could bring the shading back.
    ApplyReportAppearance(r, options_.appearance);
    // Only the small list shades every other client.
    gross.detail.altColor = QColor();

    // The list form chosen in the dialog.
    gross.visible = options_.manList != 2;
    // Only 2 selects the small list. Any other value, even an unexpected one, shows the large
    // list, so the report is not left without a section.
    klein.visible = options_.manList == 2;
    // A value of 1 starts a new page after each client; otherwise the clients follow one another.
    gross.detail.newPageAfter = options_.manList == 1;
}

TPManSt::~TPManSt() {
    qy_->Close();
}

// UPPER makes the order by name independent of upper and lower case, and the client number decides
// between clients of the same name.
QString TPManSt::ManStSql() const {
    // The order of the main window's client chooser.
    return txt::Format(
        QStringLiteral("SELECT * FROM \"EAFSTAXY.DBF\" ORDER BY %s"),
        {options_.clientsByName ? QStringLiteral("UPPER(firma), fnr") : QStringLiteral("fnr")});
}

// Called once for each section. The SQL is set when the source opens and is the same for both
// lists, so they share fields and order.
void TPManSt::BuildHeader(rpt::Section& s) {
    auto source = std::make_unique<rpt::QueryDataSource>(*qy_);
    source->beforeOpen = [this](db::Query& q) { q.SetSql(ManStSql()); };
    s.SetDataSource(std::move(source));

    rpt::Band& h = s.pageHeader;
    h.height = 24000;
    AddPageTitle(h, QStringLiteral("Mandantenstammübersicht der AZU"), kWidth);
    h.AddLabel(QStringLiteral("lbPfad"), 0, 9000, kWidth, 4000,
               QStringLiteral("Pfad der Stammdatei : ") + adsCoY_->folder())
        .font = ReportArial(8);
    h.AddLabel(QStringLiteral("lbManNr"), 0, 17000, 18000, 4000, QStringLiteral("ManNr")).font =
        ReportArial(9, true);
    h.AddLabel(QStringLiteral("lbBez"), kNameLeft, 17000, 100000, 4000,
               QStringLiteral("Mandantenbezeichnung"))
        .font = ReportArial(9, true);
    h.AddLine(QStringLiteral("lnHeader"), 0, 22000, kWidth).penWidth = 300;
    AddPrintDateFooter(s, kWidth);
}

void TPManSt::BuildKlein(rpt::Section& s) {
    rpt::Band& d = s.detail;
    // Five address lines and 1500 of space before the next client, 22500 in all.
    d.height = kAddressLines * kLine + 1500;
    d.AddDataText(QStringLiteral("dbFNR"), 0, 0, 18000, kLine - 300, QStringLiteral("FNR")).font =
        ReportArial(9, true);
    const char* fields[] = {"FIRMA", "FIRMA_2", "FIRMA_3", "STRASSE"};
    // The four rows stand at 0, 4200, 8400 and 12600, with only the first in bold. Postcode and
    // town follow at 16800.
    for (int i = 0; i < 4; ++i)
        d.AddDataText(QStringLiteral("db") + QString::fromLatin1(fields[i]), kNameLeft, i * kLine, 120000,
                      kLine - 300, QString::fromLatin1(fields[i]))
            .font = ReportArial(9, i == 0);
    d.AddLabel(QStringLiteral("dbPlzOrt"), kNameLeft, 4 * kLine, 120000, kLine - 300, {}).font =
        ReportArial(9);
    // Only this line needs a handler, because it joins two columns. The section is captured by
    // reference; it belongs to the report, not to this call, and has to keep its address while the
    // report is in use.
    d.beforePrint = [&s](rpt::Band& band) {
        band.Get(QStringLiteral("dbPlzOrt")).text = s.AsString(QStringLiteral("PLZ")).trimmed() + QChar(' ') +
                                                    s.AsString(QStringLiteral("ORT")).trimmed();
    };
}

// Places the labels of one client. Apart from fixed captions they stay empty here, so a new value
// needs a label in this method and an entry in GrossBeforePrint under the same name.
void TPManSt::BuildGross(rpt::Section& s) {
    rpt::Band& d = s.detail;
    d.height = kGrossHeight;
    auto label = [&](const QString& name, int left, int top, int width, const QString& text = {},
                     bool bold = false) {
        rpt::Element& e = d.AddLabel(name, left, top, width, kLine - 300, text);
        e.font = ReportArial(9, bold);
        return &e;
    };
    label(QStringLiteral("dbFNR"), 0, 0, 18000, {}, true);
    // These eight names have to agree with kAddressLines + kKindLines, from which the position of
    // the pairs is calculated.
    const char* lines[] = {"dbFIRMA",  "dbFIRMA_2",  "dbFIRMA_3",  "dbSTRASSE",
                           "dbPlzOrt", "lbEIN_UEB1", "lbBRU_NET1", "lbSOLL_IST1"};
    int top = 0;
    for (const char* name : lines) {
        // top is still 0 only for the first line, so the company name alone is bold.
        label(QString::fromLatin1(name), kNameLeft, top, 120000, {}, top == 0);
        top += kLine;
    }
    d.AddLine(QStringLiteral("lnPairs"), kNameLeft, kPairsTop - 800, kWidth - kNameLeft).penWidth = 100;
    top = kPairsTop;
    for (const Pair& p : kLeftPairs) {
        // The caption's name comes from the value's name: mid(2) drops "db", so "dbSTNR" gets the
        // caption "lbSTNR".
        label(QStringLiteral("lb") + QString::fromLatin1(p.value).mid(2), kNameLeft, top, 40000,
              QString::fromUtf8(p.caption));
        label(QString::fromLatin1(p.value), kNameLeft + 40000, top, 50000);
        top += kLine;
    }
    // Back to the same height as the left column. The five pairs here end above the eight on the
    // left, so they do not affect the bank block.
    top = kPairsTop;
    for (const Pair& p : kRightPairs) {
        label(QStringLiteral("lb") + QString::fromLatin1(p.value).mid(2), 115000, top, 62000,
              QString::fromUtf8(p.caption));
        // Ends at 177000 + 13000 = 190000, the right edge of the page area.
        label(QString::fromLatin1(p.value), 177000, top, 13000);
        top += kLine;
    }
    label(QStringLiteral("lbBank"), kNameLeft, kBankTop, 60000, QStringLiteral("Bankverbindungen"), true);
    // Row 0 is the client's own bank with the prefix E, row 1 the other with F. Adding 1 to the
    // row leaves the first line to the heading, so they stand at 74400 and 78600.
    for (int row = 0; row < 2; ++row) {
        const QString side = row == 0 ? QStringLiteral("E") : QStringLiteral("F");
        const int y = kBankTop + (row + 1) * kLine;
        label(QStringLiteral("lb") + side + QStringLiteral("_BEZ"), kNameLeft, y, 15000,
              row == 0 ? QStringLiteral("Eigene") : QStringLiteral("Fremde"));
        label(QStringLiteral("db") + side + QStringLiteral("_BEZEICH"), kNameLeft + 15000, y, 65000);
        label(QStringLiteral("lb") + side + QStringLiteral("_BIC"), 102000, y, 9000, QStringLiteral("BIC"));
        label(QStringLiteral("db") + side + QStringLiteral("_BIC"), 111000, y, 25000);
        label(QStringLiteral("lb") + side + QStringLiteral("_IBAN"), 137000, y, 10000,
              QStringLiteral("IBAN"));
        label(QStringLiteral("db") + side + QStringLiteral("_IBAN"), 147000, y, 43000);
    }
    d.AddLine(QStringLiteral("lnClient"), 0, kGrossHeight - 1200, kWidth).penWidth = 200;
    d.beforePrint = [this](rpt::Band& band) { GrossBeforePrint(band); };
}

// Runs before each client is printed and overwrites all values of the previous one. Exactly "N" in
// BRU_NET gives NETTO and anything else, even an empty field, BRUTTO; likewise "0" in SOLL_IST
// means monthly and the rest quarterly.
void TPManSt::GrossBeforePrint(rpt::Band& d) {
    const rpt::Section& s = rbManSt_.main();
    auto text = [&](const char* field) { return s.AsString(QString::fromLatin1(field)).trimmed(); };
    auto set = [&](const QString& name, const QString& value) { d.Get(name).text = value; };
    // The element of a column is named "db" and the column.
    auto column = [](const char* field) { return QStringLiteral("db") + QString::fromLatin1(field); };
    // Columns printed as plain trimmed text. Each needs a label named "db" plus the column, such
    // as "dbE_IBAN", which BuildGross puts together from the side letter.
    for (const char* field : {"FNR", "FIRMA", "FIRMA_2", "FIRMA_3", "STRASSE", "STNR", "REF", "UID_NR",
                              "LAST_YEAR", "E_BEZEICH", "E_BIC", "E_IBAN", "F_BEZEICH", "F_BIC", "F_IBAN"})
        set(column(field), text(field));
    set(QStringLiteral("dbPlzOrt"), text("PLZ") + QChar(' ') + text("ORT"));
    set(QStringLiteral("lbEIN_UEB1"), GetEinUebText(text("EIN_UEB")));
    set(QStringLiteral("lbBRU_NET1"), text("BRU_NET") == QLatin1String("N")
                                          ? QStringLiteral("Verrechnungsart NETTO")
                                          : QStringLiteral("Verrechnungsart BRUTTO"));
    set(QStringLiteral("lbSOLL_IST1"), text("SOLL_IST") == QLatin1String("0")
                                           ? QStringLiteral("UST-Abrechnungszeitraum monatlich")
                                           : QStringLiteral("UST-Abrechnungszeitraum vierteljährlich"));
    set(QStringLiteral("dbFI_AMT"), text("FI_NR") + QChar(' ') + text("FI_AMT"));
    set(QStringLiteral("dbBED_PROZ"),
        txt::FormatFloat(QStringLiteral("#0.00"), s.AsFloat(QStringLiteral("BED_PROZ"))));
    set(QStringLiteral("dbKUM_PROZ"),
        txt::FormatFloat(QStringLiteral("#0.00"), s.AsFloat(QStringLiteral("KUM_PROZ"))));
    // Read as raw values, not as text, so that JaNein can tell a null and test the number.
    for (const char* field : {"M_GAST", "FM0", "FM2", "M_KONTO", "FM3", "FM1"})
        set(column(field), JaNein(s.Value(QString::fromLatin1(field))));
}
