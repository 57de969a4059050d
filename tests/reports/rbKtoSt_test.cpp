/*
 * Fills a client's tables with a few groups and accounts and checks two printed lists against
 * them: the accounts in each sort order and the account groups. The order is read from the
 * prepared page items, while column texts are looked up line by line in the exported PDF. Options
 * such as the sort index and the year go into the form's constructor, so tables, client flags and
 * list files must be ready before a form is built. Some tests change that base first, by adding
 * the tables of 2013, switching client flags off or removing a list file.
 */
#include "core/model/PathRec.h"
#include "reports/ListsFixture.h"
#include "reports/rbGlied.h"
#include "reports/rbKtoSt.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The user's groups 10 "Erlöse" (E) and 20 "Wareneinsatz" (A), a group 5 among the system groups, and six
// accounts; 3000 names a group that does not exist. The new year's system accounts 9991, 9997, 9998 (group
// 2, kind 5) and 9999 (group 0, kind 5) stand beside them.
class KtoStTest : public ListsFixture {
protected:
    void SetUp() override {
        ListsFixture::SetUp();
        // Group numbers are padded with blanks to three characters, here and in the account rows
        // that name them.
        AddGroups({{" 10", "Erlöse", "E"}, {" 20", "Wareneinsatz", "A"}, {"  5", "System fünf", "A"}});
        // The fields run: number, name, kind, group, VAT code, tax letter, form code, beverage
        // category, a flag and the kind of input VAT. So 4010 with "1", "U", "9040", "2" prints as
        // "U1 = 10,00%", "9040" and "2 = 5,0%".
        AddAccounts({{"4000", "Erlöse 20%", "1", " 10", "2", "U", "9040"},
                     {"4010", "Erlöse 10%", "1", " 10", "1", "U", "9040", "2"},
                     {"4030", "Lieferungen EU", "1", " 10", "L"},
                     {"5100", "Wareneinkauf", "2", " 20", "2", "V", "9100"},
                     {"7320", "Kfz-Aufwand", "2", " 20", "2", "V", "9170", "", false, "1"},
                     {"9200", "Privat", "5", "  0"},
                     {"3000", "Ohne Gliederung", "2", " 99", "2", "V", "9100"}});
        // Each line gives a form code and its name, parted by "#". Sort order 3 takes its headings
        // from here and fails without the file.
        testsupport::WriteFile(PathRec.ListDir + "List_kkz0.TXT",
                               QString::fromUtf8("9040#Betriebseinnahmen\n9100#Waren, Rohstoffe\n").toUtf8());
    }

    TAswOptions Sorted(int ktoSort, int year = 2024) const {
        TAswOptions o = Options(year);
        o.ktoSort = ktoSort;
        return o;
    }

    // The printed account numbers and the group headings, in print order.
    static QStringList Printed(TPKtoSt& form) {
        // Reads the laid-out items instead of PDF text, because position and width tell an account
        // number from a heading.
        QStringList out;
        for (const rpt::Page& page : form.GetReport().Prepare().pages)
            for (const rpt::PageItem& item : page.items) {
                // Numbers and headings share the left edge 10000, so items starting elsewhere are
                // skipped. A change to these positions or widths in the report has to be followed
                // here.
                if (item.kind != rpt::PageItem::Kind::Text || item.rect.left() != 10000)
                    continue;
                // A text 10000 wide counts as an account number if it has four characters; one
                // 130000 wide is a heading and gets brackets. The heading "[1] Einnahmen - UMSATZ"
                // therefore comes out as "[[1] Einnahmen - UMSATZ]".
                if (item.rect.width() == 10000 && item.text.size() == 4)
                    out << item.text;
                else if (item.rect.width() == 130000)
                    out << "[" + item.text.trimmed() + "]";
            }
        return out;
    }
};

} // namespace

