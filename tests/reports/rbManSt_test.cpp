/*
 * Adds two clients to the one the base fixture supplies and checks the printed client list in its
 * large and small forms. Each test sets the list form and the sort order in TAswOptions, builds a
 * TPManSt from them and searches the text of the exported PDF. Numbers() reduces that text to the
 * client numbers in print order, so one comparison covers order and completeness. Further checks
 * count how often a line appears over the three clients, which ties them to the rows written in
 * SetUp().
 */
#include "reports/ListsFixture.h"
#include "reports/rbManSt.h"
#include "support/PdfWords.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Three clients: "001" Gasthof Alpha (statement E, net, monthly, beverage tax), "002" Zeta Bau (surplus
// statement U, gross, quarterly), "003" Mitte OG (no statement kind).
class ManStTest : public ListsFixture {
protected:
    void SetUp() override {
        ListsFixture::SetUp();
        const QString master = DataDir() + "EAFSTAXY.DBF";
        // "002" lies in the middle by number but last by name, so the two sort orders give
        // different results.
        AddMasterRow(master, "002",
                     {{"FIRMA", "Zeta Bau"},
                      {"STRASSE", "Ring 5"},
                      {"PLZ", "1010"},
                      {"ORT", "Wien"},
                      {"EIN_UEB", "U"},
                      {"BRU_NET", "B"},
                      {"SOLL_IST", "1"},
                      {"E_BEZEICH", "Hausbank"},
                      {"E_BIC", "BKAUATWW"},
                      {"E_IBAN", "AT611904300234573201"},
                      {"KUM_PROZ", 0.29},
                      {"FM2", true}});
        // Sets just a name and LAST_YEAR. LargeListOfEveryClient looks for the printed 2023 and
        // counts what the list makes of the fields left out.
        AddMasterRow(master, "003", {{"FIRMA", "Mitte OG"}, {"LAST_YEAR", "2023"}});
    }

    // The client numbers in print order: the first word of lines that start with one.
    static QStringList Numbers(const QString& text) {
        QStringList out;
        // Matches a number from 000 to 009 at the start of a line, with a blank after it. "[001]"
        // and the postcode "1010" don't match. A client printed twice this way would appear twice
        // in the result and fail the comparison.
        static const QRegularExpression re("^\\s*(00\\d)\\s");
        for (const QString& line : text.split('\n')) {
            const auto m = re.match(line);
            if (m.hasMatch())
                out << m.captured(1);
        }
        return out;
    }
};

} // namespace

