/*
 * Tests the account statements of TPKonto for one client year with its own accounts and bookings.
 * The fixture creates the tables, adds the accounts and then appends bookings in deliberately
 * mixed order; the tests build options from a common base and compare printed lines, the order of
 * booking texts, the selection, and the places and fonts on the pages. The pinned today decides
 * which bookings belong to a running year or month, so the dates in the fixture and the expected
 * texts have to be changed together.
 */
#include "reports/BooksFixture.h"
#include "reports/rbKonto.h"
#include "support/DataFolderFixture.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Client 001, year 2024 (today 15 June 2024): six accounts with bookings, among them a turnover account of
// VAT code 9, an EU purchase account of code B, an acquisition with a tax difference, a split with its part
// and a booking after today.
class KontoTest : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        MakeDmAZU();
        {
            // Lives only to the end of this block, so messages are scripted just while the context
            // is created and not during the tests.
            testsupport::ScriptedMessages quiet; // the missing help file is reported at creation
            CreateYContext();
        }
        dir_ = DataDir() + "001/";
        ASSERT_TRUE(QDir().mkpath(dir_));
        // Accounts and bookings go into these tables, so creating them must succeed first.
        ASSERT_TRUE(CreateYearTables(dir_, "001", 2024));
        // The argument after the name is the account kind: "1" prints as "Einnahmen", "2" as
        // "Ausgaben". Account 9991, used by the split head, is not added here, though its
        // statement carries the name "Splittbuchung".
        books::AddAccount(dir_, "001", 2024, "4000", "Erlöse 20%", "1");
        books::AddAccount(dir_, "001", 2024, "4100", "IG Lieferung", "1", "9");
        books::AddAccount(dir_, "001", 2024, "5100", "Wareneinkauf EU", "2", "B", "A");
        books::AddAccount(dir_, "001", 2024, "5200", "Erwerb", "2", "1", "A");
        books::AddAccount(dir_, "001", 2024, "7600", "Büromaterial", "2", "1", "A");
        AppendBookings(dir_, "001", 2024, Bookings());
    }

    // March stands before January for account 4000, so the order tests cannot pass by plain order
    // of entry. With U and V the gross is net plus tax, 240 = 200 + 40; with W gross and net are
    // equal and the tax stands beside them. The purchase on 5100 is dated March with VAT month 04,
    // which makes it print bold. The split head has a gross of 0 and keeps its 300 in bbrSpl.
    // Designated initializers must follow the order in which JournalRow declares its fields.
    static std::vector<JournalRow> Bookings() {
        return {
            {.knr = "4000",
             .bba = "01",
             .bbn = "0005",
             .bda = {2024, 3, 31},
             .bmo = "03",
             .bte = "Erlös März",
             .bbr = 240,
             .bsz = "U",
             .bst = 40,
             .proz = 20,
             .bte2 = "Zweite Zeile",
             .bne = 200,
             .bea = "1"},
            {.knr = "4000",
             .bba = "01",
             .bbn = "0001",
             .bda = {2024, 1, 15},
             .bmo = "01",
             .bte = "Erlös Jänner",
             .bbr = 120,
             .bsz = "U",
             .bst = 20,
             .proz = 20,
             .bne = 100,
             .bea = "1"},
            {.knr = "4100",
             .bba = "01",
             .bbn = "0002",
             .bda = {2024, 2, 10},
             .bmo = "02",
             .bte = "Lieferung DE",
             .bbr = 500,
             .bsz = "U",
             .bne = 500,
             .bea = "1"},
            {.knr = "5100",
             .bba = "01",
             .bbn = "0003",
             .bda = {2024, 3, 10},
             .bmo = "04",
             .bte = "Wareneinkauf EU",
             .bbr = 200,
             .bsz = "W",
             .bst = 40,
             .bst1 = 40,
             .proz = 20,
             .uid = "DE123456789",
             .bne = 200,
             .bea = "2"},
            {.knr = "5200",
             .bba = "02",
             .bbn = "0006",
             .bda = {2024, 6, 14},
             .bmo = "06",
             .bte = "Erwerb Maschine",
             .bbr = 100,
             .bsz = "W",
             .bst = 20,
             .bst1 = 25,
             .proz = 20,
             .bne = 100,
             .bea = "2"},
            {.knr = "7600",
             .bba = "01",
             .bbn = "0004",
             .bda = {2024, 4, 5},
             .bmo = "04",
             .bte = "Büromaterial",
             .bbr = 60,
             .bsz = "V",
             .bst = 10,
             .proz = 20,
             .bne = 50,
             .bea = "2"},
            {.knr = "9991",
             .bba = "01",
             .bbn = "0007",
             .bda = {2024, 5, 31},
             .bmo = "05",
             .bte = "Sammelrechnung",
             .bbr = 0,
             .bm1 = 10,
             .bbrSpl = 300},
            {.knr = "7600",
             .bba = "01",
             .bbn = "0007",
             .bda = {2024, 5, 31},
             .bmo = "05",
             .bte = "Teil Büro",
             .bbr = 120,
             .bsz = "V",
             .bst = 20,
             .proz = 20,
             .bm1 = 11,
             .bne = 100,
             .bea = "2"},
            {.knr = "4000",
             .bba = "01",
             .bbn = "0008",
             .bda = {2024, 9, 1},
             .bmo = "09",
             .bte = "Erlös September",
             .bbr = 60,
             .bsz = "U",
             .bst = 10,
             .proz = 20,
             .bne = 50,
             .bea = "1"},
        };
    }

    // Account choice and period keep their defaults, which give the whole year.
    TAswOptions Options() const {
        TAswOptions o;
        o.pathMand = dir_;
        o.fnr = "001";
        o.clientCaption = "[001] Alpha GmbH";
        o.selYear = 2024;
        return o;
    }

    QString Pdf(const TAswOptions& o, const QString& name) {
        TPKonto form(o);
        return books::PdfOf(form.GetReport(), Root() + name);
    }

    // The booking texts the statements print, in print order.
    static QStringList Texts(TPKonto& form) {
        // The fixture's texts serve as a filter: the column at 45000 can also hold headings and
        // second lines, and only texts that belong to a booking are kept. A booking printed twice
        // stays twice in the result.
        QStringList bookings;
        for (const JournalRow& r : Bookings())
            bookings << QString::fromUtf8(r.bte);
        QStringList texts;
        for (const QString& t : books::TextsAt(form.GetReport(), 10000 + 35000))
            if (bookings.contains(t))
                texts << t;
        return texts;
    }

    // Folder of the client's year tables, with a trailing slash because file names are appended
    // directly.
    QString dir_;
};

} // namespace

