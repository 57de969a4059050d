/*
 * Prints a fixed chart of accounts on A4 as one rich-text block. KtoPlanLines holds the lines,
 * BuildDocument turns them into a QTextDocument with one paragraph per line, and the TPKtoPlan
 * constructor puts that document into the detail band between title and footer. PrintKtoPlan hands
 * a factory for the form to the preview. The table is built once and shared by later callers,
 * while the document is built anew for each form. No database is opened; the one setting that is
 * read decides how the page number is shown.
 */
#include "reports/rbKtoPlan.h"

#include "core/model/RegIni.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportLayout.h"
#include "reports/rbPageParts.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Fills only klasse and name. The non-empty klasse is what BuildDocument tests to tell a heading
// from an account. The literals hold umlauts in UTF-8, so decoding them as Latin-1 would print two
// wrong characters for each.
TKtoPlanLine Head(const char* digit, const char* name) {
    return {QString::fromUtf8(digit), {}, QString::fromUtf8(name), {}, {}};
}

// Leaves klasse empty, which makes the line an account. All four arguments have the same type, so
// swapping two of them compiles and shows up only on paper.
TKtoPlanLine Konto(const char* knr, const char* name, const char* kart, const char* kkz) {
    return {
        {}, QString::fromUtf8(knr), QString::fromUtf8(name), QString::fromUtf8(kart), QString::fromUtf8(kkz)};
}

// Text area of the page and the two centred columns, in units.
constexpr int kTextWidth = 185000;
// The tab stops give the middle of a column, not its left edge, because they are used as
// CenterTab.
constexpr int kKindColumn = 150000;
// Only 12000 units remain from here to the right edge of the text, so half of the widest entry,
// the caption "Kennzahl", has to fit into them.
constexpr int kCodeColumn = 173000;

// Writes everything through one cursor that stays at the end of the document, so the order of the
// calls is the order on paper.
std::shared_ptr<QTextDocument> BuildDocument() {
    const QFont font = rpt::ReportFont(QStringLiteral("Arial"), 12, true);
    auto doc = rpt::MakeRichText(font);
    QTextCursor cursor(doc.get());
    QTextBlockFormat block;
    block.setTabPositions({QTextOption::Tab(kKindColumn, QTextOption::CenterTab),
                           QTextOption::Tab(kCodeColumn, QTextOption::CenterTab)});
    QTextCharFormat text;
    text.setFont(font);
    // Copied from the plain format, so headings and accounts share one font and differ only by the
    // underline.
    QTextCharFormat head = text;
    head.setFontUnderline(true);

    // A new document already contains one empty block. The caption line formats that block;
    // inserting another would leave a blank line on top.
    cursor.setBlockFormat(block);
    // The tabs take the plain format so that the underline covers just the caption words and not
    // the gaps between them.
    cursor.insertText(QStringLiteral("\t"), text);
    cursor.insertText(QStringLiteral("KtoArt"), head);
    cursor.insertText(QStringLiteral("\t"), text);
    cursor.insertText(QStringLiteral("Kennzahl"), head);
    for (const TKtoPlanLine& line : KtoPlanLines()) {
        if (!line.klasse.isEmpty()) {
            // The first block stays empty as space above the heading, the second one takes the
            // heading text. This also sets the first heading apart from the caption line.
            cursor.insertBlock(block);
            cursor.insertBlock(block);
            cursor.insertText(line.klasse + QStringLiteral("  ") + line.name, head);
            continue;
        }
        // The block is started before its text, so the document does not end with an empty
        // paragraph.
        cursor.insertBlock(block);
        // Account 1100 gives "1100   Anlagegüter", a tab, "3", a tab and "---". The two tabs match
        // the two stops, and the first one reaches the kind column only while number and name end
        // to the left of it.
        cursor.insertText(line.knr + QStringLiteral("   ") + line.name + QChar('\t') + line.kart +
                              QChar('\t') + line.kkz,
                          text);
    }
    return doc;
}

} // namespace

