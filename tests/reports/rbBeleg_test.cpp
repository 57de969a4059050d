/*
 * Builds one client's booking year in a temporary folder, runs the booking-type book over it and
 * compares the results with hand-computed amounts. Constructing a TPBeleg from options already
 * writes: running balances go into BSA of the bookings and opening balances into ASA_H of the
 * types, so the tests read those columns back straight after construction. The printed side is
 * then checked through the exported PDF's text, the spreadsheet, the bookmarks, the mail hand-over
 * and the preview. The fixture's option helpers build on one another: a base for all types,
 * narrowed to one type, then to a range of months.
 */
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/Table.h"
#include "platform/report/ReportFixture.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportSheet.h"
#include "platform/system/Clock.h"
#include "reports/JournalFixture.h"
#include "reports/rbBeleg.h"
#include "support/PdfWords.h"
#include "support/PictureChecks.h"
#include "support/ProgramFixture.h"

#include <QDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>

using testsupport::ErrorOf;

namespace {

// Parses the amount from decimal text, so an expected value such as 0.01 never passes through a
// double.
Money M(const char* text) {
    return Money::FromDecimalText(QString::fromLatin1(text));
}

// Client 001, year 2024, today 15 June 2024. Booking types: 01 Kassa with balance from 100.00, 02 Bank with
// balance from 80.00, 03 Ausgangsrechnungen without, 04 Sparbuch with balance from 40.00 and no bookings.
class BelegBookTest : public ProgramFixture {
protected:
    // A failed ASSERT here ends SetUp, and the test body does not run, so no test works on a
    // half-built year.
    void SetUp() override {
        ProgramFixture::SetUp();
        sys::SetToday(QDate(2024, 6, 15));
        // The trailing slash matters: table names are appended to dir_ without a separator.
        dir_ = tmp_.path() + "daten/001/";
        ASSERT_TRUE(QDir().mkpath(dir_));
        ASSERT_TRUE(CreateYearTables(dir_, "001", 2024));
        // Kassa's ASA_H of 7.00 is deliberately unlike any balance computed from these bookings.
        // It lets a test tell an untouched opening balance from a newly written one.
        for (const char* values : {"('01','Kassa',True,100.00,7.00)", "('02','Bank',True,80.00,0)",
                                   "('03','Ausgangsrechnungen',False,0,0)", "('04','Sparbuch',True,40.00,0)"})
            SqlInsertFile(
                dir_ + Table('R'),
                QStringLiteral("(BBA,ABE_LANG,AART,ASA_A,ASA_H) VALUES %1").arg(QLatin1String(values)));
        // Kassa's 0003 stands ahead of 0002 on purpose. From 200.00 in March, date order gives
        // 230.00 and then 180.00; the order of this list would give 150.00 after 0003 and 180.00
        // after 0002.
        AppendBookings(dir_, "001", 2024,
                       {
                           Row("01", "0001", QDate(2024, 2, 10), "Einlage", 50.00, 0),
                           Row("01", "0003", QDate(2024, 3, 20), "Miete", 0, 50.00),
                           Row("01", "0002", QDate(2024, 3, 5), "Erlös bar", 30.00, 0),
                           Split("01", "0003", QDate(2024, 3, 20), "Teil Miete"),
                           Row("02", "0001", QDate(2024, 3, 10), "Gebühr", 0, 20.00),
                           Row("02", "0002", QDate(2024, 4, 2), "Zahlung Kunde", 100.00, 0),
                           Row("03", "0001", QDate(2024, 3, 15), "Rechnung 17", 70.00, 0),
                       });
        // An earlier run's balance on the February booking, outside the periods below.
        SqlUpdateFile(dir_ + Table('U'), "bsa = 999.00", "(bbn = '0001') AND (bba = '01')");
    }
    // The set day lives outside the fixture object, so it has to be taken back here or it would
    // carry over into later tests of the same process.
    void TearDown() override {
        sys::SetToday(std::nullopt);
        ProgramFixture::TearDown();
    }

    // Gives the bare file name, so callers put dir_ in front. 'U' holds the bookings and 'R' the
    // booking types. Inside the class this name hides the table class, which is therefore written
    // db::Table.
    static QString Table(char letter) { return BuildClientYearFileName("001", 2024, QChar(letter)); }

