/*
 * Builds a small set of books for one client, prints the balance list from it as a PDF and
 * compares the words read back with sums worked out by hand. SetUp writes the tables and bookings
 * anew for each test; a test then takes Options(), changes the switches it is about and hands them
 * to Pdf(), which builds the form, exports it and returns its text. Words() cuts one printed line
 * into words, so that a check covers the whole line. The last two tests look at prepared page
 * items and the preview picture instead. The current day is shared program state, set in SetUp and
 * released in TearDown.
 */
#include "core/model/CodeSets.h"
#include "core/model/SqlHelpers.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "platform/system/Clock.h"
#include "reports/JournalFixture.h"
#include "reports/rbSalden.h"
#include "support/PdfWords.h"
#include "support/PictureChecks.h"
#include "support/ProgramFixture.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Client 001, year 2024, today 15 June 2024. Accounts by kind letter and digit, and their bookings:
//   4000 E/1: 120.00 (net 100.00, tax 20.00) and 240.00 (200.00, 40.00)
//   4010 E/0: 50.00 (50.00)
//   7600 A/2: 60.00 (50.00, 10.00) in March
//   5100 A/2: 200.00 (200.00, input tax 40.00 less self-assessed 40.00)
//   0400 I/3: +50.00 and -50.00, all three totals 0
//   9999 P/5 (a system account): 30.00 (30.00)
class BalanceListTest : public ProgramFixture {
protected:
    // The order matters: the base fixture provides tmp_, the directory has to exist before the
    // year tables are made in it, and the tables before account rows and bookings can go in. The
    // ASSERTs end SetUp early if one of these steps fails.
    void SetUp() override {
        ProgramFixture::SetUp();
        // The fixed day sets the end of the default period: the first test expects "bis 15. Juni
        // 2024" whatever day the test runs.
        sys::SetToday(QDate(2024, 6, 15));
        dir_ = tmp_.path() + "daten/001/";
        ASSERT_TRUE(QDir().mkpath(dir_));
        ASSERT_TRUE(CreateYearTables(dir_, "001", 2024));
        // The rows go in out of number order, with 7600 before 5100 and 0400 last, so a sorted
        // list cannot come from the order of insertion. No row is added here for 9999, yet its
        // line is expected with a name.
        for (const char* values : {"('4000','Erlöse 20%','1','E')", "('4010','Erlöse frei','0','E')",
                                   "('7600','Büromaterial','2','A')", "('5100','Wareneinkauf EU','2','A')",
                                   "('0400','Kleingeräte','3','I')"})
            SqlInsertFile(dir_ + BuildClientYearFileName("001", 2024, 'O'),
                          QStringLiteral("(knr,kbe,kea,kart) VALUES %1").arg(QString::fromUtf8(values)));
        // Two accounts end at zero in different ways. 0400 has two bookings that cancel out, so
        // its count is 2 with zero totals. 5100 has a gross and net of 200.00 and only its tax
        // comes to 0 (40.00 - 40.00), which keeps it apart from a zero account.
        AppendBookings(dir_, "001", 2024,
                       {
                           Row("4000", QDate(2024, 1, 15), 120.00, 100.00, 20.00),
                           Row("4000", QDate(2024, 4, 15), 240.00, 200.00, 40.00),
                           Row("4010", QDate(2024, 2, 1), 50.00, 50.00, 0),
                           Row("7600", QDate(2024, 3, 20), 60.00, 50.00, 10.00),
                           Row("5100", QDate(2024, 5, 2), 200.00, 200.00, 40.00, 40.00),
                           Row("0400", QDate(2024, 2, 2), 50.00, 50.00, 0),
                           Row("0400", QDate(2024, 2, 3), -50.00, -50.00, 0),
                           Row("9999", QDate(2024, 6, 1), 30.00, 30.00, 0),
                       });
    }
    void TearDown() override {
        // Without this the fixed day would stay in force for later tests in the same process.
        sys::SetToday(std::nullopt);
        ProgramFixture::TearDown();
    }

