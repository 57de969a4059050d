/*
 * Prints the income and expenditure statement to PDF, reads the text back and compares words of
 * single lines with amounts worked out by hand. The fixture gives each test a booked year 2023; a
 * test sets its options, builds a form from them and then exports it, and two tests book years of
 * their own. The same bookings run through net and gross mode, periods and filters, so one changed
 * booking in the shared year shifts expected amounts in several tests. The last tests cover the
 * cover sheet with its fallback and check that printing leaves the client folder unchanged.
 */
#include "reports/StatementFixture.h"
#include "reports/rbEinAu.h"
#include "reports/rbKammU.h"
#include "reports/rbKennz.h"
#include "reports/rbUmsat.h"
#include "support/PdfWords.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

class EinAuTest : public StatementFixture {
protected:
    // The tables of 2023 must exist before a form is built, because the constructor already reads
    // them. Tests with other figures add further years beside this one.
    void SetUp() override {
        StatementFixture::SetUp();
        MakeYear(2023, Year2023WithCredit());
    }

    // Expects the words of a line that holds `needle`, in order.
    static void ExpectLine(const QString& text, const QString& needle, const QStringList& words) {
        // The ASSERT leaves only this helper, not the calling test, so the remaining lines of a
        // statement are still checked after one is missing.
        const QString line = TextLine(text, needle);
        ASSERT_FALSE(line.isEmpty()) << needle.toStdString() << " missing in\n" << text.toStdString();
        // Compares only the end of the line, as many words as are expected. For "Summe :
        // Betriebsausgaben" with two amounts, the group number and the caption in front are
        // skipped; a line with fewer words than expected cannot match.
        EXPECT_EQ(Words(line).mid(Words(line).size() - words.size()), words) << line.toStdString();
    }
};