TEST_F(ManStTest, LargeListOfEveryClient) {
    TPManSt form(Options());
    EXPECT_EQ(form.GetReport().documentName, "Mandantenstamm");
    const QString text = Pdf(form, "manst.pdf");
    EXPECT_TRUE(text.contains(QString::fromUtf8("Mandantenstammübersicht der AZU")));
    EXPECT_TRUE(text.contains("Pfad der Stammdatei : " + DataDir()));
    EXPECT_TRUE(text.contains("ManNr"));
    EXPECT_TRUE(text.contains("Mandantenbezeichnung"));
    EXPECT_EQ(Numbers(text), QStringList({"001", "002", "003"}));

    struct Line {
        const char* needle;
        const char* contains;
    };
    // Where both texts are equal, the entry just asks that the line is there. The others tie a
    // value to its label or start, such as "91 Salzburg-Stadt" to "Dienststelle".
    const Line lines[] = {
        {"Inh. Anna Berg", "Inh. Anna Berg"},
        {"5020", "5020 Salzburg"},
        {"Einnahmen/Ausgaben-Rechnung", "Einnahmen/Ausgaben-Rechnung"},
        {"Überschuss-Rechnung", "Überschuss-Rechnung"},
        {"Verrechnungsart NETTO", "Verrechnungsart NETTO"},
        {"UST-Abrechnungszeitraum monatlich", "UST-Abrechnungszeitraum monatlich"},
        {"Dienststelle", "91 Salzburg-Stadt"},
        {"Steuernummer", "123/4567"},
        {"UID-Nummer", "UID-Nummer"},
        {"Getränkesteuer-Berechn.", "Ja"},
        {"Bedienungsprozente", "10,00"},
        {"Hausbank", "Eigene"},
    };
    for (const Line& l : lines)
        EXPECT_TRUE(ListLine(text, QString::fromUtf8(l.needle)).contains(QString::fromUtf8(l.contains)))
            << l.needle << ": " << ListLine(text, QString::fromUtf8(l.needle)).toStdString();
    // Per client: one statement kind line (empty for "003"), the VAT system and period lines.
    EXPECT_EQ(text.count("Einnahmen/Ausgaben-Rechnung"), 1);
    EXPECT_EQ(text.count(QString::fromUtf8("Überschuss-Rechnung")), 1);
    EXPECT_EQ(text.count("Verrechnungsart NETTO"), 1);
    // "002" and "003" together. The row of "003" sets no VAT system and no period, yet it prints
    // as BRUTTO and, below, as vierteljährlich, whereas its missing statement kind prints neither
    // kind of statement.
    EXPECT_EQ(text.count("Verrechnungsart BRUTTO"), 2);
    EXPECT_EQ(text.count("UST-Abrechnungszeitraum monatlich"), 1);
    EXPECT_EQ(text.count(QString::fromUtf8("UST-Abrechnungszeitraum vierteljährlich")), 2);
    EXPECT_TRUE(text.contains("BKAUATWW"));
    EXPECT_TRUE(text.contains("AT611904300234573201"));
    EXPECT_TRUE(text.contains("0,29"));
    EXPECT_TRUE(text.contains("2023"));
    // The option lines, with "Ja" for the chosen ones: Alpha FM3, Zeta FM2.
    for (const char* option :
         {"Tabstopp auf 2. Textzeile", "Jedes Konto ein Blatt", "Abschluss mit Kontonummer",
          "Tabstopp für USt-%", "Erfassung Daten Rechnungeingangsbuch"})
        EXPECT_EQ(text.count(QString::fromUtf8(option)), 3) << option;
    // The label is printed for each of the three clients, chosen or not, so the count of 3 above
    // says nothing about the choice. "Ja" must follow it for one client.
    EXPECT_EQ(text.count(QRegularExpression("Tabstopp für USt-%\\s+Ja")), 1);
    EXPECT_EQ(text.count(QRegularExpression("Jedes Konto ein Blatt\\s+Ja")), 1);
    SavePreview(form, "rbManSt");
    // The small form is just saved as a picture here; OrderAndListForms checks its content.
    TAswOptions small = Options();
    small.manList = 2;
    TPManSt klein(small);
    SavePreview(klein, "rbManSt-klein");
}

TEST_F(ManStTest, OrderAndListForms) {
    struct Case {
        int manList;
        bool byName;
        QStringList order;
        int pages;
        bool large;
    };
    // The three clients take two pages in list 0, three in list 1 and one in list 2. These counts
    // depend on the rows of SetUp(), so another client there can change them.
    const Case cases[] = {
        {0, false, {"001", "002", "003"}, 2, true},
        {0, true, {"001", "003", "002"}, 2, true}, // Gasthof, Mitte, Zeta
        {1, false, {"001", "002", "003"}, 3, true},
        {2, false, {"001", "002", "003"}, 1, false},
        {2, true, {"001", "003", "002"}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("list %1 by name %2").arg(c.manList).arg(c.byName).toStdString());
        TAswOptions o = Options();
        o.manList = c.manList;
        o.clientsByName = c.byName;
        TPManSt form(o);
        // List index and sort flag both go into the name, so no case overwrites the PDF of
        // another.
        const QString pdf = tmp_.path() + QStringLiteral("manst%1%2.pdf").arg(c.manList).arg(c.byName);
        rpt::ExportPdf(form.GetReport(), pdf);
        const QString text = testsupport::PdfText(pdf);
        EXPECT_EQ(Numbers(text), c.order);
        EXPECT_EQ(testsupport::ReadPdfInfo(pdf).pages, c.pages);
        // "Dienststelle" is printed by the large forms and not by the small one, so it tells which
        // form came out. Name and town below must be in both.
        EXPECT_EQ(text.contains("Dienststelle"), c.large);
        EXPECT_TRUE(text.contains("Zeta Bau"));
        EXPECT_TRUE(text.contains("1010 Wien"));
    }
}
