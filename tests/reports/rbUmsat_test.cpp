/*
 * Checks the VAT return and the chamber levy sheet against amounts worked out by hand from a fixed
 * set of bookings for 2023. The fixtures write the books through MakeYear(); a test then builds a
 * form from options, exports it and compares the last words of printed lines, or asks the form for
 * its Figures() and period words directly. UmsatTest covers the choice of form by year, the boxes,
 * the totals and the reconciliation with prepayments, and KammUTest the levy and its quarters.
 * Both rely on the program's day and client record, which some tests change before they build a
 * form.
 */
#include "reports/StatementFixture.h"
#include "reports/rbKammU.h"
#include "reports/rbUmsat.h"
#include "support/PdfWords.h"

#include <gtest/gtest.h>

namespace {

// Adds the 2023 bookings and a list of tax offices to the common fixture. Both must be in place
// before a form is built, as its boxes and bank details come from them.
class UmsatTest : public StatementFixture {
protected:
    void SetUp() override {
        StatementFixture::SetUp();
        MakeYear(2023, Year2023());
        // Each line holds an office number and name, then "#" and the bank account. The client
        // belongs to office 07; the line for 06 stands first so that simply taking the first entry
        // would print the wrong account.
        testsupport::WriteFile(PathRec.ListDir + "Finanz1.TXT",
                               "06Wien 4/5/10#AT830100000005504374\n07Wien 1/23#AT530100000005504225\n");
    }

    // The amounts at the end of the line of a box's text.
    static QStringList Tail(const QString& text, const QString& needle, int n) {
        const QStringList w = Words(TextLine(text, needle));
        // The max() keeps the start index from going below 0 when the line has fewer than n words.
        // With 5 words and n = 2 it starts at 3; with 1 word and n = 2 it starts at 0 and returns
        // that one word, which then fails the comparison visibly.
        return w.mid(std::max<qsizetype>(0, w.size() - n));
    }

    // A single month is given as SinMon with both month limits set to the same value.
    TAswOptions Month(int month) const {
        TAswOptions o = Options();
        o.period = TPeriodKind::SinMon;
        o.minMonth = o.maxMonth = month;
        return o;
    }
};

// Takes years on both sides of the form changes: 2015 and 2016, 2019 and 2020, and 2026. The codes
// differ per form, so present and absent boxes together tell which form was really printed.
TEST_F(UmsatTest, FormPeriodByYear) {
    struct Case {
        int year;
        TUmsatPeriod period;
        const char* name;
        std::vector<const char*> codes;  // boxes its page 1 has
        std::vector<const char*> absent; // boxes it has not
    };
    const Case cases[] = {
        {2015,
         TUmsatPeriod::Up2015,
         "TPUmsat2015",
         {"025", "038", "076"},
         {"006", "007", "008", "009", "124"}},
        {2016, TUmsatPeriod::From2016, "TPUmsat2016", {"006", "007", "008", "076"}, {"025", "009", "124"}},
        {2019, TUmsatPeriod::From2016, "TPUmsat2016", {"006", "007", "008", "076"}, {"025", "009", "124"}},
        {2020, TUmsatPeriod::From2020, "TPUmsat2020", {"006", "009", "010"}, {"025", "076", "124"}},
        {2026, TUmsatPeriod::From2026, "TPUmsat2026", {"006", "124", "125"}, {"025", "009", "076"}},
    };
    // Tables of 2026 may be made once 2025 has begun.
    sys::SetToday(QDate(2025, 3, 1));
    // Each year gets its own tables and a single booking of 120.00 with 20 % tax, enough to build
    // the form.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(UmsatPeriodOfYear(c.year), c.period);
        EXPECT_EQ(UmsatFormName(c.period), c.name);
        MakeYear(c.year, {{"4000", "E", QDate(c.year, 1, 15), 120.00, 100.00, 20.00, "U", 20, "1"}});
        TPUmsat form(Options(c.year));
        EXPECT_EQ(form.Period(), c.period);
        EXPECT_EQ(form.GetReport().tag, 99);
        EXPECT_EQ(form.GetReport().documentName, "Umsatzsteuervoranmeldung");
        // Each page's boxes fit between its header and footer on A4.
        for (const auto& section : form.GetReport().sections()) {
            // Heights are in thousandths of a millimetre: 297000 is the height of A4. After 20 mm
            // for margins and the section's header and footer, the rest is what the boxes may
            // fill. A taller detail would not fit on its page.
            const int body = 297000 - 20000 - section->pageHeader.height - section->pageFooter.height;
            EXPECT_LE(section->detail.height, body) << section->name.toStdString();
        }
        if (c.year == 2015)
            SavePages(form.GetReport(), "vat-return-2015");
        // Only page 1 is read, so a code that stands on page 2 can neither satisfy nor spoil the
        // checks below.
        const QString page1 = [&] {
            const QString path = tmp_.path() + "form.pdf";
            rpt::ExportPdf(form.GetReport(), path);
            return testsupport::PdfText(path, 1);
        }();
        // The text is split into words so that a code must match a whole word. A plain text search
        // for "009" could also hit digits inside a longer number.
        const QStringList words = Words(page1.simplified());
        for (const char* code : c.codes)
            EXPECT_TRUE(words.contains(code)) << code;
        for (const char* code : c.absent)
            EXPECT_FALSE(words.contains(code)) << code;
        // "Finanzamt Österreich" from 2020; the tax number's caption by form period.
        EXPECT_EQ(page1.contains(QString::fromUtf8("Finanzamt Österreich")), c.year >= 2020);
        EXPECT_EQ(page1.contains("Steuernummer : 1234567"), c.year < 2020);
        EXPECT_EQ(page1.contains("StNr : 07"), c.year >= 2020);
    }
}