    // h1 is money coming in and raises the balance, h2 is money going out and lowers it; both are
    // given as positive amounts. Callers fill one and leave the other 0, and the booking's own
    // amount is taken from the filled one: (0, 50.00) gives an amount and a BBR_SPL of 50.00.
    static JournalRow Row(const char* bba, const char* bbn, QDate bda, const char* text, double h1,
                          double h2) {
        JournalRow r{"2700", bba, bbn, bda, "01", text, h1 > 0 ? h1 : h2};
        r.h1 = h1;
        r.h2 = h2;
        r.bbrSpl = h1 > 0 ? h1 : h2;
        return r;
    }
    // A split part: no amounts of the booking type and BBR_SPL 0.
    static JournalRow Split(const char* bba, const char* bbn, QDate bda, const char* text) {
        JournalRow r{"7600", bba, bbn, bda, "03", text, 50.00};
        // A BM1 other than 0 marks the split part, and Balances() skips it by that. The part
        // shares number 0003 with the rent booking, so without the mark both would compete for one
        // map entry.
        r.bm1 = 11;
        return r;
    }

    // With neither type nor sums chosen, these options stand for the book of all types.
    TAswOptions Options() const {
        TAswOptions o;
        o.pathMand = dir_;
        o.fnr = "001";
        o.clientCaption = "[001] Alpha GmbH";
        o.selYear = 2024;
        return o;
    }
    // The type is given twice, as a key that takes part in choosing the layout and as a ready SQL
    // condition on the bookings, so both must name the same type. saldo decides between the layout
    // with running balances and the plain one.
    TAswOptions Type(const char* bba, const char* name, bool saldo) const {
        TAswOptions o = Options();
        o.bookTypeArt = bba;
        o.bookTypeSQL = QStringLiteral("(bba = '%1')").arg(QLatin1String(bba));
        o.bookTypeTxt = name;
        o.belegWithSaldo = saldo;
        return o;
    }
    // Works on a copy, so the caller's options stay as they were. Both months are included: 3, 3
    // means 1 to 31 March.
    static TAswOptions Months(TAswOptions o, int from, int to) {
        o.period = TPeriodKind::MinMax;
        o.minMonth = from;
        o.maxMonth = to;
        return o;
    }

    QString Pdf(TPBeleg& form, const QString& name) {
        const QString path = tmp_.path() + name;
        rpt::ExportPdf(form.GetReport(), path);
        return PdfText(path);
    }

    // BSA by document number of a type's bookings (split parts left out).
    std::map<QString, Money> Balances(const char* bba) const {
        // Opens the table file anew at each call, so it shows what is stored at that moment. Where
        // bookings of a type share a number, the one read last stays in the map.
        std::map<QString, Money> out;
        db::Table t(dir_ + Table('U'));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            if (t.AsString("BBA") == QLatin1String(bba) && t.AsInteger("BM1") == 0)
                out[t.AsString("BBN")] = Money::FromDouble(t.AsFloat("BSA"));
        return out;
    }
    // Returns ASA_H of every row in the type table, including a type AA that SetUp does not insert
    // itself.
    std::map<QString, Money> OpeningBalances() const {
        std::map<QString, Money> out;
        db::Table t(dir_ + Table('R'));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            out[t.AsString("BBA")] = Money::FromDouble(t.AsFloat("ASA_H"));
        return out;
    }

    QString dir_;
};

} // namespace

// A chosen type is looked at first: the balance flag then picks Saldo or Plain, and asking for
// sums leaves type 03 at Plain. Only without a type does withSum decide, between YearSums and
// AllTypes.
TEST(BelegBookLayout, ChosenByTypeBalanceAndYearSums) {
    struct Case {
        const char* type;
        bool saldo, withSum;
        TPBeleg::Layout layout;
    };
    const Case cases[] = {
        {"01", true, false, TPBeleg::Layout::Saldo},   {"03", false, false, TPBeleg::Layout::Plain},
        {"03", false, true, TPBeleg::Layout::Plain},   {"", false, true, TPBeleg::Layout::YearSums},
        {"", false, false, TPBeleg::Layout::AllTypes},
    };
    for (const Case& c : cases) {
        TAswOptions o;
        o.bookTypeArt = c.type;
        o.belegWithSaldo = c.saldo;
        o.withSum = c.withSum;
        EXPECT_EQ(TPBeleg::LayoutOf(o), c.layout) << c.type << c.saldo << c.withSum;
    }
    // One cent to either side of zero pins the limits: the balanced caption belongs to exactly
    // zero.
    EXPECT_EQ(TPBeleg::ChangeCaption(M("0.01")), QString::fromUtf8("Vermögenszuwachs"));
    EXPECT_EQ(TPBeleg::ChangeCaption(Money()), QString::fromUtf8("ausgeglichenes Vermögen"));
    EXPECT_EQ(TPBeleg::ChangeCaption(M("-0.01")), QString::fromUtf8("Vermögensminderung"));
}