// The local static is filled on the first call, and the returned reference stays valid until the
// program ends.
const std::vector<TKtoPlanLine>& KtoPlanLines() {
    // Nothing sorts or checks these lines. An account belongs to the heading above it merely by
    // position, so a new one has to be inserted below the right Head and in number order.
    static const std::vector<TKtoPlanLine> lines = {
        Head("1", "Anlagegüter (über 400,- netto)"),
        Konto("1100", "Anlagegüter", "3", "---"),
        Head("4", "Betriebliche Erträge"),
        Konto("4000", "Umsatzerlöse Inland (20% USt)", "1", "9040"),
        Konto("4010", "Umsatzerlöse Inland (10% USt)", "1", "9040"),
        Konto("4030", "Exporterlöse", "1", "9040"),
        Konto("4600", "Erlöse aus dem Abgang von Anlagen", "1", "9060"),
        Konto("4800", "Sonstige betriebliche Erträge", "1", "9040"),
        Konto("4890", "Sonstige Versicherungsentschädigungen", "0", "9090"),
        Head("5", "Materialaufwand und Aufwand für sonst. bezogene Leistungen"),
        Konto("5100", "Verbrauch von Rohstoffen", "2", "9100"),
        Konto("5300", "Handelswarenverbrauch", "2", "9100"),
        Konto("5400", "Verbrauch von Hilfsstoffen", "2", "9100"),
        Head("6", "Personalaufwand"),
        Konto("6000", "Löhne (netto)", "2", "9120"),
        Konto("6200", "Gehälter (netto)", "2", "9120"),
        Konto("6455", "Dotierung Pensionsrückstellung", "2", "9120"),
        Konto("6500", "Gesetzlicher Sozialaufwand Arbeiter", "2", "9120"),
        Konto("6560", "Gesetzlicher Sozialaufwand Angestellte", "2", "9120"),
        Konto("6600", "Kommunalsteuer", "2", "9120"),
        Konto("6610", "Dienstgeberbeitrag zur Familienbeihilfe (DB)", "2", "9120"),
        Konto("6615", "Zuschlag zum DB", "2", "9120"),
        Head("7", "Abschreibungen u. sonst. betriebliche Aufwendungen"),
        Konto("7000", "Abschreibung immaterieller Anlagegegenstände", "2", "9130"),
        Konto("7020", "Planmäßige Abschreibung von Sachanlagen", "2", "9130"),
        Konto("7030", "Außerplanmäßige Abschreibung von Sachanlagen", "2", "9130"),
        Konto("7040", "Geringwertige Wirtschaftsgüter", "2", "9130"),
        Konto("7160", "Messen und Ausstellungen", "2", "9230"),
        Konto("7200", "Instandhaltung durch Dritte", "2", "9230"),
        Konto("7210", "Reinigung durch Dritte", "2", "9230"),
        Konto("7220", "Entsorgung", "2", "9230"),
        Konto("7230", "Beleuchtung", "2", "9230"),
        Konto("7300", "Transporte durch Dritte", "2", "9230"),
        Konto("7320", "Kfz-Aufwand", "2", "9170"),
        Konto("7340", "Reise- und Fahrtaufwand", "2", "9160"),
        Konto("7360", "Tag- und Nächtigungsgelder", "2", "9160"),
        Konto("7380", "Nachrichtenaufwand", "2", "9230"),
        Konto("7400", "Miet- und Pachtaufwand", "2", "9180"),
        Konto("7440", "Leasingaufwand", "2", "9180"),
        Konto("7480", "Lizenzaufwand", "2", "9190"),
        Konto("7500", "Aufwand für beigestelltes Personal", "2", "9110"),
        Konto("7540", "Provisionen an Dritte", "2", "9190"),
        Konto("7600", "Büromaterial und Drucksorten", "2", "9230"),
        Konto("7610", "Druckerzeugnisse und Vervielfältigungen", "2", "9230"),
        Konto("7630", "Fachliteratur und Zeitungen", "2", "9230"),
        Konto("7655", "Werbung und Repräsentation", "2", "9200"),
        Konto("7700", "Versicherungsaufwand", "2", "9230"),
        Konto("7750", "Rechts- und Steuerberatung", "2", "9230"),
        Konto("7780", "Mitgliedsbeiträge", "2", "9225"),
        Konto("7790", "Spesen des Geldverkehrs", "2", "9220"),
        Konto("7800", "Schadensfälle", "2", "9230"),
        Konto("7820", "Buchwert abgegangener Anlagen", "2", "9210"),
        Head("8", "Finanzerträge u. -aufwendungen, a.o. Erträge u. Aufwendungen"),
        Konto("8070", "Zinserträge aus gewährten Darlehen", "0", "9090"),
        Konto("8100", "Zinserträge aus festverzinslichen Wertpapieren", "0", "9090"),
        Konto("8290", "Zinsaufwand für Darlehen", "2", "9090"),
        Konto("8310", "Diskontzinsen-Aufwand", "2", "9220"),
        Konto("8450", "a.o. Aufwendungen", "2", "9220"),
        Head("9", "Kapital-, Rücklagen-, Abschlusskonten"),
        Konto("9200", "Privatentnahme", "5", "---"),
        Konto("9250", "Private Versicherungen", "5", "---"),
        Konto("9350", "Einkommensteuer", "5", "---"),
    };
    return lines;
}

