/*
 * Builds a client folder with booking tables for two years, runs the goods book form over it and
 * checks the words of the exported PDF. SetUp writes the bookings and fixes the current date,
 * Options gives the settings for one year and a range of accounts, and Pdf turns such settings
 * into the text of a finished report. The tests change the period, the start number or the year
 * and look at which invoices appear, in what order and with which numbers. Two tests also compare
 * listings of the client folder, because the form keeps a temporary table there while it lives.
 */
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "platform/system/Clock.h"
#include "reports/JournalFixture.h"
#include "reports/rbWaren.h"
#include "support/PdfWords.h"
#include "support/PictureChecks.h"
#include "support/ProgramFixture.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Client 001 with the years 2023 and 2024, today 15 June 2024. Purchases on 5100 and 5200, a revenue on
// 4000; invoices of 2023 booked in 2023 and one paid and booked in January 2024.
class GoodsBookTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        sys::SetToday(QDate(2024, 6, 15));
        dir_ = tmp_.path() + "daten/001/";
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // or table that was not made.
        ASSERT_TRUE(QDir().mkpath(dir_));
        ASSERT_TRUE(CreateYearTables(dir_, "001", 2023));
        ASSERT_TRUE(CreateYearTables(dir_, "001", 2024));
        // The rows stand in order of neither date nor document number, so the sorted lines the
        // tests expect must come from the form.
        AppendBookings(
            dir_, "001", 2023,
            {
                Row("5100", "0012", QDate(2023, 11, 6), QDate(2023, 11, 5), "Großhandel Maier", 120.00),
                Row("5200", "0004", QDate(2023, 3, 3), QDate(2023, 3, 1), "Obst Huber", 60.00, "Lieferung 7"),
                Row("4000", "0013", QDate(2023, 12, 1), QDate(2023, 12, 1), "Erlös", 500.00),
                Row("5100", "0002", QDate(2023, 1, 20), QDate(2023, 1, 18), "Papier Berger", 24.00),
            });
        // The first row has an invoice date in 2023 but a booking date in 2024 and belongs in the
        // book of 2023; the second has both dates in 2024 and stays out of it.
        AppendBookings(
            dir_, "001", 2024,
            {
                Row("5100", "0001", QDate(2024, 1, 10), QDate(2023, 12, 20), "Großhandel Maier", 240.00),
                Row("5100", "0002", QDate(2024, 1, 12), QDate(2024, 1, 5), "Neues Jahr", 36.00),
            });
    }
    void TearDown() override {
        sys::SetToday(std::nullopt);
        ProgramFixture::TearDown();
    }

    // A purchase with 20 % input tax: gross, net 5/6 of it, tax 1/6.
    static JournalRow Row(const char* knr, const char* bbn, QDate bda, QDate bbd, const char* text,
                          double gross, const char* bte2 = "") {
        // The values go in by position, and both dates are QDate: the booking date bda comes
        // first, the invoice date bbd last. Swapping them would still compile. A gross of 24.00
        // gives 4.00 tax and, by subtraction, 20.00 net, so net and tax add up to the gross.
        JournalRow r{knr, "01", bbn, bda, "01", text, gross, "V", gross / 6, 0, 20.00, bte2, bbd};
        r.bne = gross - gross / 6;
        return r;
    }

    TAswOptions Options(int year = 2023) const {
        TAswOptions o;
        o.pathMand = dir_;
        o.fnr = "001";
        o.clientCaption = "[001] Alpha GmbH";
        o.selYear = year;
        o.minWKnr = 5000;
        o.maxWKnr = 5999;
        return o;
    }

    // The form lives only for this call, so repeated calls in one test each start from a new form
    // and may reuse a file name.
    QString Pdf(const TAswOptions& o, const QString& name) {
        TPWaren form(o);
        const QString path = tmp_.path() + name;
        rpt::ExportPdf(form.GetReport(), path);
        return PdfText(path);
    }

    // Dropping the empty parts makes the result independent of the spacing between columns; in an
    // invoice line the running number is then element 0.
    static QStringList Words(const QString& text, const QString& needle) {
        return LineWith(text, needle).split(' ', Qt::SkipEmptyParts);
    }

    QString dir_;
};

} // namespace

TEST_F(GoodsBookTest, InvoicesOfTheYearFromAllYearsNumberedByInvoiceDate) {
    const QString text = Pdf(Options(), "waren.pdf");
    EXPECT_TRUE(text.contains("Wareneingangsbuch (Konto 5000 - 5999)"));
    EXPECT_TRUE(text.contains("[001] Alpha GmbH"));
    for (const char* head :
         {"LfNr.", "Datum", "Konto", "Nr.", "Beleg", "Lieferant", "brutto", "netto", "Vorsteuer"})
        EXPECT_TRUE(text.contains(head)) << head;
    // Three matches the number of amount columns: brutto, netto and Vorsteuer.
    EXPECT_EQ(text.count("EUR"), 3);
    // By invoice date, numbered from 1; the invoice of 20 December booked in 2024 is in; the revenue account
    // and the invoice of 2024 are not.
    EXPECT_EQ(Words(text, "Papier Berger"),
              QStringList({"1", "18.01.2023", "5100", "0002", "Papier", "Berger", "24,00", "20,00", "4,00"}));
    EXPECT_EQ(Words(text, "Obst Huber").value(0), "2");
    EXPECT_EQ(Words(text, "Lieferung 7"), QStringList({"Lieferung", "7"})) << "the second line";
    const QStringList maier = text.split('\n').filter(QString::fromUtf8("Großhandel Maier"));
    // Both invoices of this supplier must be there before they are read by index; they come in
    // print order, November before December.
    ASSERT_EQ(maier.size(), 2);
    EXPECT_TRUE(maier[0].trimmed().startsWith("3 ") && maier[0].contains("05.11.2023"))
        << maier[0].toStdString();
    EXPECT_TRUE(maier[1].trimmed().startsWith("4 ") && maier[1].contains("20.12.2023") &&
                maier[1].contains("240,00"))
        << maier[1].toStdString();
    EXPECT_FALSE(text.contains(QString::fromUtf8("Erlös")));
    EXPECT_FALSE(text.contains("Neues Jahr"));
    // Sums: 24 + 60 + 120 + 240 = 444.00, net 370.00, tax 74.00.
    EXPECT_EQ(Words(text, "SUMMEN :"), QStringList({"SUMMEN", ":", "444,00", "370,00", "74,00"}));
}