TEST_F(BelegBookTest, CashBookWritesAndPrintsItsRunningBalances) {
    // March, Kassa from 200.00: +30.00 gives 230.00, -50.00 gives 180.00; the split part never counts.
    TAswOptions o = Months(Type("01", "Kassa", true), 3, 3);
    // The given opening balance drives only the running balances of this book. What is stored in
    // ASA_H is computed from the tables instead, which is why Kassa shows 150.00 there and not
    // 200.00.
    o.asaH = M("200.00");
    TPBeleg form(o);
    EXPECT_EQ(Balances("01"), (std::map<QString, Money>{{"0001", M("999.00")}, // outside the period: kept
                                                        {"0002", M("230.00")},
                                                        {"0003", M("180.00")}}));
    // Every type's opening balance at the first of March: ASA_A plus what came and went before.
    EXPECT_EQ(OpeningBalances(), (std::map<QString, Money>{{"AA", Money()},
                                                           {"01", M("150.00")}, // 100.00 + 50.00 of February
                                                           {"02", M("80.00")},
                                                           {"03", Money()},
                                                           {"04", M("40.00")}}));

    const QString text = Pdf(form, "kassa.pdf");
    EXPECT_TRUE(text.contains("Belegkreis Kassa"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("1. März 2024 bis 31. März 2024")));
    EXPECT_TRUE(LineWith(text, "Anfangssaldo zum").contains(QString::fromUtf8("1. März 2024")));
    EXPECT_TRUE(LineWith(text, "Anfangssaldo zum").contains("200,00"));
    for (const char* head :
         {"Kto", "Datum", "Beleg", "Buchungstext", "2. Zeile", "Ausgaben", "Einnahmen", "Saldo"})
        EXPECT_TRUE(text.contains(head)) << head;
    EXPECT_EQ(text.count("EUR"), 3);
    const QString cash = LineWith(text, QString::fromUtf8("Erlös bar"));
    EXPECT_TRUE(cash.contains("05.03.2024") && cash.contains("30,00") && cash.contains("230,00"))
        << cash.toStdString();
    const QString rent = LineWith(text, "Miete");
    EXPECT_TRUE(rent.contains("50,00") && rent.contains("180,00")) << rent.toStdString();
    // The split part is left out although its date lies in March; the deposit is left out because
    // it belongs to February.
    EXPECT_FALSE(text.contains("Teil Miete"));
    EXPECT_FALSE(text.contains("Einlage"));
    // Sums and the closing balance, the last booking's balance.
    const QString sums = LineWith(text, QString::fromUtf8("Summen zum 31. März 2024"));
    // Expenditure 50,00, receipts 30,00 and the closing balance 200.00 + 30.00 - 50.00 = 180,00
    // share one line.
    EXPECT_TRUE(sums.contains("50,00") && sums.contains("30,00") && sums.contains("180,00"))
        << sums.toStdString();
    EXPECT_TRUE(text.contains("[ Saldo ]"));
}

TEST_F(BelegBookTest, ExactDatesChooseTheBookingsAndTheOpeningBalance) {
    TAswOptions o = Type("01", "Kassa", true);
    // With this period kind the two dates bound the book instead of whole months. Both ends are
    // chosen to bite: the first day falls just after the booking of 5 March, the last day on the
    // booking of 20 March, which still counts.
    o.period = TPeriodKind::Datum;
    o.dateFrom = QDate(2024, 3, 6);
    o.dateTo = QDate(2024, 3, 20);
    o.asaH = M("10.00");
    TPBeleg form(o);
    // Only the booking of 20 March lies in the dates: 10.00 - 50.00.
    EXPECT_EQ(Balances("01")["0003"], M("-40.00"));
    EXPECT_EQ(Balances("01")["0002"], Money()) << "5 March is before the first day";
    // Opening balance at 6 March: 100.00 + 50.00 + 30.00.
    EXPECT_EQ(OpeningBalances()["01"], M("180.00"));
    const QString text = Pdf(form, "dates.pdf");
    EXPECT_TRUE(LineWith(text, "Anfangssaldo zum").contains(QString::fromUtf8("6. März 2024")));
    EXPECT_FALSE(text.contains(QString::fromUtf8("Erlös bar")));
    EXPECT_TRUE(LineWith(text, "Miete").contains("-40,00"));
}