TPKtoPlan::TPKtoPlan(QObject* owner) : TrbReportForm(owner) {
    setObjectName(QStringLiteral("PKtoPlan"));
    rpt::Report& r = rbKtoPlan_;
    r.documentName = QStringLiteral("Umsatzsteuervoranmeldung");
    r.title = QStringLiteral("Kontenrahmen");
    r.paper = rpt::kPaperA4;
    // A4 is 210 mm wide; less 15000 and 10000 units at the sides this leaves 185000, which is
    // kTextWidth. A changed side margin needs a changed kTextWidth.
    r.margins = {15000, 10000, 10000, 10000};

    rpt::Section& s = r.main();
    s.name = QStringLiteral("ppSubKtoPlan");
    s.pageHeader.height = 16000;
    s.pageHeader.AddLabel(QStringLiteral("lbTitle"), 0, 2000, 120000, 8000, QStringLiteral("Kontenrahmen"))
        .font = rpt::ReportFont(QStringLiteral("Arial"), 16, true);
    // Ends at 135000 + 50000 = 185000, so the right-aligned number is flush with the header line.
    // The reference is used again at the end of the constructor, after more elements were added.
    rpt::Element& svPage = s.pageHeader.AddSystemVar(QStringLiteral("svPage"), 135000, 3500, 50000, 5000,
                                                     rpt::SystemVarKind::PageNoDesc);
    svPage.align = rpt::TextAlign::Right;
    svPage.font = rpt::ReportFont(QStringLiteral("Arial"), 10);
    s.pageHeader.AddLine(QStringLiteral("lnHeader"), 0, 12000, kTextWidth).penWidth = 300;

    s.detail.height = 10000;
    s.detail.AddRichText(QStringLiteral("rtKtoPlan"), 0, 2000, kTextWidth, 8000, BuildDocument());

    AddPrintDateFooter(s, kTextWidth);

    // Used while no evaluation dialog exists: the setting comes from the settings file.
    SetPageVarKind(svPage,
                   ReadParamIni(QStringLiteral("FmExtra_RgPageSet"), 0, QStringLiteral("ZARN.INI")).toInt());
}

// Passes a factory instead of a finished form, so the form is created inside ShowReportForm and
// each call can get a new one.
void PrintKtoPlan(QWidget* parent) {
    ShowReportForm([] { return std::make_unique<TPKtoPlan>(); }, parent);
}