    // The net amount is assigned after the aggregate initialisation, whose positional list ends at
    // bst1. The last parameter is the self-assessed tax, which is taken off the input tax: 40.00
    // and 40.00 print as 0,00.
    static JournalRow Row(const char* knr, QDate bda, double bbr, double bne, double bst, double bst1 = 0) {
        JournalRow r{knr, "01", "0001", bda, "01", "Text", bbr, "V", bst, bst1};
        r.bne = bne;
        return r;
    }

    // Leaves the period and the print switches at their defaults, so each test states only what it
    // changes. The default period is the year up to today.
    TAswOptions Options() const {
        TAswOptions o;
        o.pathMand = dir_;
        o.fnr = "001";
        o.clientCaption = "[001] Alpha GmbH";
        o.selYear = 2024;
        return o;
    }

    // Each call builds a new form, so options changed between two calls take effect. Give each
    // call within a test its own file name to keep the exports apart.
    QString Pdf(const TAswOptions& o, const QString& name) {
        TPSalde form(o);
        const QString path = tmp_.path() + name;
        rpt::ExportPdf(form.GetReport(), path);
        return PdfText(path);
    }

    // The words of the line that holds `needle`.
    static QStringList Words(const QString& text, const QString& needle) {
        // Runs of spaces count as one break, so column gaps do not matter, but a name of two words
        // gives two entries: "Erlöse 20%" becomes "Erlöse", "20%".
        return LineWith(text, needle).split(' ', Qt::SkipEmptyParts);
    }

    QString dir_;
};

} // namespace

// The default list: net amounts, tax and booking counts per account, with no totals by kind.
TEST_F(BalanceListTest, AccountsWithCountAndTotals) {
    const QString text = Pdf(Options(), "salden.pdf");
    EXPECT_TRUE(text.contains("Saldenliste"));
    EXPECT_TRUE(text.contains("[001] Alpha GmbH"));
    // The whole year up to today.
    EXPECT_TRUE(text.contains(QString::fromUtf8("1. Jänner 2024 bis 15. Juni 2024")));
    for (const char* head :
         {"Kto", "Art", "Kontenbezeichnung", "Anzahl", "Buchungen", "brutto", "netto", "Steuer"})
        EXPECT_TRUE(text.contains(head)) << head;
    // Once for each of the three amount columns: gross, net and tax.
    EXPECT_EQ(text.count("EUR"), 3);
    // For 4000 the two bookings add up to 120 + 240 = 360 gross, 100 + 200 = 300 net and 20 + 40 =
    // 60 tax. 0400 is expected too, since zero accounts print unless they are switched off.
    const std::pair<const char*, QStringList> lines[] = {
        {"4000", {"4000", "E", "Erlöse", "20%", "2", "360,00", "300,00", "60,00"}},
        {"4010", {"4010", "E", "Erlöse", "frei", "1", "50,00", "50,00", "0,00"}},
        {"7600", {"7600", "A", "Büromaterial", "1", "60,00", "50,00", "10,00"}},
        {"5100", {"5100", "A", "Wareneinkauf", "EU", "1", "200,00", "200,00", "0,00"}},
        {"0400", {"0400", "I", "Kleingeräte", "2", "0,00", "0,00", "0,00"}},
        {"9999", {"9999", "P", "Verrechnung", "Kassa/Bank", "1", "30,00", "30,00", "0,00"}},
    };
    for (const auto& [knr, words] : lines)
        EXPECT_EQ(Words(text, knr), words) << knr;
    // In the order of the account numbers; no kind totals by default.
    EXPECT_LT(text.indexOf("0400"), text.indexOf("4000"));
    EXPECT_LT(text.indexOf("5100"), text.indexOf("7600"));
    // The bracketed letter marks a line of kind totals, so its absence shows that the default has
    // none.
    EXPECT_FALSE(text.contains("[E]"));
}