TEST_F(BelegBookTest, AFailureOnTheWayLeavesTheOldValues) {
    // The balance after the second booking no longer fits BSA (15 places with 2 decimals): nothing may be
    // written, neither the first booking's balance nor any opening balance.
    TAswOptions o = Type("01", "Kassa", true);
    o.period = TPeriodKind::MinMax;
    o.minMonth = 2;
    o.maxMonth = 12;
    // 999999999990.00 fills the 15 places exactly, decimal point included; 1000000000020.00 would
    // need 16. The failure thus comes only after a first balance has been worked out, which is
    // what makes a partial write possible to detect.
    o.asaH = M("999999999940.00"); // +50.00 fits, +30.00 more does not
    // Both snapshots must be taken before the constructor runs, since it is the constructor that
    // writes.
    const auto balancesBefore = Balances("01");
    const auto openingBefore = OpeningBalances();
    EXPECT_FALSE(ErrorOf([&] { TPBeleg form(o); }).isEmpty());
    EXPECT_EQ(Balances("01"), balancesBefore);
    EXPECT_EQ(OpeningBalances(), openingBefore);
    // Shows that the comparison above means something: a completed run from February would have
    // stored 100.00 for Kassa, not 7.00.
    EXPECT_EQ(openingBefore.at("01"), M("7.00"));

    // A chosen type without bookings in the period is refused, also without writing.
    TAswOptions empty = Months(Type("04", "Sparbuch", true), 3, 3);
    // Sparbuch has an opening balance but no booking at all, so the balance alone does not make a
    // book.
    EXPECT_EQ(ErrorOf([&] { TPBeleg form(empty); }), "Kein Datensatz vorhanden");
    EXPECT_EQ(OpeningBalances(), openingBefore);
}

TEST_F(BelegBookTest, AllTypesGroupedWithOpeningAndClosingBalances) {
    // From March to April: Kassa opens at 150.00 (100.00 + 50.00 of February), Bank at 80.00.
    TPBeleg form(Months(Options(), 3, 4));
    ASSERT_EQ(form.layout(), TPBeleg::Layout::AllTypes);
    const QString text = Pdf(form, "all.pdf");
    EXPECT_TRUE(text.contains("Alle Belegkreise"));
    // The matching lines keep their order on paper, so index 0 is Kassa and index 1 is Bank.
    const QStringList opening = text.split('\n').filter("Anfangssaldo zum");
    ASSERT_EQ(opening.size(), 2) << "types with a balance only";
    EXPECT_TRUE(opening[0].contains("150,00")) << opening[0].toStdString();
    EXPECT_TRUE(opening[1].contains("80,00")) << opening[1].toStdString();
    // Closing: Kassa 150.00 + 30.00 - 50.00, Bank 80.00 - 20.00 + 100.00; the invoices have none.
    const QStringList closing = text.split('\n').filter(QString::fromUtf8("Summen zum 30. April 2024"));
    ASSERT_EQ(closing.size(), 2);
    EXPECT_TRUE(closing[0].contains("130,00")) << closing[0].toStdString();
    EXPECT_TRUE(closing[1].contains("160,00")) << closing[1].toStdString();
    // The count respects case, so the "Summen zum" lines do not add to it. The three hits match
    // the three types that have bookings in the period.
    EXPECT_EQ(text.count("SUMMEN"), 3);
    EXPECT_TRUE(text.contains("Ausgangsrechnungen"));
    EXPECT_TRUE(LineWith(text, "Rechnung 17").contains("70,00"));
    EXPECT_FALSE(text.contains("Sparbuch")) << "no bookings in the period";
    EXPECT_FALSE(text.contains("Teil Miete"));
}