TEST_F(KontoTest, WholeYearReadBack) {
    const QString buch = dir_ + BuildClientYearFileName("001", 2024, 'U');
    // Taken before the report runs and compared after the export, so a write to the year's file by
    // the report shows as a changed hash.
    const QByteArray before = books::FileHash(buch);
    const QString text = Pdf(Options(), "konto.pdf");
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(books::FileHash(buch), before) << "the report changes nothing";

    EXPECT_TRUE(text.contains("Kontendruck"));
    EXPECT_TRUE(text.contains("[001] Alpha GmbH"));
    // The whole year ends today while it runs.
    EXPECT_TRUE(text.contains(QString::fromUtf8("1. Jänner 2024 bis 15. Juni 2024")));
    for (const char* head : {"Datum/Monat", "Beleg", "Buchungstext", "Buchungstext 2. Zeile", "brutto",
                             "USt-%", "netto", "Vorst./USt."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(head))) << head;
    EXPECT_EQ(text.count("EUR"), 3);
    // The booking of 1 September lies after the pinned 15 June. The whole year stops at today
    // here, whereas the journal test finds its December bookings printed.
    EXPECT_FALSE(text.contains(QString::fromUtf8("Erlös September"))) << "after today";

    // Each entry is a needle and the parts expected on its line; an empty list only asks for the
    // line. Account 4000 adds up to 120 + 240 = 360 gross, 100 + 200 = 300 net and 20 + 40 = 60
    // tax, and the September booking would make it three bookings. The difference row is 25 - 20 =
    // 5,00. The EU purchase is sought by its date, as its text is also the name of account 5100.
    books::ExpectLines(text,
                       {
                           // Account headers: number with name, kind, the VAT code of a turnover account.
                           {"4000 Erlöse 20%", {"Einnahmen"}},
                           {"4100 IG Lieferung", {"Innergem.Lieferung", "[KZ-017]"}},
                           {"5100 Wareneinkauf EU", {"Ausgaben"}},
                           // Bookings: date with VAT month, document, gross, rate, net, tax kind and tax.
                           {"Erlös Jänner", {"15.01.2024/01", "01-0001", "120,00", "20,00", "100,00", "U"}},
                           {"Erlös März", {"31.03.2024/03", "01-0005", "240,00", "200,00", "40,00"}},
                           {"Zweite Zeile", {}},
                           {"10.03.2024/04", {"Wareneinkauf EU", "200,00", "40,00", "W"}},
                           // A split head prints its split sum.
                           {"Sammelrechnung", {"31.05.2024/05", "300,00"}},
                           {"Teil Büro", {"120,00", "100,00", "20,00"}},
                           // The account's footer: sums of gross, net and tax and the count.
                           {"2 Buchung(en)", {"360,00", "300,00", "60,00"}},
                           // The difference row of an acquisition, the UID of code B.
                           {"Erwerbsteuer Umsatz- Vorsteuer-Differenz", {"5,00"}},
                           {"UID-Nr : DE123456789", {}},
                       });
    // The split account's footer adds the gross amount, which a split head does not carry.
    EXPECT_TRUE(LineWith(text, "9991 Splittbuchung").contains("9991"));
    EXPECT_TRUE(LineWith(text, "1 Buchung(en)").contains("0,00"));
    // The VAT code shows only for a turnover or non-taxable account.
    EXPECT_FALSE(text.contains("Bauleistungen"));

    // A separate form for the preview, independent of the one exported above. The helper returns
    // the faults it finds as text, so an empty list is the good result.
    TPKonto form(Options());
    const QStringList pictureFaults = books::PreviewPicture(form.GetReport(), "rbKonto");
    EXPECT_TRUE(pictureFaults.isEmpty()) << pictureFaults.join('\n').toStdString();
}