TEST_F(KtoStTest, EachOrder) {
    struct Case {
        int ktoSort;
        const char* section;
        const char* label;
        QStringList printed;
    };
    // In order 3, accounts without a form code come first, then code 0. 9040 and 9100 are in
    // List_kkz0.TXT and head their accounts by name; 9170 and 9233 are not in it and stand as bare
    // numbers.
    const Case cases[] = {
        {0,
         "ppSub0",
         "nach Kontonummer gereiht",
         {"4000", "4010", "4030", "5100", "7320", "9200", "9991", "9997", "9998", "9999"}},
        {1,
         "ppSub1",
         "nach Gliederung- und Kontonummer gereiht",
         {"[0 keine Gliederung möglich]", "9200", "9999", "[2 AUSGABEN]", "9991", "9997", "9998",
          "[10 Erlöse]", "4000", "4010", "4030", "[20 Wareneinsatz]", "5100", "7320"}},
        {2,
         "ppSub2",
         "nach Kontoart und Kontonummer gereiht",
         {"[[1] Einnahmen - UMSATZ]", "4000", "4010", "4030", "[[2] Ausgaben]", "5100", "7320",
          "[[5] Privat- bzw. Verrechnung]", "9200", "9991", "9997", "9998", "9999"}},
        {3,
         "ppSub3",
         "nach Kennzahl und Kontonummer gereiht",
         {"[Keine Kennzahlen möglich]", "4030", "9200", "[0]", "9991", "9999", "[Betriebseinnahmen]", "4000",
          "4010", "[Waren, Rohstoffe]", "5100", "[9170]", "7320", "[9233]", "9997", "9998"}},
        // Another index lists by number.
        {9,
         "ppSub0",
         "nach Kontonummer gereiht",
         {"4000", "4010", "4030", "5100", "7320", "9200", "9991", "9997", "9998", "9999"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ktoSort);
        TPKtoSt form(Sorted(c.ktoSort));
        EXPECT_EQ(form.GetReport().main().name, c.section);
        // The same form is laid out here and exported again below, so preparing a report must not
        // use it up.
        EXPECT_EQ(Printed(form), c.printed);
        const QString text = Pdf(form, QStringLiteral("ktost%1.pdf").arg(c.ktoSort));
        EXPECT_TRUE(text.contains(c.label));
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8("Kontenübersicht +2024"))));
        EXPECT_TRUE(text.contains("[001] Gasthof Alpha"));
        // Account 3000 names the absent group 99. It is missing from each order, the one by number
        // included, not just from the one by group.
        EXPECT_FALSE(text.contains("Ohne Gliederung"));
        SavePreview(form, QStringLiteral("rbKtoSt-%1").arg(c.ktoSort));
    }
}

TEST_F(KtoStTest, ColumnTexts) {
    TPKtoSt form(Sorted(0));
    const QString text = Pdf(form, "columns.pdf");
    struct Line {
        const char* needle;
        const char* parts;
    };
    // VAT code with tax kind and rate, beverage category, form code, group with its name.
    const Line lines[] = {
        {"Erlöse 20%", "U2 = 20,00%"},   {"Erlöse 10%", "U1 = 10,00%"},
        {"Erlöse 10%", "2 = 5,0%"},      {"Erlöse 10%", "9040"},
        {"Erlöse 10%", "10 Erlöse"},     {"Lieferungen EU", "---"},
        {"Wareneinkauf", "V2 = 20,00%"}, {"Privat ", "--- keine Gliederung möglich"},
    };
    // The needle picks the line and the part must stand in that same line, so a right value beside
    // the wrong account fails.
    for (const Line& l : lines)
        EXPECT_TRUE(ListLine(text, QString::fromUtf8(l.needle)).contains(QString::fromUtf8(l.parts)))
            << l.needle << ": " << ListLine(text, QString::fromUtf8(l.needle)).toStdString();
    // Without a code, "---" stands for the VAT code and the form code of the EU account.
    EXPECT_EQ(ListLine(text, "Lieferungen EU").count("---"), 2);
    EXPECT_TRUE(text.contains("Getränke"));
    EXPECT_TRUE(text.contains("Kenn-"));
    // From 2014 no kind of input VAT.
    EXPECT_FALSE(text.contains("VSt."));
    // Code, form code and group of the private account: "---" each.
    EXPECT_EQ(ListLine(text, "Privat ").count("---"), 3);

    struct Text {
        QString got, want;
    };
    // Calls the text helpers directly for values the accounts above don't have. "N" and an empty
    // code both give "---", but "0" is a code of its own with the rate 0,00%. Km1Text and KvsText
    // return an empty text instead of dashes, and KvsText depends on the year: "1" gives
    // "VSt\nKfz" for 2013 and nothing for 2014.
    const Text texts[] = {
        {TPKtoSt::KmsText("N", "U"), "---"},
        {TPKtoSt::KmsText("", ""), "---"},
        {TPKtoSt::KmsText("0", "U"), "U0 = 0,00%"},
        {TPKtoSt::Km1Text("5", "1"), "5 = 10,0%"},
        {TPKtoSt::Km1Text("5", "2"), ""}, // beverage tax only on income with turnover
        {TPKtoSt::Km1Text("", "1"), ""},
        {TPKtoSt::KvsText("1", 2013), "VSt\nKfz"},
        {TPKtoSt::KvsText("2", 2013), "VSt\nGeb."},
        {TPKtoSt::KvsText("0", 2013), ""},
        {TPKtoSt::KvsText("1", 2014), ""},
        {TPKtoSt::KeaText("7"), QString::fromUtf8(" [7] Eigenverbrauch [KZ-001]")},
        {TPKtoSt::KkzText("  "), "---"},
        {TPKtoSt::GnrText("  0"), "---"},
        {TPKtoSt::GnrText(" 10"), "10"},
    };
    for (const Text& t : texts)
        EXPECT_EQ(t.got, t.want);
}