// The booking-type book as a spreadsheet: its widths come from the data, not from the page header.
TEST_F(BelegBookTest, SpreadsheetWidthsComeFromTheData) {
    // The skip leaves the test at once, so nothing below runs without the Python package.
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TPBeleg form(Months(Options(), 3, 4));
    const QString path = tmp_.path() + "belege.xlsx";
    rpt::ExportSpreadsheet(form.GetReport(), path);
    ExpectWidthsFromTheData(path);
}

// The book's outline: in the PDF's bookmarks (read by qpdf) a booking type per entry on the page where its
// group begins (pdftotext finds the type's name there), and beside the preview.
TEST_F(BelegBookTest, OutlineNamesEachBookingTypeOnItsPage) {
    // Enough March bank bookings that the invoices begin on a later page.
    std::vector<JournalRow> bank;
    // All 70 rows may share one number because this test reads no balances by number; they only
    // have to take up room in the Bank group.
    for (int i = 0; i < 70; ++i)
        bank.push_back(Row("02", "0100", QDate(2024, 3, 11), "Bankspesen", 0, 1.00));
    AppendBookings(dir_, "001", 2024, bank);
    TPBeleg form(Months(Options(), 3, 4));
    const QString path = tmp_.path() + "outline.pdf";
    ASSERT_TRUE(rpt::ExportPdf(form.GetReport(), path));
    const std::vector<testsupport::PdfBookmark> marks = testsupport::PdfBookmarks(path);
    // Has to stop the test on a mismatch, because the loop below uses the bookmark's index to
    // reach into the three expected types.
    ASSERT_EQ(marks.size(), 3u);
    const std::pair<const char*, const char*> types[] = {
        {"01", "Kassa"}, {"02", "Bank"}, {"03", "Ausgangsrechnungen"}};
    for (size_t k = 0; k < marks.size(); ++k) {
        SCOPED_TRACE(types[k].second);
        // The bookmark carries the type's number, while the page is recognised by the type's name.
        EXPECT_EQ(marks[k].title, types[k].first);
        EXPECT_EQ(marks[k].level, 0);
        ASSERT_GE(marks[k].page, 1);
        EXPECT_TRUE(PdfText(path, marks[k].page).contains(types[k].second));
    }
    EXPECT_EQ(marks[0].page, 1);
    EXPECT_GT(marks[2].page, 1);
    // The name is missing on the page before, so the bookmark points to where the group begins and
    // not to a page further inside it.
    EXPECT_FALSE(PdfText(path, marks[2].page - 1).contains("Ausgangsrechnungen"));

    rpt::TReportPreview preview(form.GetReport());
    ASSERT_NE(preview.outlineWidget(), nullptr);
    // Asks isHidden() and not isVisible(): the preview is never shown here, so isVisible() would
    // be false even for an outline that is switched on.
    EXPECT_FALSE(preview.outlineWidget()->isHidden());
    EXPECT_EQ(preview.outlineWidget()->topLevelItemCount(), 3);

    // A single type's book has no groups: its pages are the entries.
    TPBeleg cash(Months(Type("01", "Kassa", true), 3, 3));
    const QString cashPath = tmp_.path() + "outline-kassa.pdf";
    ASSERT_TRUE(rpt::ExportPdf(cash.GetReport(), cashPath));
    const std::vector<testsupport::PdfBookmark> pages = testsupport::PdfBookmarks(cashPath);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].title, "Seite 1");
    EXPECT_EQ(pages[0].page, 1);
}

// Mailed, the book with its outline reaches the mail program whole: its bookmarks name the booking types.
TEST_F(BelegBookTest, TheBookWithItsOutlineGoesToTheMailProgram) {
    TPBeleg form(Months(Options(), 3, 4));
    QString handed;
    std::vector<testsupport::PdfBookmark> marks;
    const rpt::MailLauncher previous =
        rpt::SetMailLauncher([&](const QString& file, const QString&, const QStringList&) {
            handed = file;
            marks = testsupport::PdfBookmarks(file);
            return true;
        });
    // ErrorOf turns an exception into text, so the next line is reached even when sending fails.
    // The launcher must be put back before any ASSERT can leave the test, as it refers to local
    // variables.
    const QString error = ErrorOf([&] { rpt::SendByMail(form.GetReport()); });
    rpt::SetMailLauncher(previous);
    ASSERT_EQ(error, "");
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].title, "01");
    EXPECT_EQ(marks[1].title, "02");
    EXPECT_EQ(marks[2].title, "03");
    EXPECT_TRUE(PdfText(handed).contains("Ausgangsrechnungen"));
    // The handed file is still there after sending, since it was read just above, so the test
    // removes it itself.
    QFile::remove(handed);
}

