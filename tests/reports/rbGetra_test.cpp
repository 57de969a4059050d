#include "platform/system/Clock.h"
#include "reports/ListsFixture.h"
#include "reports/rbGetra.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Service percentage 10 (the client's). Net turnover by category, worked out by hand:
//   4100 Küche (1, 0 %)                 550,00 : 550 × 100/110 = 500,00, base 500,00, tax 0,00
//   4200 Limonaden (2, 5 %)           1.155,00 : 1.050,00, base 1.050 × 100/105 = 1.000,00, tax 50,00
//   4300 Kaffee (3, 5 %, without it)    210,00 : 210,00 kept, base 200,00, tax 10,00
//   4500 Wein (5, 10 %)  1.210,00 in January and in April: 2.200,00, base 2.000,00, tax 200,00
//   4000 has no category and is left out.
class GetraTest : public ListsFixture {
protected:
    void SetUp() override {
        ListsFixture::SetUp();
        AddAccounts({{"4000", "Erlöse Zimmer"},
                     {"4100", "Erlöse Küche", "1", " 10", "1", "U", "", "1"},
                     {"4200", "Erlöse Limonaden", "1", " 10", "2", "U", "", "2"},
                     {"4300", "Erlöse Kaffee", "1", " 10", "2", "U", "", "3", true},
                     {"4500", "Erlöse Wein", "1", " 10", "2", "U", "", "5"}});
        AddBookings({{"4000", QDate(2024, 1, 3), 1198.80, 999.00},
                     {"4100", QDate(2024, 1, 5), 605.00, 550.00},
                     {"4200", QDate(2024, 2, 7), 1386.00, 1155.00},
                     {"4300", QDate(2024, 3, 9), 252.00, 210.00},
                     {"4500", QDate(2024, 1, 11), 1452.00, 1210.00},
                     {"4500", QDate(2024, 4, 13), 1452.00, 1210.00}});
    }
    void TearDown() override {
        sys::SetToday(std::nullopt);
        ListsFixture::TearDown();
    }
    // The current client's row as the report reads it (-100 does not fit the column of this layout).
    static void SetServicePercentage(double percent) { DmAZU().Mand.BED_PROZ = percent; }
};

} // namespace

TEST(GetraFigures, ByCategoryAndServicePercentage) {
    struct Case {
        const char* what;
        double netto, bedProz;
        bool kku;
        const char* km1;
        double rate, base, tax;
    };
    const Case cases[] = {
        // 1.210 × 100/110 = 1.100; 1.100 × 100/110 = 1.000; 10 % of it.
        {"alcoholic, service share out", 1210, 10, false, "5", 10, 1000, 100},
        // Without the service share: 1.210 × 100/110 = 1.100, 110.
        {"alcoholic, account without service", 1210, 10, true, "5", 10, 1100, 110},
        {"kitchen has rate 0", 550, 10, false, "1", 0, 500, 0},
        {"soft drinks", 1155, 10, false, "2", 5, 1000, 50},
        {"breakfast drinks 5 %", 105, 0, false, "4", 5, 100, 5},
        {"ice cream 10 %", 110, 0, true, "6", 10, 100, 10},
        {"unknown category: rate 0", 100, 0, false, "7", 0, 100, 0},
        // A service percentage of -100 would divide by zero: the turnover stays whole.
        {"service -100 keeps the turnover", 1155, -100, false, "2", 5, 1100, 55},
        {"service below -100 likewise", 1155, -150, false, "2", 5, 1100, 55},
        // -50: 100 × 100/50 = 200, base 200 × 100/105 = 190,4762, tax 9,5238.
        {"service -50", 100, -50, false, "2", 5, 190.4762, 9.5238},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TGetraFigures f = GetraFigures(Money::FromDouble(c.netto), c.bedProz, c.kku, c.km1);
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_EQ(f.base, Money::FromDouble(c.base));
        EXPECT_EQ(f.tax, Money::FromDouble(c.tax));
    }
    EXPECT_EQ(GetraKategorie("3").text, QString::fromUtf8("Warmgetränke"));
    EXPECT_EQ(GetraKategorie(" ").text, QString());
}

