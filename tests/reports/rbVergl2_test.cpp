/*
 * Checks the comparison of a year with the one before it, from the percentage text alone up to the
 * printed list. PercentText() is tested by itself with a table of cases; the other tests use
 * ComparisonTest, which writes books for 2023 and 2024 whose February amounts produce the same
 * kinds of cases in print. Each of these builds a form from Options(), exports it through
 * books::PdfOf() and looks for amounts in the printed lines. Bookings just outside the chosen
 * dates carry amounts of their own, so that one counted by mistake shows up in the text.
 */
#include "reports/BooksFixture.h"
#include "reports/rbVergl2.h"

#include <gtest/gtest.h>

namespace {

// Amounts come from decimal text and not from a double, so the bound 1099.99 is exact and no
// binary rounding can move it to the other side.
Money M(const char* text) {
    return Money::FromDecimalText(QString::fromLatin1(text));
}

TEST(ComparisonPercent, OneTableOfCases) {
    struct Case {
        const char* previous;
        const char* current;
        const char* text;
    };
    // The change is divided by the previous year: (250 - 100) / 100 = +150,0%. With -100 and -250
    // it is -150 / -100, again +150,0%, so the sign tells the direction relative to the year
    // before. A zero in either year gives dashes, even where -100 % could be worked out. At the
    // bound, 999.99 / 100 is exactly 999,99 % and already prints as "> 999,99%".
    const Case cases[] = {
        {"0", "100", "-.--"},            // nothing the year before: no division
        {"100", "0", "-.--"},            // nothing this year
        {"0", "0", "-.--"},              //
        {"100", "250", "+150,0%"},       // growth
        {"200", "50", "-75,0%"},         // decline
        {"100", "100", "0,0%"},          // no change
        {"10", "-5", "-150,0%"},         // a credit this year
        {"1", "20", "> 999,99%"},        // over 999,99 %
        {"100", "1099.99", "> 999,99%"}, // the bound itself
        {"1", "-20", "< -999,99%"},      // below -999,99 %
        {"-100", "-250", "+150,0%"},     // both years negative
        {"3", "4", "+33,3%"},            // rounded to one decimal
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPVergl2::PercentText(M(c.previous), M(c.current)), QString::fromUtf8(c.text))
            << c.previous << " -> " << c.current;
}

// Client 001 with the years 2023 and 2024 (today 15 June 2024). The amounts of February give each case of
// the comparison; July adds a booking to account 4000 in both years.
class ComparisonTest : public books::ClientFixture {
protected:
    // Tables for both years come first, as accounts and bookings are written into them. Accounts
    // are added to 2024 only: the list takes its names from the current year.
    void SetUp() override {
        ClientFixture::SetUp();
        for (int year : {2023, 2024})
            ASSERT_TRUE(CreateYearTables(dir_, "001", year));
        books::AddAccount(dir_, "001", 2024, "0300", "Maschinen", "3", "1", "I");
        books::AddAccount(dir_, "001", 2024, "4000", "Erlöse", "1", "1", "E");
        books::AddAccount(dir_, "001", 2024, "4100", "Provisionen", "1", "1", "E");
        books::AddAccount(dir_, "001", 2024, "7600", "Büro", "2", "1", "A");
        books::AddAccount(dir_, "001", 2024, "7700", "Miete", "2", "1", "A");
        books::AddAccount(dir_, "001", 2024, "7800", "Werbung", "2", "1", "A");
        // The bookings test the edges of the period: 29 February is its last day and counts, 1
        // March does not. The negative amount on 7800 makes an expense turn into a credit.
        AppendBookings(dir_, "001", 2024,
                       {
                           Row("4000", {2024, 2, 29}, 250, "E"), Row("4100", {2024, 2, 1}, 20, "E"),
                           Row("7600", {2024, 2, 10}, 50, "A"), Row("7700", {2024, 2, 10}, 100, "A"),
                           Row("7800", {2024, 2, 10}, -20, "A"), Row("4000", {2024, 7, 10}, 500, "E"),
                           Row("4000", {2024, 3, 1}, 44.44, "E"), // after the chosen dates
                       });
        // 7900 is booked here but has no account in 2024, so its line gets the text for a deleted
        // account. 7700 has no booking in this year, which gives the case with nothing to compare
        // against.
        AppendBookings(dir_, "001", 2023,
                       {
                           Row("4000", {2023, 2, 28}, 100, "E"), Row("4100", {2023, 2, 1}, 1, "E"),
                           Row("7600", {2023, 2, 10}, 200, "A"), Row("7800", {2023, 2, 10}, 1, "A"),
                           Row("7900", {2023, 2, 10}, 80, "A"), // no longer in the chart
                           Row("4000", {2023, 7, 10}, 500, "E"),
                           Row("4000", {2023, 1, 31}, 33.33, "E"), // before the chosen dates
                       });
    }
    // A booking whose net amount is its gross amount.
    static JournalRow Row(const char* knr, QDate bda, double amount, const char* kart) {
        // The month field stays "01" whatever the date is; the expected lines follow the booking
        // date.
        JournalRow r{
            .knr = knr, .bba = "01", .bbn = "0001", .bda = bda, .bmo = "01", .bte = "Buchung", .bbr = amount};
        r.bart = kart;
        r.bne = amount;
        // The kind digit is derived from the letter: "1" for E and "2" for everything else, so
        // this helper suits income and expense accounts only.
        r.bea = *kart == 'E' ? "1" : "2";
        return r;
    }