TEST_F(KontoTest, AccountsInOrderAndBookingsInBookingOrder) {
    TPKonto form(Options());
    // Accounts rise from 4000 to 9991, and within an account the bookings rise by date. The split
    // part therefore prints under 7600 before its head, which waits for 9991.
    EXPECT_EQ(Texts(form), QStringList({"Erlös Jänner", "Erlös März", "Lieferung DE", "Wareneinkauf EU",
                                        "Erwerb Maschine", QString::fromUtf8("Büromaterial"),
                                        QString::fromUtf8("Teil Büro"), "Sammelrechnung"}));
}

TEST_F(KontoTest, AccountsKindsAndPeriodChooseTheBookings) {
    // The fields that a choice does not use hold values that would give another result if they
    // were read. With one account the range is 1 to 9999, and with all accounts the range is 4100
    // to 4100.
    struct Case {
        const char* name;
        int choice; // 0 range, 1 one account, 2 all
        int min, max, single;
        // A piece of SQL that begins with AND, so it can only extend an existing condition; empty
        // means no restriction.
        const char* kinds;
        TPeriodKind period;
        int minMonth, maxMonth;
        QDate from, to;
        std::set<QString> texts;
    };
    const QString buero = QString::fromUtf8("Büromaterial"), teil = QString::fromUtf8("Teil Büro");
    // The limits lie on real data: accounts 4100 and 5200 both have bookings, and 10 February and
    // 31 March are both booking days. The filters on kind drop the split head on 9991, which
    // belongs to neither group. Exact dates may reach past today and find 1 September, while the
    // months May to September stop at 15 June and keep only 31 May and 14 June.
    const Case cases[] = {
        {"range 4100 to 5200",
         0,
         4100,
         5200,
         1,
         "",
         TPeriodKind::AllYear,
         1,
         12,
         {},
         {},
         {"Lieferung DE", "Wareneinkauf EU", "Erwerb Maschine"}},
        {"one account", 1, 1, 9999, 7600, "", TPeriodKind::AllYear, 1, 12, {}, {}, {buero, teil}},
        {"all accounts take the system accounts too",
         2,
         4100,
         4100,
         4100,
         "",
         TPeriodKind::AllYear,
         1,
         12,
         {},
         {},
         {"Erlös Jänner", "Erlös März", "Lieferung DE", "Wareneinkauf EU", "Erwerb Maschine", buero, teil,
          "Sammelrechnung"}},
        {"income accounts",
         2,
         1,
         9999,
         1,
         "AND (u.bea IN ('0','1'))",
         TPeriodKind::AllYear,
         1,
         12,
         {},
         {},
         {"Erlös Jänner", "Erlös März", "Lieferung DE"}},
        {"expense accounts",
         2,
         1,
         9999,
         1,
         "AND (u.bea = '2')",
         TPeriodKind::AllYear,
         1,
         12,
         {},
         {},
         {"Wareneinkauf EU", "Erwerb Maschine", buero, teil}},
        {"exact dates, both days included",
         2,
         1,
         9999,
         1,
         "",
         TPeriodKind::Datum,
         1,
         12,
         {2024, 2, 10},
         {2024, 3, 31},
         {"Lieferung DE", "Wareneinkauf EU", "Erlös März"}},
        {"exact dates after today",
         2,
         1,
         9999,
         1,
         "",
         TPeriodKind::Datum,
         1,
         12,
         {2024, 8, 1},
         {2024, 9, 30},
         {"Erlös September"}},
        {"months: the running month ends today",
         2,
         1,
         9999,
         1,
         "",
         TPeriodKind::MinMax,
         5,
         9,
         {},
         {},
         {"Sammelrechnung", teil, "Erwerb Maschine"}},
    };
    for (const Case& c : cases) {
        TAswOptions o = Options();
        o.kontoChoice = c.choice;
        o.minKnr = c.min;
        o.maxKnr = c.max;
        o.sinKnr = c.single;
        o.kontoArtCondition = QString::fromLatin1(c.kinds);
        o.period = c.period;
        o.minMonth = c.minMonth;
        o.maxMonth = c.maxMonth;
        o.dateFrom = c.from;
        o.dateTo = c.to;
        TPKonto form(o);
        const QStringList texts = Texts(form);
        // The set ignores order, which has its own test. The size check that follows catches a
        // booking printed twice, which a set would hide.
        EXPECT_EQ(std::set<QString>(texts.begin(), texts.end()), c.texts) << c.name;
        EXPECT_EQ(texts.size(), qsizetype(c.texts.size())) << c.name;
    }
    // The chosen kind stands in the period caption.
    TAswOptions o = Options();
    // The caption gets the readable name of the kind from the SQL condition alone; no separate
    // caption field is set here.
    o.kontoArtCondition = "AND (u.bea = '2')";
    EXPECT_EQ(TPKonto(o).PeriodCaption(),
              QString::fromUtf8("1. Jänner 2024 bis 15. Juni 2024 ( Ausgaben Konten [2])"));
}

