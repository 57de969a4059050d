/*
 * Builds the journal query report from a condition and checks it in two ways: the order of the
 * bookings on the report itself, and the texts and sums in the exported PDF. The fixture creates
 * and fills the year 2024 before each test, and Input bundles that year's file with the condition
 * and a fixed description. One test adds the year 2001 to check the currency and the page number
 * settings.
 */
#include "reports/BooksFixture.h"
#include "reports/rbFilter.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The fixture year 2024 of the journal (eight bookings, a split with its part, two booking types).
class FilterReportTest : public books::ClientFixture {
protected:
    // The tables have to exist before bookings are appended. A failed ASSERT here keeps the test
    // body from running on an empty folder.
    void SetUp() override {
        ClientFixture::SetUp();
        ASSERT_TRUE(CreateYearTables(dir_, "001", 2024));
        AppendBookings(dir_, "001", 2024, FixtureYear2024());
    }

    // The condition may be empty, or hold WHERE and ORDER BY clauses. The hint is fixed text in
    // two lines and does not follow the condition, so it tells nothing about the bookings
    // selected.
    TFilterReportInput Input(const QString& sql, int year = 2024) const {
        TFilterReportInput in;
        in.buchFile = BuchFile(year);
        in.year = year;
        in.clientCaption = "[001] Alpha GmbH";
        in.filter.FilterSQL = sql;
        in.filter.FilterHint = "Buchungstext enthält 'a'\r\ngereiht : 'Bruttobetarg'";
        return in;
    }

    // The account numbers in print order.
    static QStringList Accounts(TPFilter& form) {
        // The pattern keeps texts of exactly four digits, so headings and other texts drop out and
        // one entry per printed booking remains.
        return books::TextsAt(form.GetReport(), 10000).filter(QRegularExpression("^\\d{4}$"));
    }
};

} // namespace

TEST_F(FilterReportTest, WithoutConditionEveryBookingInTheTablesOrder) {
    const QString buch = BuchFile(2024);
    // Taken before the form is built and compared after the export, so it covers both reading and
    // printing.
    const QByteArray before = books::FileHash(buch);
    TPFilter form(Input({}));
    // Account 7600 appears twice: two bookings on one account stay two lines.
    EXPECT_EQ(Accounts(form), QStringList({"5100", "4000", "7600", "7340", "7300", "7200", "9991", "7600"}));
    const QString text = books::PdfOf(form.GetReport(), tmp_.path() + "filter.pdf");
    EXPECT_EQ(books::FileHash(buch), before) << "the report changes nothing";

    EXPECT_TRUE(text.contains("Journalabfrage (benutzerdefiniert)"));
    EXPECT_TRUE(text.contains("[001] Alpha GmbH"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Buchungstext enthält 'a'")));
    EXPECT_TRUE(text.contains("gereiht : 'Bruttobetarg'"));
    for (const char* head : {"Konto", "Nr.", "Datum/Monat", "Beleg", "Art", "Buchungstext",
                             "Buchungstext 2. Zeile", "brutto", "netto", "Steuer", "USt-%"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(head))) << head;
    EXPECT_EQ(text.count("EUR"), 3);
    // The booking month follows the date and may differ from it: 10 March is booked in month 04.
    EXPECT_TRUE(LineWith(text, "Wareneinkauf EU").contains("10.03.2024/04"));
    EXPECT_TRUE(LineWith(text, "Wareneinkauf EU").contains("01-0003"));
    EXPECT_TRUE(LineWith(text, "Wareneinkauf EU").contains("200,00"));
    EXPECT_FALSE(LineWith(text, "Papier").isEmpty()) << "the second text line";
    // The split head shows its split sum and adds it to the gross sum; its part adds its gross amount.
    EXPECT_TRUE(LineWith(text, "Sammelrechnung").contains("300,00"));
    const QString sums = LineWith(text, "8 Buchungen");
    EXPECT_TRUE(sums.contains("927,50")) << sums.toStdString();
    EXPECT_TRUE(sums.contains("115,50")) << sums.toStdString();
    EXPECT_TRUE(text.contains("Seite 1"));

    // Returns the faults found in the preview picture; an empty list passes.
    const QStringList pictureFaults = books::PreviewPicture(form.GetReport(), "rbFilter");
    EXPECT_TRUE(pictureFaults.isEmpty()) << pictureFaults.join('\n').toStdString();
}

TEST_F(FilterReportTest, ConditionAndOrderOfTheBookingForm) {
    TPFilter form(Input("WHERE (bba = '01') ORDER BY bbr"));
    const QStringList accounts = Accounts(form);
    // Ascending by the gross amount. The condition drops one of the eight bookings, the one on
    // account 7200, and the gross sum falls by 15,00 from 927,50 to 912,50.
    EXPECT_EQ(accounts, QStringList({"9991", "7300", "7600", "7340", "4000", "7600", "5100"}));
    const QString text = books::PdfOf(form.GetReport(), tmp_.path() + "cond.pdf");
    EXPECT_FALSE(text.contains("Reparatur Leistung"));
    EXPECT_TRUE(LineWith(text, "7 Buchungen").contains("912,50"));
}

TEST_F(FilterReportTest, CurrencyAndPageNumberSettings) {
    // The schilling year lies beside 2024 in the same folder; the year passed to Input selects its
    // file and the currency expected below.
    ASSERT_TRUE(CreateYearTables(dir_, "001", 2001));
    AppendBookings(
        dir_, "001", 2001,
        {{"4000", "01", "0001", QDate(2001, 5, 2), "05", "Erlös Mai", 1200.00, "U", 200.00, 0, 20.00}});
    struct Case {
        int pageSet;
        const char* page;
    };
    // The choice "Keine" prints the plain page number, as the first choice does.
    for (const Case& c : {Case{0, "Seite 1"}, Case{1, "Seite 1 von 1"}, Case{2, "Seite 1"}}) {
        TFilterReportInput in = Input({}, 2001);
        in.appearance.pageSet = c.pageSet;
        TPFilter form(in);
        const QString text = books::PdfOf(form.GetReport(), tmp_.path() + "ats.pdf");
        EXPECT_EQ(text.count("ATS"), 3);
        EXPECT_TRUE(text.contains(c.page)) << c.pageSet;
        // "Seite 1" is also part of "Seite 1 von 1", so the check above cannot tell the settings
        // apart. This one requires the page total for setting 1 and forbids it for 0 and 2.
        EXPECT_EQ(text.contains("von 1"), c.pageSet == 1) << c.pageSet;
        EXPECT_TRUE(LineWith(text, QString::fromUtf8("Erlös Mai")).contains("1.200,00"));
    }
}