TEST_F(KtoStTest, Year2013ShowsTheInputVatKind) {
    // The tables of 2013 must exist before rows can be added, so a failure here ends the test.
    ASSERT_TRUE(CreateYearTables(ClientDir(), "001", 2013));
    // The group is needed too, as an account whose group is absent is not listed.
    AddGroups({{" 20", "Wareneinsatz", "A"}}, 2013);
    AddAccounts({{"7320", "Kfz-Aufwand", "2", " 20", "2", "V", "9170", "", false, "1"}}, 2013);
    TPKtoSt form(Sorted(0, 2013));
    const QString text = Pdf(form, "y2013.pdf");
    EXPECT_TRUE(text.contains("VSt."));
    EXPECT_TRUE(text.contains("Kfz"));
}

TEST_F(KtoStTest, ClientWithoutBeverageTaxOrFormCodes) {
    // Set before the form is built. With both flags off, the column titles and the values of
    // account 4010 ("5,0%" and "9040") must vanish together.
    DmAZU().Mand.M_GAST = false;
    DmAZU().Mand.FM3 = false;
    TPKtoSt form(Sorted(0));
    const QString text = Pdf(form, "plain.pdf");
    EXPECT_FALSE(text.contains(QString::fromUtf8("Getränke")));
    EXPECT_FALSE(text.contains("Kenn-"));
    EXPECT_FALSE(ListLine(text, "Erlöse 10%").contains("9040"));
    EXPECT_FALSE(ListLine(text, QString::fromUtf8("Erlöse 10%")).contains("5,0%"));
}

TEST_F(KtoStTest, KindFivePrintsNoVatCode) {
    TPKtoSt form(Sorted(2));
    const QString text = Pdf(form, "kinds.pdf");
    // "USt-Code" heads the kinds 1 and 2 only; the private accounts print no code.
    EXPECT_EQ(text.count("USt-Code"), 2);
    // One "---" fewer than in the list by number, where the VAT code prints dashes as well. The
    // blank after "Privat" keeps the needle off the heading "Privat- bzw. Verrechnung".
    EXPECT_EQ(ListLine(text, "Privat ").count("---"), 2);
    EXPECT_TRUE(ListLine(text, "Wareneinkauf").contains("V2 = 20,00%"));
}

TEST_F(KtoStTest, FormCodeOrderNeedsItsList) {
    QFile::remove(PathRec.ListDir + "List_kkz0.TXT");
    // Nothing but the constructor is called here, so the missing file must be reported while the
    // form is being built.
    const QString error = testsupport::ErrorOf([&] { TPKtoSt form(Sorted(3)); });
    EXPECT_TRUE(error.contains("nicht vorhanden")) << error.toStdString();
}

TEST_F(KtoStTest, GroupList) {
    TPGlied form(Options());
    EXPECT_EQ(form.GetReport().documentName, "Gliederung");
    const QString text = Pdf(form, "glied.pdf");
    EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8("Gliederungsübersicht +2024"))));
    EXPECT_TRUE(text.contains("[001] Gasthof Alpha"));
    for (const char* head : {"Glied.", "Nr.", "Gliederungsbezeichnung", "Gliederungsart"})
        EXPECT_TRUE(text.contains(head)) << head;
    // Comparing the whole line word by word also catches a surplus column, which a search for
    // single words would miss.
    EXPECT_EQ(Words(ListLine(text, QString::fromUtf8("Erlöse"))),
              QStringList({"10", QString::fromUtf8("Erlöse"), "EINNAHMEN"}));
    EXPECT_EQ(Words(ListLine(text, "Wareneinsatz")), QStringList({"20", "Wareneinsatz", "AUSGABEN"}));
    // The system groups 0 to 9 are not listed, group 5 included.
    EXPECT_FALSE(text.contains(QString::fromUtf8("System fünf")));
    // Part of the name of group 0, which heads accounts in the account list but has no place here.
    EXPECT_FALSE(text.contains("keine Gliederung"));
    EXPECT_FALSE(text.contains("EINNAHMEN               "));
    // Group 10 is the one income group listed; a system group of that kind slipping in would raise
    // the count.
    EXPECT_EQ(text.count("EINNAHMEN"), 1);
    SavePreview(form, "rbGlied");
}