TEST_F(KontoTest, BandHeightsBoldOtherVatMonthAndOneAccountPerPage) {
    TPKonto form(Options());
    // Keyed by the text in the booking column, so a text that occurs again overwrites the earlier
    // entry. The texts looked up below have to be unique there.
    std::map<QString, QRect> rows;
    std::map<QString, bool> bold;
    const rpt::PageList& pages = form.GetReport().Prepare();
    for (const rpt::Page& page : pages.pages)
        for (const rpt::PageItem& item : page.items)
            if (item.rect.left() == 10000 + 35000) {
                rows[item.text] = item.rect;
                bold[item.text] = item.font.bold();
            }
    // Reading an absent key with [] would insert an empty rectangle, and the distance below would
    // then be computed from zeros.
    ASSERT_TRUE(rows.count(QString::fromUtf8("Erlös Jänner")) && rows.count(QString::fromUtf8("Erlös März")));
    // A booking without second line and difference row takes one line of the designed three.
    EXPECT_EQ(rows[QString::fromUtf8("Erlös März")].top() - rows[QString::fromUtf8("Erlös Jänner")].top(),
              TPKonto::kDetailHeight - 2 * TPKonto::kLine);
    // Tax booked into another VAT month prints bold, the others normally.
    EXPECT_TRUE(bold["Wareneinkauf EU"]);
    // Booked in January with VAT month 01, so month and date agree and the font stays normal.
    EXPECT_FALSE(bold[QString::fromUtf8("Erlös Jänner")]);
    // All statements fit on one page, which also makes the tops compared above belong to the same
    // page.
    EXPECT_EQ(pages.count(), 1);

    TAswOptions single = Options();
    // Starts each account on a new page. The accounts with bookings up to today are 4000, 4100,
    // 5100, 5200, 7600 and 9991, which gives six pages in place of one.
    single.kontoSingle = true;
    TPKonto perPage(single);
    EXPECT_EQ(perPage.GetReport().Prepare().count(), 6) << "six accounts, each on its own page";
}