// The options are left unchanged, so this is the complete year 2023, and both pages are followed
// from turnover through tax and input tax to the payable amount.
TEST_F(UmsatTest, WholeYearBoxesAndTotals) {
    TAswOptions o = Options();
    TPUmsat form(o);
    const QString path = tmp_.path() + "uva.pdf";
    rpt::ExportPdf(form.GetReport(), path);
    // The page count is asserted because the texts of pages 1 and 2 are read next.
    ASSERT_EQ(form.GetReport().Prepare().count(), 2);
    const QString p1 = testsupport::PdfText(path, 1);
    const QString p2 = testsupport::PdfText(path, 2);
    // A year that is over, chosen whole: the annual supplement without period labels.
    EXPECT_TRUE(p1.contains(QString::fromUtf8("Beilage zur Umsatzsteuererklärung 2023")));
    EXPECT_TRUE(p2.contains(QString::fromUtf8("Beilage zur Umsatzsteuererklärung 2023")));
    EXPECT_TRUE(p1.contains("Seite 1 von 2"));
    EXPECT_TRUE(p2.contains("Seite 2 von 2"));
    EXPECT_TRUE(p1.contains("Alpha GmbH, Handel"));
    EXPECT_TRUE(p1.contains(QString::fromUtf8("1010 Wien, Hauptstraße 1")));
    EXPECT_TRUE(p1.contains("Team : T12"));

    // 2 000,00 at 20 % and 10,03 at 10 % (tax 1,003 to the cent 1,00).
    EXPECT_EQ(Tail(p1, "Gesamtbetrag der Bemessungsgrundlage", 2), (QStringList{"000", "2.010,03"}));
    EXPECT_EQ(Tail(p1, "20% Normalsteuersatz", 3), (QStringList{"022", "2.000,00", "400,00"}));
    EXPECT_EQ(Tail(p1, QString::fromUtf8("10% ermäßigter Steuersatz"), 3),
              (QStringList{"029", "10,03", "1,00"}));
    // The turnover sum and the taxable remainder print also without a caption.
    int sums = 0;
    for (const QString& line : p1.split('\n'))
        if (Words(line) == QStringList{"2.010,03"})
            ++sums;
    EXPECT_EQ(sums, 2);
    // Boxes without an amount stay blank.
    EXPECT_EQ(Tail(p1, "Ausfuhrlieferungen", 1), QStringList{"011"});
    EXPECT_EQ(Tail(p1, "19% für Jungholz", 1), (QStringList{"037"}));

    // Carried tax, input tax 40 + 61 + 200, payable 401,00 - 301,00.
    EXPECT_EQ(Tail(p2, QString::fromUtf8("Übertrag"), 1), QStringList{"401,00"});
    EXPECT_EQ(Tail(p2, "Gesamtbetrag der Vorsteuern", 2), (QStringList{"060", "301,00"}));
    EXPECT_EQ(Tail(p2, "Gesamtbetrag der abziehbaren Vorsteuer", 1), QStringList{"301,00"});
    EXPECT_EQ(Tail(p2, "Zahllast", 2), (QStringList{"095", "100,00"}));
    EXPECT_FALSE(p2.contains("Gutschrift"));
    // Without the prepayment box: no reconciliation, the remainder 0,00.
    EXPECT_FALSE(p2.contains("Umsatzsteuer gesamt"));
    EXPECT_EQ(Tail(p2, QString::fromUtf8("Restschuld für 2023"), 1), QStringList{"0,00"});
    // The chamber levy of the year: input tax of expense accounts 40 + 61 at 0,29 %.
    EXPECT_TRUE(p2.contains("[ Kammerumlage 2023 ]") || p2.contains("[ Kammerumlage  2023 ]"));
    // The levy is 101,00 x 0,29 % = 0,2929, printed as 0,29. The other 200,00 of the 301,00 input
    // tax is not from expense accounts and stays out.
    EXPECT_EQ(Tail(p2, "Bisheriger Gesamtumsatz:", 1), QStringList{"2.010,03"});
    EXPECT_EQ(Words(TextLine(p2, "0,29%")), (QStringList{"Kammerumlage", "0,29%", "von", "101,00", "0,29"}));
    // The bank account of the client's tax office.
    EXPECT_TRUE(p2.contains("AT530100000005504225"));
    EXPECT_TRUE(p2.contains("[ Dienstst. Wien 1/23 ]"));
    EXPECT_TRUE(p2.contains("BUNDATWW"));
    SavePages(form.GetReport(), "vat-return-2023");
}