TEST_F(GoodsBookTest, TheNumbersGoOnFromTheStartNumberAfterJanuary) {
    struct Case {
        int fromMonth;
        int start;
        const char* first; // number of the first line
    };
    const Case cases[] = {
        {1, 57, "1"},  // from January: always 1
        {4, 57, "57"}, // from April: the start number
        {4, 1, "1"},
    };
    // Starting in April drops the invoices of 18 January and 1 March, so the November one leads
    // and carries 57. Starting in January, the same start number 57 is ignored and the count
    // begins at 1.
    for (const Case& c : cases) {
        TAswOptions o = Options();
        o.period = TPeriodKind::MinMax;
        o.minMonth = c.fromMonth;
        o.maxMonth = 12;
        o.wbNum = c.start;
        const QString text = Pdf(o, "numbers.pdf");
        // From April the first invoice is that of 5 November.
        const QString first =
            c.fromMonth == 1 ? QStringLiteral("Papier Berger") : QString::fromUtf8("Großhandel Maier");
        EXPECT_EQ(Words(text, first).value(0), c.first) << c.fromMonth << " " << c.start;
    }
}

TEST_F(GoodsBookTest, ExactDatesFilterTheInvoiceDates) {
    TAswOptions o = Options();
    o.period = TPeriodKind::Datum;
    // The first day equals the invoice date of the November purchase, which shows that the lower
    // bound is included. The last day is one before 20 December, so the other purchase drops out.
    // The start number 30 applies here as well.
    o.dateFrom = QDate(2023, 11, 5);
    o.dateTo = QDate(2023, 12, 19);
    o.wbNum = 30;
    const QString text = Pdf(o, "dates.pdf");
    const QStringList maier = text.split('\n').filter(QString::fromUtf8("Großhandel Maier"));
    ASSERT_EQ(maier.size(), 1) << "20 December lies after the last day";
    EXPECT_TRUE(maier[0].trimmed().startsWith("30 ")) << maier[0].toStdString();
    EXPECT_FALSE(text.contains("Obst Huber"));
}

TEST_F(GoodsBookTest, TheTemporaryTableGoesWithTheForm) {
    QStringList before = QDir(dir_).entryList(QDir::Files);
    {
        // The inner block ends the form's life before the folder is listed again; its table has to
        // be there after Prepare and gone after the destructor.
        TPWaren form(Options());
        form.GetReport().Prepare();
        EXPECT_GT(QDir(dir_).entryList(QDir::Files).size(), before.size());
    }
    EXPECT_EQ(QDir(dir_).entryList(QDir::Files), before);
}

TEST_F(GoodsBookTest, ASchillingYearAndADamagedYear) {
    // SetUp makes only 2023 and 2024, so this year needs its own tables. Its amounts are expected
    // in ATS, with no EUR in the text.
    ASSERT_TRUE(CreateYearTables(dir_, "001", 2001));
    AppendBookings(dir_, "001", 2001,
                   {Row("5100", "0001", QDate(2001, 4, 2), QDate(2001, 4, 1), "Alt", 1200.00)});
    const QString text = Pdf(Options(2001), "ats.pdf");
    EXPECT_EQ(text.count("ATS"), 3);
    EXPECT_FALSE(text.contains("EUR"));
    EXPECT_TRUE(LineWith(text, "Alt").contains("1.200,00"));

    // A bookings table that cannot be read stops the book, and its temporary table goes too.
    const QStringList before = QDir(dir_).entryList(QDir::Files);
    // The unreadable table belongs to 2022 while the book asked for is that of 2023: the form
    // reads other years too, as late bookings may hold invoices of the chosen year.
    testsupport::WriteFile(dir_ + BuildClientYearFileName("001", 2022, 'U'), "no table");
    const QStringList damaged = QDir(dir_).entryList(QDir::Files);
    // The error comes while the form is being constructed, so its destructor does not run and the
    // temporary table must be removed on the failure path itself.
    EXPECT_FALSE(testsupport::ErrorOf([&] { TPWaren form(Options()); }).isEmpty());
    EXPECT_EQ(QDir(dir_).entryList(QDir::Files), damaged);
    // The one additional file is the damaged table just written.
    EXPECT_EQ(damaged.size(), before.size() + 1);
}

TEST_F(GoodsBookTest, PreviewPicture) {
    TPWaren form(Options());
    const QStringList faults = testsupport::PreviewPictureFaults(form.GetReport(), "rbWaren",
                                                                 QSize(900, 1200), rpt::ZoomMode::PageWidth);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}