// ktoArt 2 totals by letter and 1 by digit. The digits split income further: [E] 410,00 is [0]
// 50,00 plus [1] 360,00. Kinds without an account still print, with count 0 and zero sums.
TEST_F(BalanceListTest, KindTotalsByLetterAndByDigit) {
    TAswOptions o = Options();
    o.ktoArt = 2;
    QString text = Pdf(o, "letters.pdf");
    // Count, gross, net, tax of the accounts of each letter.
    const std::pair<const char*, QStringList> letters[] = {
        {"[E]", {"[E]", "Einnahmen", "3", "410,00", "350,00", "60,00"}},
        {"[A]", {"[A]", "Ausgaben", "2", "260,00", "250,00", "10,00"}},
        {"[I]", {"[I]", "Anlagegüter", "2", "0,00", "0,00", "0,00"}},
        {"[L]", {"[L]", "Lieferanten", "0", "0,00", "0,00", "0,00"}},
        {"[P]", {"[P]", "Privat-", "bzw.", "Verrechnung", "1", "30,00", "30,00", "0,00"}},
        {"[K]", {"[K]", "Kunden", "0", "0,00", "0,00", "0,00"}},
    };
    // The bracketed code is the search text because the bare letter would occur in many other
    // lines. For [A] the sums are 60 + 200 = 260 gross, 50 + 200 = 250 net and 10 + 0 = 10 tax.
    for (const auto& [code, words] : letters)
        EXPECT_EQ(Words(text, code), words) << code;
    EXPECT_FALSE(text.contains("[0]"));

    // The same options are used again with one switch changed; Pdf() builds a second form from
    // them.
    o.ktoArt = 1;
    text = Pdf(o, "digits.pdf");
    const std::pair<const char*, QStringList> digits[] = {
        {"[0]", {"[0]", "Einnahmen", "KEIN", "UMSATZ", "1", "50,00", "50,00", "0,00"}},
        {"[1]", {"[1]", "Einnahmen", "UMSATZ", "2", "360,00", "300,00", "60,00"}},
        {"[2]", {"[2]", "Ausgaben", "2", "260,00", "250,00", "10,00"}},
        {"[3]", {"[3]", "Anlagegüter", "2", "0,00", "0,00", "0,00"}},
        {"[4]", {"[4]", "NUR", "Vorsteuer", "(Lieferant)", "0", "0,00", "0,00", "0,00"}},
        {"[5]", {"[5]", "Privat-", "bzw.", "Verrechnung", "1", "30,00", "30,00", "0,00"}},
        {"[6]", {"[6]", "NUR", "Umsatzsteuer", "(Kunden)", "0", "0,00", "0,00", "0,00"}},
        {"[7]", {"[7]", "Eigenverbrauch", "0", "0,00", "0,00", "0,00"}},
    };
    for (const auto& [code, words] : digits)
        EXPECT_EQ(Words(text, code), words) << code;
    // The kind column shows the digit.
    EXPECT_EQ(Words(text, "4010").value(1), "0");
    EXPECT_FALSE(text.contains("[E]"));
}

// Setting with0Saldo to true leaves the zero accounts out. Leaving out 0400 also takes its two
// bookings out of the count of [I], which falls from 2 to 0 while the sums stay 0,00.
TEST_F(BalanceListTest, ZeroAccountsLeftOutAlsoFromTheTotals) {
    TAswOptions o = Options();
    o.with0Saldo = true;
    o.ktoArt = 2;
    const QString text = Pdf(o, "nozero.pdf");
    EXPECT_TRUE(LineWith(text, "0400").isEmpty());
    EXPECT_EQ(Words(text, "[I]"),
              QStringList({"[I]", QString::fromUtf8("Anlagegüter"), "0", "0,00", "0,00", "0,00"}));
    // An account whose tax alone is 0 still prints.
    EXPECT_FALSE(LineWith(text, "5100").isEmpty());
}