// A single month prints as an advance return with the month's name, not as the annual supplement.
// The result is negative in the figures (-40) but prints as 40,00 under "Gutschrift": the caption
// carries the sign.
TEST_F(UmsatTest, CreditAndOneMonth) {
    TPUmsat form(Month(2));
    const QString path = tmp_.path() + "credit.pdf";
    rpt::ExportPdf(form.GetReport(), path);
    const QString p1 = testsupport::PdfText(path, 1);
    const QString p2 = testsupport::PdfText(path, 2);
    EXPECT_TRUE(p1.contains("Umsatzsteuervoranmeldung"));
    EXPECT_FALSE(p1.contains("Beilage"));
    EXPECT_TRUE(p1.contains("Februar 2023"));
    // Only the office supplies of February: 40,00 input tax, a credit.
    EXPECT_EQ(Tail(p1, "Gesamtbetrag der Bemessungsgrundlage", 2), (QStringList{"000", "0,00"}));
    EXPECT_EQ(Tail(p2, "Gutschrift", 2), (QStringList{"095", "40,00"}));
    EXPECT_FALSE(p2.contains("Zahllast"));
    EXPECT_EQ(form.Figures().result, Money::FromDecimalText("-40"));
    // The chamber levy of the quarter that ends with February: months 1 and 2.
    EXPECT_EQ(Words(TextLine(p2, "0,29%")), (QStringList{"Kammerumlage", "0,29%", "von", "40,00", "0,12"}));
}