TEST_F(GetraTest, WholeYearByRate) {
    TPGetra form(Options());
    EXPECT_EQ(form.GetReport().documentName, QString::fromUtf8("Getränkesteuer"));
    const QString text = Pdf(form, "getra.pdf");
    // The year is not over on 15 June 2024: no year in the title, the period shown.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Getränkesteuerberechnung")));
    EXPECT_FALSE(text.contains(QRegularExpression(QString::fromUtf8("Getränkesteuerberechnung +2024"))));
    EXPECT_TRUE(text.contains(QString::fromUtf8("1. Jänner bis 15. Juni 2024")));
    EXPECT_TRUE(text.contains("Bedienungsprozente : 10,00%"));
    EXPECT_TRUE(text.contains("Gasthof Alpha"));
    EXPECT_TRUE(text.contains("Dienstst. Salzburg-Stadt"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Finanzamt Österreich")));
    EXPECT_TRUE(text.contains("91 123/4567"));
    EXPECT_EQ(text.count("EUR"), 3);

    struct Line {
        const char* needle;
        QStringList words;
    };
    const Line lines[] = {
        {"Küche", {"Küche", "0,00%", "550,00", "500,00", "0,00"}},
        {"Alkoholfreie", {"Alkoholfreie", "Getränke", "5,00%", "1.155,00", "1.000,00", "50,00"}},
        {"Warmgetränke", {"Warmgetränke", "5,00%", "210,00", "200,00", "10,00"}},
        {"Alkoholische", {"Alkoholische", "Getränke", "10,00%", "2.420,00", "2.000,00", "200,00"}},
        {"SUMME 0,00", {"SUMME", "0,00", "Getränkesteuer", "500,00", "0,00"}},
        {"SUMME 5,00", {"SUMME", "5,00", "Getränkesteuer", "1.200,00", "60,00"}},
        {"SUMME 10,00", {"SUMME", "10,00", "Getränkesteuer", "2.000,00", "200,00"}},
        {"Gesamtsummen", {"Gesamtsummen", "3.700,00", "260,00"}},
    };
    for (const Line& l : lines) {
        const QString line = ListLine(text, QString::fromUtf8(l.needle));
        EXPECT_EQ(Words(line), l.words) << l.needle << ": " << line.toStdString();
    }
    // Only the coffee account keeps its service share.
    EXPECT_EQ(text.count("ohne Bedienungsprozente"), 1);
    EXPECT_FALSE(text.contains("Zimmer"));
    SavePreview(form, "rbGetra");
}

// An ice-cream turnover of 1,27 (10 % service, 10 % rate): base 1,27 × 100/110 × 100/110 = 1,0495, tax
// 0,10495 to 0,1050. The tax and the sums it enters (200,105 and 260,105) lie on the half cent and print
// from their exact value, rounded up, where their doubles lie below it and would print a cent less.
TEST_F(GetraTest, FourDecimalTaxesPrintFromTheirExactValue) {
    AddAccounts({{"4600", "Erlöse Eis", "1", " 10", "2", "U", "", "6"}});
    AddBookings({{"4600", QDate(2024, 5, 2), 1.52, 1.27}});
    TPGetra form(Options());
    const QString text = Pdf(form, "getra-eis.pdf");
    struct Line {
        const char* needle;
        QStringList words;
    };
    const Line lines[] = {
        {"Speiseeis", {"Speiseeis", "10,00%", "1,27", "1,05", "0,11"}},
        {"SUMME 10,00", {"SUMME", "10,00", "Getränkesteuer", "2.001,05", "200,11"}},
        {"Gesamtsummen", {"Gesamtsummen", "3.701,05", "260,11"}},
    };
    for (const Line& l : lines) {
        const QString line = ListLine(text, QString::fromUtf8(l.needle));
        EXPECT_EQ(Words(line), l.words) << l.needle << ": " << line.toStdString();
    }
}

TEST_F(GetraTest, OneMonthAndAFinishedYear) {
    TAswOptions january = Options();
    january.period = TPeriodKind::SinMon;
    january.minMonth = january.maxMonth = 1;
    TPGetra form(january);
    QString text = Pdf(form, "january.pdf");
    EXPECT_TRUE(text.contains(QString::fromUtf8("Jänner 2024")));
    EXPECT_EQ(Words(ListLine(text, "Gesamtsummen")), QStringList({"Gesamtsummen", "1.500,00", "100,00"}));
    EXPECT_FALSE(text.contains(QString::fromUtf8("Warmgetränke")));

    // The whole year 2024 printed in 2025: the year in the title, no period.
    sys::SetToday(QDate(2025, 2, 1));
    TPGetra year(Options());
    text = Pdf(year, "year.pdf");
    EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8("Getränkesteuerberechnung +2024"))));
    EXPECT_FALSE(text.contains("Dezember 2024"));
    EXPECT_FALSE(text.contains(QString::fromUtf8("Jänner")));
}

TEST_F(GetraTest, ServicePercentageZeroAndMinusHundred) {
    SetServicePercentage(0);
    {
        TPGetra form(Options());
        const QString text = Pdf(form, "zero.pdf");
        // No service share: nothing is "without" it; 2.420 × 100/110 = 2.200.
        EXPECT_FALSE(text.contains("ohne Bedienungsprozente"));
        EXPECT_EQ(Words(ListLine(text, "Alkoholische")),
                  QStringList({"Alkoholische", "Getränke", "10,00%", "2.420,00", "2.200,00", "220,00"}));
    }
    // -100 used to divide by zero; now the turnover stays whole.
    SetServicePercentage(-100);
    TPGetra form(Options());
    QString text;
    EXPECT_EQ(testsupport::ErrorOf([&] { text = Pdf(form, "minus.pdf"); }), QString());
    EXPECT_TRUE(text.contains("Bedienungsprozente : -100,00%"));
    EXPECT_EQ(Words(ListLine(text, "Alkoholfreie")),
              QStringList({"Alkoholfreie", "Getränke", "5,00%", "1.155,00", "1.100,00", "55,00"}));
}