// Both ends of an exact period count as inside it. From 16 January to 15 April, 4000 keeps only
// its second booking; 4010, 7600 and 0400 stay, while 5100 (May) and 9999 (June) drop out.
TEST_F(BalanceListTest, ExactDatesAndGroupsByKind) {
    TAswOptions o = Options();
    o.period = TPeriodKind::Datum;
    o.dateFrom = QDate(2024, 1, 16);
    o.dateTo = QDate(2024, 4, 15);
    o.grupSal = true;
    const QString text = Pdf(o, "grouped.pdf");
    // 15 January is before the first day, 15 April is the last.
    EXPECT_EQ(Words(text, "4000"), QStringList({"4000", "E", QString::fromUtf8("Erlöse"), "20%", "1",
                                                "240,00", "200,00", "40,00"}));
    EXPECT_TRUE(LineWith(text, "5100").isEmpty());
    EXPECT_TRUE(LineWith(text, "9999").isEmpty());
    // One group per kind digit, named, with its sums.
    for (int kind : {0, 1, 2, 3})
        EXPECT_FALSE(LineWith(text, GetKontoArtName(kind)).isEmpty()) << kind;
    // Only part of each sum line is checked: 240,00 is the gross sum of kind 1, and 50,00 the net
    // sum of kind 2, whose gross is 60,00.
    EXPECT_TRUE(LineWith(text, "Summe : " + GetKontoArtName(1)).contains("240,00"));
    EXPECT_TRUE(LineWith(text, "Summe : " + GetKontoArtName(2)).contains("50,00"));
    // By number alone 4000 would come first, so the kind has to sort before the account number.
    EXPECT_LT(text.indexOf("4010"), text.indexOf("4000")) << "kind 0 before kind 1";
}

// Prints one Schilling year twice, first in its own currency and then with euroSal converted at
// the fixed rate of 13.7603 Schilling to the euro.
TEST_F(BalanceListTest, SchillingYearInEuro) {
    ASSERT_TRUE(CreateYearTables(dir_, "001", 1999));
    AppendBookings(dir_, "001", 1999, {Row("4000", QDate(1999, 5, 2), 13760.30, 11466.92, 2293.38)});
    TAswOptions o = Options();
    o.selYear = 1999;
    QString text = Pdf(o, "ats.pdf");
    EXPECT_EQ(text.count("ATS"), 3);
    EXPECT_TRUE(LineWith(text, "4000").contains("13.760,30"));

    // The currency heads have to change along with the amounts: three times EUR and no ATS left.
    o.euroSal = true;
    text = Pdf(o, "euro.pdf");
    EXPECT_EQ(text.count("EUR"), 3);
    EXPECT_FALSE(text.contains("ATS"));
    // 13 760.30 / 13.7603 = 1 000.00; 11 466.92 / 13.7603 = 833.33; 2 293.38 / 13.7603 = 166.67.
    // (The year 1999 has no account rows: the line is number, count and amounts.)
    EXPECT_EQ(Words(text, "4000"), QStringList({"4000", "1", "1.000,00", "833,33", "166,67"}));
}

// Goes through the page items instead of a PDF's text, since colours leave no trace in words. One
// report serves the three devices in turn.
TEST_F(BalanceListTest, ShadingAndFooterOnlyOnScreenAndPaper) {
    TAswOptions o = Options();
    o.ktoArt = 2;
    TPSalde form(o);
    rpt::Report& r = form.GetReport();
    struct Case {
        rpt::DeviceType device;
        bool paper;
    };
    for (const Case c : {Case{rpt::DeviceType::Screen, true}, Case{rpt::DeviceType::Printer, true},
                         Case{rpt::DeviceType::PDF, false}}) {
        r.deviceType = c.device;
        // Called after the device has changed and before Prepare(), so that the pages are laid out
        // for the new device.
        r.Invalidate();
        int fills = 0, silver = 0;
        // Each comparison adds 0 or 1 to its counter. Only the first page is counted. Shading must
        // be an item of kind Fill, while the silver bar is known by its colour alone.
        for (const rpt::PageItem& item : r.Prepare().pages.front().items) {
            fills += item.kind == rpt::PageItem::Kind::Fill && item.fill == kAltRowColor;
            silver += item.fill == QColor(192, 192, 192);
        }
        // Every other of the six accounts shaded; the footer's silver bar.
        EXPECT_EQ(fills, c.paper ? 3 : 0) << int(c.device);
        EXPECT_EQ(silver, c.paper ? 1 : 0) << int(c.device);
    }
}

// Kind totals are switched on so that the picture covers them too. The helper returns a list of
// faults, which is printed line by line if it is not empty.
TEST_F(BalanceListTest, PreviewPicture) {
    TAswOptions o = Options();
    o.ktoArt = 2;
    TPSalde form(o);
    const QStringList faults = testsupport::PreviewPictureFaults(form.GetReport(), "rbSalden",
                                                                 QSize(900, 1200), rpt::ZoomMode::PageWidth);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}
