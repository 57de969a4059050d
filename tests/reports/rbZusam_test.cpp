#include "reports/ListsFixture.h"
#include "reports/rbZusam.h"

#include <gtest/gtest.h>

namespace {

// Bookings of 2024 by VAT code and customer UID:
//   DE123456789  '9' 1.000,40 (Jan.) and 99,60 (Apr.), 'L' 500,00 (Feb.)
//   IT01234567890 'L' 2.499,60 (Mar.); FR12345678901 'B' 300,00 (Feb.); DE999999999 'S' 120,00 (Mar.)
//   ATU11111111  'N' 50,00 (Mar.); '9' 700,00 (Jan.) without UID, never listed.
class ZusamTest : public ListsFixture {
protected:
    void SetUp() override {
        ListsFixture::SetUp();
        AddBookings({{"4030", QDate(2024, 1, 10), 1000.40, 1000.40, "9", "DE123456789"},
                     {"4030", QDate(2024, 2, 10), 500.00, 500.00, "L", "DE123456789"},
                     {"4030", QDate(2024, 3, 10), 2499.60, 2499.60, "L", "IT01234567890"},
                     {"4030", QDate(2024, 2, 12), 300.00, 300.00, "B", "FR12345678901"},
                     {"4030", QDate(2024, 3, 12), 120.00, 120.00, "S", "DE999999999"},
                     {"4030", QDate(2024, 3, 14), 50.00, 50.00, "N", "ATU11111111"},
                     {"4030", QDate(2024, 1, 15), 700.00, 700.00, "9", ""},
                     {"4030", QDate(2024, 4, 2), 99.60, 99.60, "9", "DE123456789"}});
    }

    TAswOptions FirstQuarter(int zmArt) const {
        TAswOptions o = Options();
        o.period = TPeriodKind::SinQua;
        o.minMonth = 1;
        o.maxMonth = 3;
        o.zmArt = zmArt;
        return o;
    }

    // The check marks of the printed lines, in order.
    static std::vector<bool> Checks(TPZusam& form) {
        std::vector<bool> out;
        for (const rpt::Page& page : form.GetReport().Prepare().pages)
            for (const rpt::PageItem& item : page.items)
                if (item.kind == rpt::PageItem::Kind::Check)
                    out.push_back(item.checked);
        return out;
    }
};

} // namespace

TEST_F(ZusamTest, KindsOfTurnoverInTheFirstQuarter) {
    struct Case {
        int zmArt;
        std::vector<QStringList> lines; // the printed lines: number, UID, whole units
        std::vector<bool> checks;
    };
    const Case cases[] = {
        // Two lines for one customer under '9' and 'L', the 'L' one checked; amounts in whole units.
        {0,
         {{"1", "DE123456789", "1.000"}, {"2", "DE123456789", "500"}, {"3", "IT01234567890", "2.500"}},
         {false, true, true}},
        {1, {{"1", "FR12345678901", "300"}}, {false}},
        // The list's third kind takes scrap ('S') in.
        {2,
         {{"1", "DE123456789", "1.000"},
          {"2", "DE123456789", "500"},
          {"3", "DE999999999", "120"},
          {"4", "FR12345678901", "300"},
          {"5", "IT01234567890", "2.500"}},
         {false, true, false, false, true}},
        {3, {{"1", "ATU11111111", "50"}}, {false}},
        // An unknown index counts as the first kind.
        {7,
         {{"1", "DE123456789", "1.000"}, {"2", "DE123456789", "500"}, {"3", "IT01234567890", "2.500"}},
         {false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zmArt);
        TPZusam form(FirstQuarter(c.zmArt));
        const QString text = Pdf(form, QStringLiteral("zm%1.pdf").arg(c.zmArt));
        std::vector<QStringList> printed;
        for (const QString& line : text.split('\n')) {
            const QStringList w = Words(line);
            if (w.size() == 3 && w[0].toInt() > 0 && w[1].size() > 8)
                printed.push_back(w);
        }
        EXPECT_EQ(printed, c.lines);
        EXPECT_EQ(Checks(form), c.checks);
        EXPECT_FALSE(text.contains("700"));
    }
}

TEST_F(ZusamTest, HeaderAndOtherQuarter) {
    TAswOptions o = FirstQuarter(0);
    o.zmArtText = "innergem. Lieferungen/Leistungen";
    TPZusam form(o);
    EXPECT_EQ(form.GetReport().documentName, "Zusamm. Meldung (ZM)");
    const QString text = Pdf(form, "zmhead.pdf");
    for (const char* s : {"Zusammenfassende Meldung (ZM)", "Gasthof Alpha", "Inh. Anna Berg", "Hauptplatz 1",
                          "Finanzamt Östrreich", "Dienstst. Salzburg-Stadt", "91 123/4567",
                          "innergem. Lieferungen/Leistungen", "Zeile", "Umsatzsteuer-ID-Nummer", "Summe",
                          "EUR", "Innergem. Leistung", "1. Jänner bis 31. März 2024"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;

    // The second quarter: only April's '9' booking of the German customer.
    o.minMonth = 4;
    o.maxMonth = 6;
    TPZusam second(o);
    const QString q2 = Pdf(second, "zmq2.pdf");
    EXPECT_EQ(Words(ListLine(q2, "DE123456789")), QStringList({"1", "DE123456789", "100"}));
    EXPECT_FALSE(q2.contains("IT01234567890"));
    SavePreview(form, "rbZusam");
}

TEST_F(ZusamTest, NoTaxOfficeHidesTheBlock) {
    DmAZU().Mand.FI_AMT.clear();
    TPZusam form(FirstQuarter(0));
    const QString text = Pdf(form, "zmnooffice.pdf");
    EXPECT_FALSE(text.contains("Finanzamt"));
    EXPECT_FALSE(text.contains("123/4567"));
    EXPECT_TRUE(text.contains("Gasthof Alpha"));
}