TEST_F(EinAuTest, NetYearByGroupWithProfit) {
    TAswOptions o = Options();
    // These two switches put the account and group numbers in front of the names; the 7200 and the
    // leading 20 checked below depend on them.
    o.withKNR = true;
    o.withGNR = true;
    TPEinAu form(o);
    const QString text = Pdf(form, "einau-net");
    ASSERT_FALSE(text.isEmpty());
    // A year that is over, chosen whole: the title carries the year, no period caption.
    EXPECT_EQ(Words(TextLine(text, "Einnahmen/Ausgaben-Rechnung")),
              (QStringList{"Einnahmen/Ausgaben-Rechnung", "2023"}));
    EXPECT_FALSE(text.contains(QString::fromUtf8("Jänner")));
    EXPECT_TRUE(text.contains("Alpha GmbH"));
    EXPECT_TRUE(text.contains("Dienstst. Wien 1/23"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Finanzamt Österreich")));
    EXPECT_EQ(Words(TextLine(text, "St.Nr.")).mid(Words(TextLine(text, "St.Nr.")).size() - 3),
              (QStringList{"St.Nr.", "07", "1234567"}));
    EXPECT_TRUE(TextLine(text, "AUSGABEN").contains("EINNAHMEN"));
    // Expenditure and income stand side by side, so the heading appears twice in one line of text.
    EXPECT_EQ(Words(TextLine(text, "netto")), (QStringList{"netto", "EUR", "netto", "EUR"}));

    // Net mode: no system account, the investment left out; each account in its group, the income
    // account of an expenditure group on the income side.
    EXPECT_FALSE(text.contains("9998"));
    EXPECT_FALSE(text.contains("9997"));
    EXPECT_FALSE(text.contains("Maschine"));
    ExpectLine(text, QString::fromUtf8("Erlöse 20 %"), {"2.000,00"});
    ExpectLine(text, QString::fromUtf8("Erlöse 10 %"), {"10,03"});
    // 2.000,00 + 10,03, the two revenue accounts above.
    ExpectLine(text, "Summe : Erl", {"2.010,03"});
    ExpectLine(text, "Miete", {"305,00"});
    ExpectLine(text, QString::fromUtf8("Büromaterial"), {"200,00"});
    ExpectLine(text, "Gutschrift Lieferant", {"50,00"});
    // The group has an amount on both sides: 305,00 + 200,00 = 505,00 expenditure, and the
    // supplier's credit of 50,00 as income. The credit is not netted against the expenditure.
    ExpectLine(text, "Summe : Betriebsausgaben", {"505,00", "50,00"});
    EXPECT_TRUE(TextLine(text, "Miete").contains("7200"));
    EXPECT_EQ(Words(TextLine(text, "Summe : Betriebsausgaben")).first(), "20");
    // Income 2 060,03 against 505,00: profit 1 555,03 on the expenditure side, both columns balance.
    ExpectLine(text, "Gewinn", {"1.555,03"});
    EXPECT_FALSE(text.contains("Verlust"));
    ExpectLine(text, "SUMMEN", {"2.060,03", "2.060,03"});
    // The totals leave out the balancing profit: TotalAus stays 505,00 although the printed column
    // ends at 505,00 + 1.555,03 = 2.060,03.
    EXPECT_EQ(form.TotalEin(), Money::FromDecimalText("2060.03"));
    EXPECT_EQ(form.TotalAus(), Money::FromDecimalText("505.00"));
    SavePages(form.GetReport(), "statement-net");
}

TEST_F(EinAuTest, GrossAddsPaidVatAndInvestmentInputTax) {
    TAswOptions o = Options();
    o.bttoAZU = true;
    // The pre-column prints an account's amount a second time, before the one in the income or
    // expenditure column. That is why the account lines below expect two amounts.
    o.vorSpal = true;
    TPEinAu form(o);
    const QString text = Pdf(form, "einau-gross");
    EXPECT_EQ(Words(TextLine(text, "brutto")), (QStringList{"brutto", "EUR", "brutto", "EUR"}));
    // Without account numbers the names stand alone; the system group first.
    EXPECT_FALSE(TextLine(text, "Miete").contains("7200"));
    ExpectLine(text, "Bezahlte Vorsteuer", {"200,00", "200,00"});
    // The refund-less VAT payment (sum -150) is expenditure with the positive amount.
    ExpectLine(text, "Bezahlte Umsatzsteuer", {"150,00", "150,00"});
    // 200,00 input tax + 150,00 VAT paid. Neither belongs to the net statement, where this group
    // does not appear.
    ExpectLine(text, "Summe : AUSGABEN", {"350,00"});
    ExpectLine(text, QString::fromUtf8("Erlöse 20 %"), {"2.400,00", "2.400,00"});
    ExpectLine(text, "Miete", {"366,00", "366,00"});
    // The pre-column: an income account in an expenditure group counts against it.
    ExpectLine(text, "Gutschrift Lieferant", {"-50,00", "50,00"});
    // Income of 2.461,03 less 956,00 expenditure, of which 350,00 are the two VAT lines. The
    // printed sums again include the profit, so both columns end at 2.461,03.
    ExpectLine(text, "Gewinn", {"1.505,03"});
    ExpectLine(text, "SUMMEN", {"2.461,03", "2.461,03"});
    // Groups in the order of their numbers: the system group "  2" first.
    EXPECT_LT(text.indexOf("Summe : AUSGABEN"), text.indexOf(QString::fromUtf8("Summe : Erlöse")));
}

TEST_F(EinAuTest, PeriodBookingTypeAndGroupRange) {
    struct Case {
        const char* name;
        // Changes the default options for one case; the options are made afresh in the loop, so no
        // case inherits a setting from the one before.
        std::function<void(TAswOptions&)> set;
        QStringList caption; // lines expected in the header
        const char* box;     // "Gewinn" or "Verlust"
        const char* amount;
        // Names or amounts of bookings that the choice must leave out. They guard against a result
        // that is right only by chance.
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"exact dates",
         [](TAswOptions& o) {
             // Within these two months lie 200,00 of expenditure and the 10,03 of the 10 %
             // account: 10,03 - 200,00 gives a loss of 189,97.
             o.period = TPeriodKind::Datum;
             o.dateFrom = QDate(2023, 2, 1);
             o.dateTo = QDate(2023, 3, 31);
         },
         {QString::fromUtf8("1. Februar 2023 bis 31. März 2023")},
         "Verlust",
         "189,97",
         {"Miete", "Gutschrift Lieferant", "2.000,00"}},
        {"months",
         [](TAswOptions& o) {
             // The caption turns the months into full dates, ending on the last day of maxMonth.
             // January and February hold 2.000,00 income and 200,00 expenditure, so 1.800,00
             // profit.
             o.period = TPeriodKind::MinMax;
             o.minMonth = 1;
             o.maxMonth = 2;
         },
         {QString::fromUtf8("1. Jänner 2023 bis 28. Februar 2023")},
         "Gewinn",
         "1.800,00",
         {"Miete", "Erlöse 10 %"}},
        {"without booking type 02",
         [](TAswOptions& o) {
             // Leaves out the bookings of this type, here the rent of 305,00: 2.060,03 - 200,00 =
             // 1.860,03. The text is what the header shows for the type.
             o.notBelegArt = "02";
             o.notBelegTxt = "[02] Bank";
         },
         {"OHNE den Belegkreis [02] Bank"},
         "Gewinn",
         "1.860,03",
         {"Miete"}},
        {"groups 20 to 999",
         [](TAswOptions& o) {
             // The revenue accounts lie in a group below 20 and drop out. What remains is 50,00
             // credit against 505,00 expenditure, a loss of 455,00.
             o.minGNR = 20;
             o.maxGNR = 999;
         },
         {},
         "Verlust",
         "455,00",
         {"2.000,00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAswOptions o = Options();
        c.set(o);
        TPEinAu form(o);
        const QString text = Pdf(form, "einau-case");
        // An empty caption list checks nothing in the header; the group case relies on its amounts
        // alone.
        for (const QString& line : c.caption)
            EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
        ExpectLine(text, c.box, {c.amount});
        for (const char* absent : c.absent)
            EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;
    }
}

TEST_F(EinAuTest, OnlyTheProfitOrOnlyTheLossIsShown) {
    struct Case {
        // Booked with gross equal to net, so no tax enters the result. The total is the larger of
        // the two figures, as the difference fills up the smaller side.
        double income, expenditure;
        const char* shown;
        const char* hidden;
        const char* amount;
        const char* total;
    };
    const Case cases[] = {
        {500, 800, "Verlust", "Gewinn", "300,00", "800,00"},
        {800, 500, "Gewinn", "Verlust", "300,00", "800,00"},
        {500, 500, "Gewinn", "Verlust", "", "500,00"},
    };
    int year = 2015;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Each case books a year of its own, 2016 to 2018, so the bookings of one case cannot add
        // to the next.
        ++year;
        MakeYear(year, {{"4000", "E", QDate(year, 3, 1), c.income, c.income},
                        {"7600", "A", QDate(year, 4, 1), c.expenditure, c.expenditure}});
        TPEinAu form(Options(year));
        const QString text = Pdf(form, "einau-pl");
        const QString line = TextLine(text, c.shown);
        ASSERT_FALSE(line.isEmpty()) << text.toStdString();
        // With 500 against 500 the word "Gewinn" stands without an amount, so the last word of the
        // line is the caption itself.
        EXPECT_EQ(Words(line).last(), QString(*c.amount ? c.amount : c.shown));
        EXPECT_FALSE(text.contains(c.hidden));
        EXPECT_EQ(Words(TextLine(text, "SUMMEN")).mid(1), (QStringList{c.total, c.total}));
    }
}

TEST_F(EinAuTest, SchillingYearInEuro) {
    // At the fixed rate of 13,7603 schillings to the euro, 13.760,30 ATS are exactly 1.000,00 EUR,
    // so no rounding blurs the comparison.
    MakeYear(2001, {{"4000", "E", QDate(2001, 3, 1), 13760.30, 13760.30}});
    TAswOptions o = Options(2001);
    TPEinAu ats(o);
    EXPECT_EQ(ats.Currency(), "ATS");
    // The total is available without printing the form.
    EXPECT_EQ(ats.TotalEin(), Money::FromDecimalText("13760.30"));
    o.euroAZU = true;
    TPEinAu euro(o);
    const QString text = Pdf(euro, "einau-euro");
    EXPECT_EQ(euro.Currency(), "EUR");
    EXPECT_EQ(euro.TotalEin(), Money::FromDecimalText("1000.00"));
    EXPECT_TRUE(TextLine(text, "netto").contains("EUR"));
}

TEST_F(EinAuTest, CoverSheetWithAndWithoutTheClientsFile) {
    TAswOptions o = Options();
    o.withDeck = true;
    const QString file = dir_ + "ZARN001.RTF";
    struct Case {
        const char* name;
        // The client's own cover text. When it cannot be used, the sheet falls back to the
        // client's name and address and a warning is given; a missing file falls back without one.
        QByteArray content; // empty: no file
        std::vector<const char*> shown;
        const char* message; // part of the warning; empty: none
    };
    const Case cases[] = {
        {"no file", {}, {"Alpha GmbH", "Hauptstraße 1", "1010 Wien"}, ""},
        {"rich text",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\generator x;}\\f0 Steuerberatung M\\'fcller\\par "
         "Ringstra\\'dfe 5}",
         {"Steuerberatung Müller", "Ringstraße 5"},
         ""},
        {"plain text", "Kanzlei Beta\nAm Platz 2\n", {"Kanzlei Beta", "Am Platz 2"}, ""},
        {"broken", "{\\rtf1\\ansi Text ohne Ende", {"Alpha GmbH", "1010 Wien"}, "beschädigt"},
        {"binary", QByteArray("{\\rtf1 a\0b}", 11), {"Alpha GmbH"}, "beschädigt"},
        {"huge", QByteArray(300 * 1024, 'x'), {"Alpha GmbH"}, "256 KB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the previous case; otherwise the case without a file would find it.
        QFile::remove(file);
        if (!c.content.isEmpty())
            testsupport::WriteFile(file, c.content);
        // Has to exist before the form, so that a warning raised while building or exporting is
        // recorded for this case.
        testsupport::ScriptedMessages messages;
        TPEinAu form(o);
        const QString path = tmp_.path() + "cover.pdf";
        rpt::ExportPdf(form.GetReport(), path);
        // Read page by page, because the cover must show no sums while the statement behind it
        // must.
        const QString cover = testsupport::PdfText(path, 1);
        EXPECT_TRUE(cover.contains("Einnahmen/Ausgaben-Rechnung")) << cover.toStdString();
        EXPECT_TRUE(cover.contains(QString::fromUtf8("Finanzamt Österreich")));
        EXPECT_FALSE(cover.contains("SUMMEN"));
        for (const char* s : c.shown)
            EXPECT_TRUE(cover.contains(QString::fromUtf8(s))) << s << "\n" << cover.toStdString();
        if (*c.message) {
            ASSERT_EQ(messages.texts().size(), 1);
            EXPECT_TRUE(messages.texts().front().contains(c.message))
                << messages.texts().front().toStdString();
        } else {
            EXPECT_TRUE(messages.texts().isEmpty());
        }
        // The statement follows on its own pages.
        EXPECT_TRUE(testsupport::PdfText(path, 2).contains("SUMMEN"));
        if (QByteArray(c.name) == "rich text")
            SavePages(form.GetReport(), "statement-cover");
    }
}

// No report writes the bookings table or leaves a file in the client folder, also when it fails.
TEST_F(EinAuTest, ReportsLeaveTheBookingsAsTheyWere) {
    const QByteArray before = testsupport::ReadFile(BuchFile());
    // Hidden files are listed too, so that a leftover temporary file is noticed under any name.
    const QStringList files = QDir(dir_).entryList(QDir::Files | QDir::Hidden);
    ASSERT_FALSE(before.isEmpty());
    TAswOptions o = Options();
    o.bttoAZU = o.bttoKKZ = true;
    o.withDeck = true;
    o.ustVZEnabled = true;
    // Holds functions instead of finished forms, so each report is built inside the loop, after
    // the state of the folder was recorded, and checked on its own.
    const std::pair<const char*, std::function<std::unique_ptr<TrbReportForm>()>> reports[] = {
        {"statement", [&] { return std::make_unique<TPEinAu>(o); }},
        {"form codes", [&] { return std::make_unique<TPKennz>(o); }},
        {"VAT return", [&] { return std::make_unique<TPUmsat>(o); }},
        {"chamber levy", [&] { return std::make_unique<TPKammU>(o); }},
    };
    for (const auto& [name, make] : reports) {
        SCOPED_TRACE(name);
        {
            // The inner block destroys the form before the comparison, so files it holds while
            // alive do not count as left behind.
            auto form = make();
            EXPECT_FALSE(Pdf(*form, "unchanged").isEmpty());
        }
        EXPECT_EQ(testsupport::ReadFile(BuchFile()), before);
        EXPECT_EQ(QDir(dir_).entryList(QDir::Files | QDir::Hidden), files);
    }
    // A statement that fails half-way (its chart is gone) leaves nothing behind either.
    const QString chart = dir_ + BuildClientYearFileName("001", 2023, 'O');
    ASSERT_TRUE(QFile::rename(chart, chart + ".weg"));
    // The error comes from the constructor; no export is needed to provoke it.
    EXPECT_FALSE(testsupport::ErrorOf([&] { TPEinAu form(o); }).isEmpty());
    EXPECT_FALSE(testsupport::ErrorOf([&] { TPKennz form(o); }).isEmpty());
    // The chart gets its name back first, since the list of files is compared by name.
    ASSERT_TRUE(QFile::rename(chart + ".weg", chart));
    EXPECT_EQ(QDir(dir_).entryList(QDir::Files | QDir::Hidden), files);
    EXPECT_EQ(testsupport::ReadFile(BuchFile()), before);
}

} // namespace