TEST_F(BelegBookTest, YearSumsWithTheChangeOfTheBalances) {
    TAswOptions o = Options();
    o.withSum = true;
    TPBeleg form(o);
    const QString text = Pdf(form, "sums.pdf");
    // Kassa 100.00 + 80.00 - 50.00; Bank 80.00 + 100.00 - 20.00; the invoices' net 70.00; Sparbuch without
    // bookings keeps its opening balance and shows 0,00 for both columns.
    const std::pair<const char*, std::vector<const char*>> lines[] = {
        {"Kassa", {"Ja", "100,00", "50,00", "80,00", "130,00"}},
        {"Bank", {"Ja", "80,00", "20,00", "100,00", "160,00"}},
        {"Ausgangsrechnungen", {"0,00", "70,00"}},
        {"Sparbuch", {"Ja", "40,00", "0,00", "0,00", "40,00"}},
    };
    // For types with a balance the parts are the "Ja" mark, opening balance, payments, receipts
    // and closing balance; the invoices list only an empty amount and their 70,00.
    for (const auto& [name, parts] : lines) {
        const QString line = LineWith(text, name);
        for (const char* part : parts)
            EXPECT_TRUE(line.contains(part)) << name << ": " << part << " in " << line.toStdString();
    }
    EXPECT_FALSE(LineWith(text, "Ausgangsrechnungen").contains("Ja"));
    EXPECT_FALSE(text.contains("Automatische Buchungen"));
    // Totals: openings 220.00, payments 70.00, receipts 250.00, closings 130 + 160 + 70 + 40 = 400.00.
    const QString totals = LineWith(text, "220,00");
    for (const char* part : {"70,00", "250,00", "400,00"})
        EXPECT_TRUE(totals.contains(part)) << part << " in " << totals.toStdString();
    // The change is closings less openings, 400.00 - 220.00 = 180.00; being above zero it gets the
    // caption for a gain.
    EXPECT_TRUE(LineWith(text, QString::fromUtf8("Vermögenszuwachs")).contains("180,00"));
}

TEST_F(BelegBookTest, TypeWithoutBalanceWithAndWithoutSums) {
    TAswOptions o = Type("03", "Ausgangsrechnungen", false);
    TPBeleg plain(o);
    QString text = Pdf(plain, "plain.pdf");
    EXPECT_TRUE(LineWith(text, "Rechnung 17").contains("70,00"));
    // A type kept without a balance must not show the word anywhere, neither as a column nor as an
    // opening or closing line.
    EXPECT_FALSE(text.contains("Saldo"));
    EXPECT_FALSE(text.contains("SUMMEN"));

    // The sum line of a single type's book hangs on withBelSum; withSum is the separate switch for
    // the year's sums.
    o.withBelSum = true;
    TPBeleg sums(o);
    text = Pdf(sums, "plainsums.pdf");
    // No payments: the payment sum prints three dashes.
    const QString line = LineWith(text, "SUMMEN");
    EXPECT_TRUE(line.contains("---") && line.contains("70,00")) << line.toStdString();
}

TEST_F(BelegBookTest, PreviewPictures) {
    TAswOptions cash = Months(Type("01", "Kassa", true), 3, 4);
    // Equals Kassa's balance at 1 March, 100.00 + 50.00, so this picture opens with the same
    // amount as the Kassa group in the picture of all types.
    cash.asaH = M("150.00");
    TAswOptions sums = Options();
    sums.withSum = true;
    const std::pair<TAswOptions, const char*> reports[] = {
        {cash, "rbBeleg-Kassa"}, {Months(Options(), 3, 4), "rbBeleg-Alle"}, {sums, "rbBeleg-Jahressummen"}};
    for (const auto& [options, name] : reports) {
        TPBeleg form(options);
        // The helper returns its findings as a list, so an empty list is a pass and a failure
        // prints every fault of that report before the loop goes on to the next.
        const QStringList faults = testsupport::PreviewPictureFaults(form.GetReport(), name, QSize(900, 1200),
                                                                     rpt::ZoomMode::PageWidth);
        EXPECT_TRUE(faults.isEmpty()) << name << "\n" << faults.join('\n').toStdString();
    }
}