    // The default period is February. 29 February is a valid date in leap years only, so for a
    // year such as 2001 the caller has to choose another kind of period, as the Schilling test
    // does.
    TAswOptions Options(int year = 2024) const {
        TAswOptions o;
        o.pathMand = dir_;
        o.fnr = "001";
        o.clientCaption = "[001] Alpha GmbH";
        o.firma = "Alpha GmbH";
        o.firmLines = {QString::fromUtf8("Hauptstraße 1"), "1010 Wien"};
        o.selYear = year;
        o.prevYear = year - 1;
        o.period = TPeriodKind::Datum;
        o.dateFrom = QDate(year, 2, 1);
        o.dateTo = QDate(year, 2, 29);
        return o;
    }
};

} // namespace

// Follows one list completely: period, heads, lines, sums and result. The files of both years are
// hashed before the form is built and again after the export, to show that printing only reads the
// books.
TEST_F(ComparisonTest, ExactDatesReadBack) {
    const QString cur = BuchFile(2024), prev = BuchFile(2023);
    const QByteArray curHash = books::FileHash(cur), prevHash = books::FileHash(prev);
    TPVergl2 form(Options());
    // The previous year's period is the same dates a year earlier.
    EXPECT_EQ(form.PrevFrom(), QDate(2023, 2, 1));
    // 29 February does not exist in 2023, so the end falls back to the 28th, and the booking of
    // that day counts.
    EXPECT_EQ(form.PrevTo(), QDate(2023, 2, 28));
    const QString text = books::PdfOf(form.GetReport(), tmp_.path() + "vergl.pdf");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(books::FileHash(cur), curHash);
    EXPECT_EQ(books::FileHash(prev), prevHash);

    EXPECT_TRUE(LineWith(text, "Vorjahresvergleich").contains("2023/2024"));
    EXPECT_TRUE(text.contains("Alpha GmbH"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Hauptstraße 1")));
    EXPECT_TRUE(text.contains("1. Februar bis 29. Februar"));
    for (const char* head : {"Vorjahr 2023", "Lfd. Jahr 2024", "Veränderung", "Veränder-", "ung in %"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(head))) << head;
    // Net is named over the two year columns only, the currency over the change column as well.
    EXPECT_EQ(text.count("netto"), 2);
    EXPECT_EQ(text.count("EUR"), 3);

    // Income is 100 + 1 = 101,00 against 250 + 20 = 270,00. Expenses are 200 + 1 + 80 = 281,00
    // against 50 + 100 - 20 = 130,00, so the deleted account still counts in the sum of the
    // previous year.
    books::ExpectLines(text, {
                                 {"Erlöse", {"4000", "100,00", "250,00", "+150,00", "+150,0%"}},
                                 {"Provisionen", {"4100", "1,00", "20,00", "+19,00", "> 999,99%"}},
                                 {"Büro", {"7600", "200,00", "50,00", "-150,00", "-75,0%"}},
                                 {"Miete", {"7700", "0,00", "100,00", "+100,00", "-.--"}},
                                 {"Werbung", {"7800", "1,00", "-20,00", "-21,00", "< -999,99%"}},
                                 {"Konto im lfd. Jahr gelöscht", {"7900", "80,00", "0,00", "-80,00", "-.--"}},
                                 {"Summe : Einnahmen", {"101,00", "270,00", "+169,00"}},
                                 {"Summe : Ausgaben", {"281,00", "130,00", "-151,00"}},
                             });
    // Expenses before income (by the kind letter); profit and loss of both years without sign.
    EXPECT_LT(text.indexOf("Summe : Ausgaben"), text.indexOf("Summe : Einnahmen"));
    // 2023 ends with 101 - 281 = -180, a loss, and 2024 with 270 - 130 = 140, a profit. Both
    // captions stand in one line and tell the sign, so the amounts print without it.
    EXPECT_TRUE(LineWith(text, "Verlust").contains("Gewinn"));
    EXPECT_TRUE(text.contains("180,00"));
    EXPECT_TRUE(text.contains("140,00"));
    EXPECT_FALSE(text.contains("-180,00"));
    EXPECT_FALSE(text.contains("33,33")) << "before the chosen dates";
    EXPECT_FALSE(text.contains("44,44")) << "after the chosen dates";

    const QStringList pictureFaults = books::PreviewPicture(form.GetReport(), "rbVergl2");
    EXPECT_TRUE(pictureFaults.isEmpty()) << pictureFaults.join('\n').toStdString();
}

// Gross amounts for the whole year, with two more bookings that the list treats specially: a VAT
// payment on 9998 and a machine bought for 240.00 including 40.00 tax.
TEST_F(ComparisonTest, WholeYearAndGrossWithPaidVatAndInvestmentTax) {
    AppendBookings(dir_, "001", 2024,
                   {
                       {.knr = "9998",
                        .bba = "01",
                        .bbn = "0009",
                        .bda = {2024, 3, 15},
                        .bmo = "03",
                        .bte = "USt-Zahlung",
                        .bbr = 120,
                        .bart = "P",
                        .bne = 120,
                        .bea = "5"},
                       {.knr = "0300",
                        .bba = "01",
                        .bbn = "0010",
                        .bda = {2024, 4, 2},
                        .bmo = "04",
                        .bte = "Maschine",
                        .bbr = 240,
                        .bsz = "V",
                        .bst = 40,
                        .proz = 20,
                        .bart = "I",
                        .bne = 200,
                        .bea = "3"},
                   });
    TAswOptions o = Options();
    // AllYear takes precedence over the February dates that Options() has set, as From() and To()
    // show.
    o.period = TPeriodKind::AllYear;
    o.bttoVor = true;
    TPVergl2 form(o);
    EXPECT_EQ(form.From(), QDate(2024, 1, 1));
    EXPECT_EQ(form.To(), QDate(2024, 12, 31));
    const QString text = books::PdfOf(form.GetReport(), tmp_.path() + "gross.pdf");
    EXPECT_TRUE(text.contains(QString::fromUtf8("Jänner bis Dezember")));
    EXPECT_EQ(text.count("brutto"), 2);
    // July, March and January count in the whole year.
    EXPECT_TRUE(LineWith(text, QString::fromUtf8("Erlöse")).contains("633,33"));
    EXPECT_TRUE(LineWith(text, QString::fromUtf8("Erlöse")).contains("794,44"));
    EXPECT_TRUE(LineWith(text, QString::fromUtf8("Erlöse")).contains("+25,4%"));
    // The paid VAT with its sign turned; the input tax on investments in its own line.
    EXPECT_TRUE(LineWith(text, "9998").contains("-120,00"));
    // No booking carries the number 9997; its 40,00 is the tax of the machine, while the machine's
    // own line shows the gross 240,00.
    EXPECT_TRUE(LineWith(text, "9997").contains("40,00"));
    EXPECT_TRUE(LineWith(text, "Maschinen").contains("240,00"));
}

// Both years are kept in Schilling and have to be converted for the comparison. The percentage is
// the same in either currency.
TEST_F(ComparisonTest, SchillingYearInEuro) {
    for (int year : {2000, 2001})
        ASSERT_TRUE(CreateYearTables(dir_, "001", year));
    books::AddAccount(dir_, "001", 2001, "4000", "Erlöse", "1", "1", "E");
    AppendBookings(dir_, "001", 2001, {Row("4000", {2001, 5, 2}, 13760.30, "E")});
    AppendBookings(dir_, "001", 2000, {Row("4000", {2000, 5, 2}, 27520.60, "E")});
    TAswOptions o = Options(2001);
    o.period = TPeriodKind::AllYear;
    // The temporary form lives until the end of this statement, long enough for the export to use
    // its report.
    QString text = books::PdfOf(TPVergl2(o).GetReport(), tmp_.path() + "ats.pdf");
    EXPECT_EQ(text.count("ATS"), 3);
    EXPECT_TRUE(LineWith(text, "4000").contains("13.760,30"));

    o.euroVor = true;
    // At 13.7603 Schilling to the euro, 13 760.30 gives 1 000,00 and 27 520.60 gives 2 000,00, so
    // the change is -1 000,00 or -50,0%.
    TPVergl2 euro(o);
    text = books::PdfOf(euro.GetReport(), tmp_.path() + "euro.pdf");
    EXPECT_EQ(text.count("EUR"), 3);
    EXPECT_FALSE(text.contains("ATS"));
    const QString line = LineWith(text, "4000");
    EXPECT_TRUE(line.contains("1.000,00")) << line.toStdString();
    EXPECT_TRUE(line.contains("2.000,00")) << line.toStdString();
    EXPECT_TRUE(line.contains("-1.000,00")) << line.toStdString();
    EXPECT_TRUE(line.contains("-50,0%")) << line.toStdString();
}