// The prepayment keeps its sign: negative for payments made, positive for credits received. It is
// added to the 100,00 payable, and the sign of the remainder chooses the caption: 100 - 500 = -400
// gives a credit of 400,00, while 100 + 100 = 200 leaves 200,00 owing.
TEST_F(UmsatTest, PrepaymentReconciliation) {
    struct Case {
        const char* vz;
        const char* caption;
        const char* shown;
        const char* restCaption;
        const char* rest;
    };
    const Case cases[] = {
        {"-500", "Bisher geleistete Zahlungen", "-500,00", "Gutschrift für 2023", "400,00"},
        {"0", "Bisher keine Zahlungen geleistet", "0,00", "Restschuld für 2023", "100,00"},
        {"100", "Bisher verrechnete Gutschriften", "100,00", "Restschuld für 2023", "200,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vz);
        TAswOptions o = Options();
        // The reconciliation depends on this switch and not on the amount: a prepayment of 0 still
        // prints it, with a caption of its own.
        o.ustVZEnabled = true;
        o.ustVZ = Money::FromDecimalText(c.vz);
        TPUmsat form(o);
        const QString path = tmp_.path() + "vz.pdf";
        rpt::ExportPdf(form.GetReport(), path);
        const QString p2 = testsupport::PdfText(path, 2);
        EXPECT_EQ(Tail(p2, QString::fromUtf8("Umsatzsteuer gesamt für 2023 (Zahllast)"), 1),
                  QStringList{"100,00"});
        EXPECT_EQ(Tail(p2, c.caption, 1), QStringList{c.shown});
        EXPECT_EQ(Tail(p2, QString::fromUtf8(c.restCaption), 1), QStringList{c.rest});
    }
}

// Calls the calculation directly with box amounts, without books or a PDF. The array is indexed by
// box number, while RateTax() takes the three-digit code as text.
TEST_F(UmsatTest, RateTaxRoundingByFormPeriod) {
    // The braces set every box to zero, so only the boxes filled below add to the totals.
    TKZArray kz{};
    kz[29] = Money::FromDecimalText("10.03");
    kz[22] = Money::FromDecimalText("0.05");
    // From 2016 each rate tax goes to the cent; before, the totals carry the unrounded tax.
    const TUmsatFigures rounded = ComputeUmsatFigures(TUmsatPeriod::From2016, 2016, kz);
    EXPECT_EQ(rounded.RateTax("029"), Money::FromDecimalText("1.00"));
    EXPECT_EQ(rounded.RateTax("022"), Money::FromDecimalText("0.01"));
    // Rounded per rate: 1.003 becomes 1.00 and 0.05 x 20 % = 0.01, together 1.01. Unrounded, the
    // older form keeps 1.003 + 0.01 = 1.013.
    EXPECT_EQ(rounded.turnoverTax, Money::FromDecimalText("1.01"));
    const TUmsatFigures exact = ComputeUmsatFigures(TUmsatPeriod::Up2015, 2015, kz);
    EXPECT_EQ(exact.RateTax("029"), Money::FromDecimalText("1.003"));
    EXPECT_EQ(exact.turnoverTax, Money::FromDecimalText("1.013"));
    // 067 counts with the array's sign; a negative result is a credit.
    kz[67] = Money::FromDecimalText("5");
    kz[60] = Money::FromDecimalText("10");
    EXPECT_EQ(ComputeUmsatFigures(TUmsatPeriod::From2026, 2026, kz).result, Money::FromDecimalText("-13.99"));
    // The 2015 form shows the car and building boxes for 2008 to 2013 only; 2016 never.
    auto shows027 = [](TUmsatPeriod p, int year) {
        for (const TUmsatRow& r : UmsatRows(p, year, 2))
            if (r.code == "027")
                return r.visible;
        return false;
    };
    EXPECT_TRUE(shows027(TUmsatPeriod::Up2015, 2012));
    EXPECT_FALSE(shows027(TUmsatPeriod::Up2015, 2007));
    EXPECT_FALSE(shows027(TUmsatPeriod::Up2015, 2014));
    EXPECT_FALSE(shows027(TUmsatPeriod::From2016, 2016));
    // 2012 lies within the years of the 2015 form, so here it is the form period alone that keeps
    // the box away.
    EXPECT_FALSE(shows027(TUmsatPeriod::From2020, 2012));
}

// Builds the same return with and without a levy rate and compares where the bank details start.
TEST_F(UmsatTest, NoChamberLevyMovesTheBankBoxUp) {
    // The top of the bank box's caption on page 2.
    auto bankTop = [](rpt::Report& report) {
        for (const rpt::PageItem& item : report.Prepare().pages.at(1).items)
            if (item.text == "Bankverbindung:")
                return item.rect.top();
        return -1;
    };
    TPUmsat withLevy(Options());
    // Measured before the rate is set to 0, since the client record is shared by both forms.
    const int levyTop = bankTop(withLevy.GetReport());
    DmAZU().Mand.KUM_PROZ = 0;
    TPUmsat form(Options());
    const QString path = tmp_.path() + "nolevy.pdf";
    rpt::ExportPdf(form.GetReport(), path);
    const QString p2 = testsupport::PdfText(path, 2);
    EXPECT_FALSE(p2.contains("Kammerumlage"));
    EXPECT_TRUE(p2.contains("Bankverbindung:"));
    // Makes sure the caption was found the first time; otherwise the difference below would be
    // worked out from -1.
    ASSERT_GT(levyTop, 0);
    // The bank box moves up by 22 mm, the space the levy box would have taken.
    EXPECT_EQ(bankTop(form.GetReport()), levyTop - 22000);
    SavePages(form.GetReport(), "vat-return-without-levy");
}

// Uses the same bookings as UmsatTest plus one in May, which lifts the input tax for the year from
// 101,00 to 121,00.
class KammUTest : public StatementFixture {
protected:
    void SetUp() override {
        StatementFixture::SetUp();
        auto rows = Year2023();
        // Self-assessed input tax of an expense account counts with its input-tax column.
        rows.push_back({"7600", "A", QDate(2023, 5, 3), 100.00, 100.00, 20.00, "W", 20, "2", "01", 20.00});
        MakeYear(2023, rows);
    }
};

// The sheet takes the three months that end with maxMonth: January to March gives 40,00, while "up
// to May" covers March to May and gives 61 + 20 = 81,00, without February's 40,00. The whole year
// gives 40 + 61 + 20 = 121,00. At 0,29 % these are 0,116, 0,2349 and 0,3509, printed as 0,12, 0,23
// and 0,35.
TEST_F(KammUTest, QuarterAndYear) {
    struct Case {
        const char* name;
        TPeriodKind period;
        int minMonth, maxMonth;
        const char* title;
        const char* zeitr; // empty: hidden
        QStringList levyLine;
        const char* levy;
    };
    const Case cases[] = {
        {"first quarter",
         TPeriodKind::SinQua,
         1,
         3,
         "Kammerumlage",
         "Jänner bis März 2023",
         {"Kammerumlage", "0,29%", "von", "40,00", "für", "das", "1.", "Quartal"},
         "0,12"},
        {"up to May",
         TPeriodKind::MinMax,
         1,
         5,
         "Kammerumlage",
         "",
         {"Kammerumlage", "0,29%", "von", "81,00", "für", "das", "1.", "Quartal"},
         "0,23"},
        {"whole year",
         TPeriodKind::AllYear,
         1,
         12,
         "Kammerumlage 2023",
         "",
         {"Kammerumlage", "0,29%", "von", "121,00", "für", "das", "Jahr", "2023"},
         "0,35"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAswOptions o = Options();
        o.period = c.period;
        o.minMonth = c.minMonth;
        o.maxMonth = c.maxMonth;
        TPKammU form(o);
        const QString text = Pdf(form, "kammu");
        // The whole title line is compared, so a year may stand in it only when the whole year is
        // chosen.
        EXPECT_EQ(Words(TextLine(text, "Kammerumlage")).join(' '), c.title) << text.toStdString();
        if (*c.zeitr) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.zeitr)));
        }
        EXPECT_TRUE(text.contains("Berechnung Kammerumlage I"));
        // The levy line is cut at the length of its expected wording: the first part must be the
        // sentence with its base amount, and what is left must be exactly the levy and the
        // currency.
        EXPECT_EQ(Words(TextLine(text, "0,29%")).mid(0, c.levyLine.size()), c.levyLine);
        EXPECT_EQ(Words(TextLine(text, "0,29%")).mid(c.levyLine.size()), (QStringList{c.levy, "EUR"}));
        EXPECT_EQ(Words(TextLine(text, "bisheriger Gesamtumsatz")),
                  (QStringList{"bisheriger", "Gesamtumsatz", "2.010,03", "EUR"}));
        EXPECT_TRUE(text.contains(QString::fromUtf8("Finanzamt Österreich")));
        if (c.period == TPeriodKind::AllYear)
            SavePages(form.GetReport(), "chamber-levy");
    }
}

// On 10 February with January chosen, no quarter is complete yet, and the wording says so instead
// of naming one.
TEST_F(KammUTest, CurrentYearBeforeMarchHasNoWholeQuarter) {
    MakeYear(2024, {{"7600", "A", QDate(2024, 1, 10), 120.00, 100.00, 20.00, "V", 20, "2"}});
    sys::SetToday(QDate(2024, 2, 10));
    TAswOptions o = Options(2024);
    o.period = TPeriodKind::SinMon;
    o.minMonth = o.maxMonth = 1;
    EXPECT_EQ(TPKammU(o).PeriodWords(), "Kein vollständiges Quartal vorhanden");
    sys::SetToday(QDate(2024, 6, 1));
    // minMonth stays 1 and the period stays a single month, yet the figures cover March to May:
    // the first month is counted back from maxMonth. The wording names the first quarter, the last
    // one complete by May.
    o.maxMonth = 5;
    const TPKammU may(o);
    EXPECT_EQ(may.PeriodWords(), QString::fromUtf8("für das 1. Quartal"));
    EXPECT_EQ(may.Figures().firstMonth, 3);
    EXPECT_EQ(may.Figures().lastMonth, 5);
}

} // namespace
