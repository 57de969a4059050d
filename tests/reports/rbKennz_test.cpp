/*
 * Checks the report TPKennz, which gathers a year's accounts under codes, sums each code and
 * closes with profit or loss. The fixture creates 2023 once per test, and the same data is read
 * net and then gross, so the two results can be compared figure by figure. Most checks read the
 * words of an exported PDF; the total and the account rows are also read from the form itself. The
 * lookup of codes is tested apart from any report.
 */
#include "reports/StatementFixture.h"
#include "reports/rbKennz.h"

#include <gtest/gtest.h>

namespace {

class KennzTest : public StatementFixture {
protected:
    void SetUp() override {
        StatementFixture::SetUp();
        MakeYear(2023, Year2023WithCredit());
    }

    // The words after the needle's line start, as the code box and group sum print them.
    static QString LastWord(const QString& text, const QString& needle) {
        // The amount is the rightmost word of a line. A needle that is not found gives an empty
        // string, which fails against the expected figure.
        const QStringList w = Words(TextLine(text, needle));
        return w.isEmpty() ? QString() : w.last();
    }
};

TEST_F(KennzTest, CodeTable) {
    struct Case {
        const char* code;
        char side;
        const char* text;
    };
    // The side is E for codes printed under "Einnahmen" and A for "Ausgaben". Codes 9305 and 9316
    // are known but have an empty text, which differs from an unknown code, where the lookup gives
    // null. The key " 9233" is asked for with its leading blank.
    const Case cases[] = {
        {"9040", 'E', "9040 Erlöse (Waren-/Leistungserlöse) ohne § 109a"},
        {"9230", 'A', "9230 Übrige Aufwendungen/Betriebsausgaben"},
        {"9120", 'A', "9120 Personalaufwand (\"eigenes Personal\")"},
        {"9505", 'A', "Substanzabgeltung bei Vorbehaltsfruchtgenuss"},
        {"9305", 'E', ""},
        {"9316", 'E', ""},
        {" 9233", 'A', "9233 bezahlte USt (nur bei USt-Bruttosystem)"},
    };
    for (const Case& c : cases) {
        const TKennzCode* found = FindKennzCode(c.code);
        // Ends the test before a null pointer is read on the next line.
        ASSERT_NE(found, nullptr) << c.code;
        EXPECT_EQ(found->side, c.side) << c.code;
        EXPECT_EQ(QString::fromUtf8(found->text), QString::fromUtf8(c.text)) << c.code;
    }
    EXPECT_EQ(FindKennzCode("1234"), nullptr);
    EXPECT_EQ(FindKennzCode("   0"), nullptr);
}

TEST_F(KennzTest, NetYearByCode) {
    TAswOptions o = Options();
    o.zusatz = "Beilage E1a";
    TPKennz form(o);
    const QString text = Pdf(form, "kennz-net");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(Words(TextLine(text, "Auswertung Kennzahlen")),
              (QStringList{"Auswertung", "Kennzahlen", "2023"}));
    EXPECT_TRUE(text.contains("Beilage E1a"));
    EXPECT_EQ(Words(TextLine(text, "Gliederung")), (QStringList{"Gliederung", "1", "bis", "999"}));
    EXPECT_TRUE(text.contains("Dienstst. Wien 1/23"));
    EXPECT_TRUE(TextLine(text, "Anzahl").contains("netto"));
    // No system account and no investment in net mode.
    EXPECT_FALSE(text.contains("9998"));
    EXPECT_FALSE(text.contains("Maschine"));
    EXPECT_TRUE(
        TextLine(text, QString::fromUtf8("9040 Erlöse (Waren-/Leistungserlöse)")).contains("Einnahmen"));
    EXPECT_TRUE(TextLine(text, "9230 ").contains("Ausgaben"));
    EXPECT_EQ(Words(TextLine(text, QString::fromUtf8("Erlöse 20 %"))).mid(0, 1), QStringList{"4000"});
    // The two income accounts make up the sum of code 9040: 2.000,00 + 10,03 = 2.010,03.
    EXPECT_EQ(LastWord(text, QString::fromUtf8("Erlöse 20 %")), "2.000,00");
    EXPECT_EQ(LastWord(text, QString::fromUtf8("Erlöse 10 %")), "10,03");
    EXPECT_EQ(LastWord(text, "Miete"), "305,00");
    // An income account under an expenditure code counts against it.
    EXPECT_EQ(LastWord(text, "Gutschrift Lieferant"), "-50,00");
    const std::pair<const char*, const char*> sums[] = {
        {"9040", "2.010,03"}, {"9180", "305,00"}, {"9230", "150,00"}};
    // A sum stands on a line of exactly two words, the code and the amount. Lines with an account
    // or a code's text have more words and are passed over. The flag reports a code whose sum line
    // is absent.
    for (const auto& [code, sum] : sums) {
        bool found = false;
        for (const QString& line : text.split('\n')) {
            const QStringList w = Words(line);
            if (w.size() == 2 && w.first() == code) {
                EXPECT_EQ(w.last(), sum) << code;
                found = true;
            }
        }
        EXPECT_TRUE(found) << code << "\n" << text.toStdString();
    }
    // 2 010,03 - 305,00 - 150,00
    EXPECT_EQ(LastWord(text, "Gewinn"), "1.555,03");
    // The form's total must agree with the printed one. Both sides are Money, so no rounding of
    // doubles enters the comparison.
    EXPECT_EQ(form.Total(), Money::FromDecimalText("1555.03"));
    SavePages(form.GetReport(), "form-codes");
}

TEST_F(KennzTest, GrossCountsPaidVatAndInvestmentInputTaxInMemory) {
    TAswOptions o = Options();
    // The only option that differs from the base settings; it changes the amounts and also brings
    // in accounts that the net report leaves out.
    o.bttoKKZ = true;
    TPKennz form(o);
    const QString text = Pdf(form, "kennz-gross");
    EXPECT_TRUE(TextLine(text, "Anzahl").contains("brutto"));
    // The paid VAT negated, the investment input tax as one booking on 9997, both under 9233.
    EXPECT_EQ(LastWord(text, "Bezahlte Umsatzsteuer"), "150,00");
    // Takes the last two words of the line, the number of bookings and the amount. Code 9233 then
    // holds 150,00 + 200,00 = 350,00, the last figure in the calculation below.
    EXPECT_EQ(Words(TextLine(text, "Bezahlte Vorsteuer"))
                  .mid(Words(TextLine(text, "Bezahlte Vorsteuer")).size() - 2),
              (QStringList{"1", "200,00"}));
    EXPECT_TRUE(text.contains("9233 bezahlte USt (nur bei USt-Bruttosystem)"));
    // 2 411,03 - 366,00 - 190,00 - 350,00
    EXPECT_EQ(LastWord(text, "Gewinn"), "1.505,03");
    // Read after the export, which has filled the rows. Account 9997 is looked up here as a row of
    // the form.
    const auto& rows = form.Rows();
    const auto r9997 = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.knr == "9997"; });
    ASSERT_NE(r9997, rows.end());
    EXPECT_EQ(r9997->anzahl, 1);
    EXPECT_EQ(r9997->betrag, Money::FromDecimalText("200"));
}

TEST_F(KennzTest, LossAndZeroTotal) {
    struct Case {
        double income, expenditure;
        const char* caption;
        const char* total;
    };
    // A total of exactly zero is captioned as profit; only a negative one is a loss.
    const Case cases[] = {{500, 800, "Verlust", "-300,00"}, {800, 800, "Gewinn", "0,00"}};
    int year = 2016;
    for (const Case& c : cases) {
        // Each case gets a year of its own, 2017 and then 2018, so the bookings of the first
        // cannot enter the total of the second.
        ++year;
        MakeYear(year, {{"4000", "E", QDate(year, 3, 1), c.income, c.income},
                        {"7600", "A", QDate(year, 4, 1), c.expenditure, c.expenditure}});
        TPKennz form(Options(year));
        const QString text = Pdf(form, "kennz-total");
        EXPECT_EQ(LastWord(text, c.caption), c.total) << c.caption;
    }
}

} // namespace
