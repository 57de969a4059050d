/*
 * Checks what a new booking is offered: the record of its type, the next number, the text with its
 * month, the defaults and the text lists, and at the end the removal of a customer booking. The
 * tests write rows with Add or directly through the table, then pass file names to the functions
 * under test, so these work from what is stored. The type's settings AM1 and ACO decide how the
 * next number follows from the rows already there.
 */
#include "../BookingFixture.h"

#include "bookkeeping/booking/BuchStorno.h"
#include "bookkeeping/booking/KontoChoice.h"
#include "platform/db/DbfFile.h"
#include "platform/db/DbfVTab.h"

#include <QFile>

using testsupport::ErrorOf;

namespace {

// Rows go in through AppendBuchRec and not through a posting, so a test chooses markers and
// numbers freely, such as 0007 entered after 0012.
class BelegRecTest : public BookingFixture {
protected:
    // A stored booking of type `bba` with number `bbn` and marker `bm1`.
    void Add(const char* bba, const char* bbn, int bm1 = kBm1Ordinary, const char* knr = "4000",
             const char* bart = "A", const char* text = "x", const char* gross = "10.00") {
        db::Table t(files_.buch);
        t.Open();
        TBuchRec r;
        r.JAHR = "2024";
        r.KNR = knr;
        r.BBA = bba;
        r.BBN = bbn;
        r.BZZ = "-";
        r.BDA = QDate(2024, 5, 2);
        r.BTE = text;
        r.BBR = M(gross);
        r.BNE = r.BBR;
        r.BBR_H1 = r.BBR;
        r.BART = bart;
        r.BM1 = bm1;
        // REC_NO and REC get the same value, so an added row forms a group of its own.
        // DefaultsComeFromTheLastBooking relies on it: after two rows the next group is 3 and the
        // head's is 2.
        r.REC_NO = ++recNo_;
        r.REC = recNo_;
        AppendBuchRec(t, r, false);
    }
    // Touches only the row of type 01 and the columns named in `set`; a setting made by an earlier
    // call in the same test stays in force.
    void SetType(const char* set) { SqlUpdateFile(files_.beleg, set, "(bba = '01')"); }
    // Raised before use, so the first row is number 1. GoogleTest builds a new fixture object for
    // each test, which starts the count again.
    int recNo_ = 0;
};

TEST_F(BelegRecTest, LoadBelegRecReadsTheTypeOrLeavesTheRecordEmpty) {
    TBelegRec rec;
    LoadBelegRec(files_.beleg, "01", rec);
    EXPECT_EQ(rec.BBA, "01");
    EXPECT_EQ(rec.ABE_LANG, "Kassa");
    EXPECT_TRUE(rec.AART);
    EXPECT_TRUE(rec.ACO);
    EXPECT_EQ(rec.ASA_A, M("1000.00"));
    EXPECT_EQ(rec.AFWC, "EUR");
    EXPECT_EQ(rec.AM1, "0");
    TBelegRec none;
    // The quote would end an SQL text literal early, so the code must be handled as data: no type
    // is found and the record keeps its defaults.
    LoadBelegRec(files_.beleg, "7'", none);
    EXPECT_TRUE(none.BBA.isEmpty());
    EXPECT_FALSE(none.ACO);
}

// Through the booking types' index and, for a copy without one, through SQL: the same row, field by field,
// blank numbers and texts with umlauts included; the first of two rows of a code.
TEST_F(BelegRecTest, LoadBelegRecReadsTheSameWithAndWithoutIndex) {
    // The NULL amounts must read as 0.00 and the blank AM1 as an empty text.
    SqlInsertFile(files_.beleg,
                  "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                  "VALUES ('02','Bank Österreich',False,False,True,'AT12',-12.5,0.25,NULL,NULL,'CHF',' ',7)");
    // Same code with other values in nearly every column, so a load that took the second row would
    // show in the comparison.
    SqlInsertFile(files_.beleg, "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                                "VALUES ('02','Zweite Zeile',True,True,True,'',0,0,0,0,'EUR','0',1)");
    const QString plain = folder_.file("PLAINR.DBF");
    ASSERT_TRUE(QFile::copy(files_.beleg, plain));
    // The file copy brings the table flags along; they are cleared so that the copy is read as a
    // table without index.
    db::DbfFile::Open(plain)->SetTableFlags(0);
    // Joins the fields into one text, so a single comparison covers the record and a failure
    // prints it whole. Flags appear as 1 or 0, amounts with two decimals.
    const auto text = [](const TBelegRec& r) {
        return QStringList{r.BBA,
                           r.ABE_LANG,
                           QString::number(r.AART),
                           QString::number(r.ACO),
                           QString::number(r.ASALDO),
                           r.ANR,
                           r.ABR.ToDecimalText(),
                           r.ABR_H.ToDecimalText(),
                           r.ASA_A.ToDecimalText(),
                           r.ASA_H.ToDecimalText(),
                           r.AFWC,
                           r.AM1,
                           QString::number(r.SREC)}
            .join('|');
    };
    // Code 03 has no row: its texts stay empty and its flags and amounts zero.
    const struct {
        const char* code;
        QString expected;
    } cases[] = {
        {"01", "01|Kassa|1|1|0||0.00|0.00|1000.00|0.00|EUR|0|0"},
        {"02", QString::fromUtf8("02|Bank Österreich|0|0|1|AT12|-12.50|0.25|0.00|0.00|CHF||7")},
        {"03", "||0|0|0||0.00|0.00|0.00|0.00|||0"},
    };
    for (const auto& c : cases) {
        TBelegRec indexed, read;
        // The count must be reset before the indexed load and checked before the load from the
        // copy, which goes through SQL and would blur the result.
        db::VTabStats().Reset();
        LoadBelegRec(files_.beleg, c.code, indexed);
        EXPECT_EQ(db::VTabStats().scans, 0u) << "no statement: " << c.code;
        LoadBelegRec(plain, c.code, read);
        EXPECT_EQ(text(indexed), c.expected) << c.code;
        EXPECT_EQ(text(read), c.expected) << "without index: " << c.code;
    }
}

// With AM1 '0' the highest active number counts: 0012 gives 13, because 0020 and 0021 belong to a
// reversal and 0050 to another type. The result is padded with blanks to four characters.
TEST_F(BelegRecTest, TheProposedNumberFollowsTheCounterRule) {
    EXPECT_EQ(NextBelegNr(files_.beleg, files_.buch, "01", false), "   1") << "no booking of the type yet";
    Add("01", "0012");
    Add("01", "0007");
    Add("01", "0020", kBm1Reversed);
    Add("01", "0021", kBm1Counter);
    Add("02", "0050");
    EXPECT_EQ(NextBelegNr(files_.beleg, files_.buch, "01", false), "  13") << "highest plus one";
    EXPECT_EQ(NextBelegNr(files_.beleg, files_.buch, "01", true), "  12") << "no step inside a split";
    // With a blank AM1 the entry order counts: 0007 was entered after 0012, so 8 is proposed.
    SetType("AM1 = ' '");
    EXPECT_EQ(NextBelegNr(files_.beleg, files_.buch, "01", false), "   8") << "last entered plus one";
    // AM1 is still blank here, so the last entered 0007 is the base; with ACO off it is proposed
    // again without a step.
    SetType("ACO = False");
    EXPECT_EQ(NextBelegNr(files_.beleg, files_.buch, "01", false), "   7");
    EXPECT_EQ(NextBelegNr(files_.beleg, files_.buch, "99", false), "   1") << "a type without a row";
}

TEST_F(BelegRecTest, TheProposedNumberStaysAt9999) {
    // One more would be 10000, which no longer fits the four characters of a number.
    Add("01", "9999");
    EXPECT_EQ(NextBelegNr(files_.beleg, files_.buch, "01", false), "9999");
}

// The type's last rows are reversed, deleted or without a marker: the proposal looks further back, with and
// without the bookings' index (a copy under a name the program keeps no index for).
TEST_F(BelegRecTest, TheProposedNumberLooksPastTheTypesInactiveLastRows) {
    SqlInsertFile(files_.beleg, "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                                "VALUES ('02','Bank',False,True,False,'',0,0,0,0,'EUR','0',0)");
    // Interleaves the two types, 01 with 0001 to 0030 and 02 with 0101 to 0130, so neighbouring
    // rows belong to different types.
    for (int i = 1; i <= 30; ++i) {
        Add("01", qPrintable(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'))));
        Add("02", qPrintable(QStringLiteral("%1").arg(i + 100, 4, 10, QLatin1Char('0'))));
    }
    Add("01", "0005"); // entered last of the active ones
    for (int i = 0; i < 12; ++i)
        Add("01", qPrintable(QStringLiteral("%1").arg(40 + i, 4, 10, QLatin1Char('0'))),
            i % 2 ? kBm1Reversed : kBm1Counter);
    Add("01", "0060");
    Add("01", "0061");
    Add("02", "0200");
    {
        // Of the 76 rows the last three are 0060, 0061 and 0200, hence count - 2 and count - 1.
        // The block ends the use of this table object before any number is asked for.
        auto file = db::DbfFile::Open(files_.buch);
        const uint32_t count = file->RecordCount();
        file->SetDeleted(count - 2, true);                                // 0060
        file->Update(count - 1, {{file->FieldIndex("BM1"), QVariant()}}); // 0061: no marker, as SQL sees it
    }
    // For type 01 the active rows end at 0030 by number and at 0005 by entry, so the two rules
    // give 31 and 6. For type 02 the row 0200 is both highest and last, so they agree.
    const struct {
        const char* set;
        const char* code;
        const char* expected;
    } cases[] = {
        {"AM1 = '0'", "01", "  31"}, // the highest active number
        {"AM1 = ' '", "01", "   6"}, // the last active one in entry order
        {"AM1 = '0'", "02", " 201"}, {"AM1 = ' '", "02", " 201"},
        {"AM1 = '0'", "03", "   1"}, // a type without bookings
        {"AM1 = ' '", "03", "   1"},
    };
    const auto expectProposals = [&](const char* situation) {
        const QString plain = folder_.file("PLAINU.DBF");
        // QFile::copy does not overwrite, and the second round needs a copy that holds the rows
        // added since the first.
        QFile::remove(plain);
        ASSERT_TRUE(QFile::copy(files_.buch, plain));
        db::DbfFile::Open(plain)->SetTableFlags(0);
        for (const auto& c : cases) {
            // Both types get the same AM1, so a case depends only on its own setting and not on
            // the one before it.
            SetType(c.set);
            SqlUpdateFile(files_.beleg, c.set, "(bba = '02')");
            EXPECT_EQ(NextBelegNr(files_.beleg, files_.buch, c.code, false), c.expected)
                << situation << ": " << c.set << " " << c.code;
            EXPECT_EQ(NextBelegNr(files_.beleg, plain, c.code, false), c.expected)
                << situation << " without index: " << c.set << " " << c.code;
        }
    };
    expectProposals("the types are most of the year");
    // Afterwards the two types hold 76 of 676 rows, all before a long run of another type. A
    // proposal that ignored the type would show up as 9001.
    for (int i = 0; i < 600; ++i)
        Add("09", "9000");
    expectProposals("the types are a small share of the year");
}

TEST_F(BelegRecTest, StepMonthInText) {
    // The month in front of the slash is stepped and written with two digits, 3/24 to 04/24. The
    // year is never touched, so December upwards and January downwards stay as they are, as does a
    // text without a month number. A missing blank before the month is added.
    const struct {
        const char* text;
        bool up;
        const char* expected;
    } cases[] = {
        {"Miete 03/2024", true, "Miete 04/2024"},
        {"Miete 12/2024", true, "Miete 12/2024"},
        {"01/2024", false, "01/2024"},
        {"Miete 3/24", true, "Miete 04/24"},
        {"Miete ohne Monat", true, "Miete ohne Monat"},
        {"Miete 10/2024", false, "Miete 09/2024"},
        {"/2024", true, "/2024"},
        {"Miete x/2024", true, "Miete x/2024"},
        {"Miete05/2024", true, "Miete 06/2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepMonthInText(c.text, c.up), c.expected) << c.text;
}

TEST_F(BelegRecTest, TheFirstBookingOfAnEmptyYearTakesTheFirstTypeAndAccount) {
    TEntryDefaults d;
    GetEntryDefaults(files_, false, d);
    EXPECT_EQ(d.BBA, "01");
    EXPECT_EQ(d.BFWC, "EUR");
    EXPECT_EQ(d.KNR, "1000");
    EXPECT_EQ(d.BEA, "1");
    EXPECT_EQ(d.BART, "E");
    EXPECT_EQ(d.BDA, QDate(2024, 12, 31));
    EXPECT_EQ(d.BBN, "   1");
    EXPECT_EQ(d.REC, 1);
    // Month 12 agrees with the default date of 31 December.
    const TBuchRec row = NewEntryRow(files_, d, false);
    EXPECT_EQ(row.JAHR, "2024");
    EXPECT_EQ(row.BMO, "12");
    EXPECT_EQ(row.BBN, "   1") << "counter on, no booking of the type";
    EXPECT_EQ(row.BM1, kBm1Ordinary);
}

TEST_F(BelegRecTest, DefaultsComeFromTheLastBooking) {
    Add("01", "0005", kBm1Ordinary, "4000", "A", "erste");
    Add("01", "0006", kBm1Ordinary, "9991", "A", "Kopf", "30.00");
    TEntryDefaults d;
    // Filled beforehand to show that the last booking's 30.00 replaces an amount already in the
    // defaults.
    d.BBR = M("1.00");
    GetEntryDefaults(files_, false, d);
    EXPECT_EQ(d.KNR, "9991");
    EXPECT_EQ(d.BTE, "Kopf");
    EXPECT_EQ(d.BBR, M("30.00"));
    EXPECT_EQ(d.REC, 3) << "the last row's record number plus one";
    TEntryDefaults inSplit;
    // The stored rows are the same as before; only the flag turns the last booking into the head
    // of a split, whose group is then kept.
    GetEntryDefaults(files_, true, inSplit);
    EXPECT_EQ(inSplit.KNR, "0") << "the next part after the head has no account yet";
    EXPECT_EQ(inSplit.REC, 2) << "the head's group";
    const TBuchRec part = NewEntryRow(files_, inSplit, true);
    EXPECT_EQ(part.BM1, kBm1SplitPart);
    EXPECT_EQ(part.BBN, "0006") << "a part keeps the head's number";
}

TEST_F(BelegRecTest, ALastBookingAfterTheYearGivesTheYearsEndAsDate) {
    db::Table t(files_.buch);
    t.Open();
    TBuchRec r;
    r.KNR = "4000";
    r.BBA = "01";
    r.BDA = QDate(2025, 1, 15);
    AppendBuchRec(t, r, false);
    TEntryDefaults d;
    GetEntryDefaults(files_, false, d);
    EXPECT_EQ(d.BDA, QDate(2024, 12, 31));
}

TEST_F(BelegRecTest, TextListsTakeTheTypedFirstCharacterOnlyWhenItFindsTexts) {
    Add("01", "0001", kBm1Ordinary, "4000", "A", "Miete 03/2024");
    Add("01", "0002", kBm1Ordinary, "4000", "A", "Strom");
    EXPECT_EQ(TextListCondition(files_.buch, "4000", "m", false),
              "(knr = '4000') AND (BTE <> '') AND (UPPER(BTE) LIKE 'M%') GROUP BY BTE");
    // No text starts with X, so the filter is dropped and the list shows all texts of the account
    // instead of none.
    EXPECT_EQ(TextListCondition(files_.buch, "4000", "x", false),
              "(knr = '4000') AND (BTE <> '') GROUP BY BTE");
    // Two typed characters do not filter, although a text starting with Mi exists.
    EXPECT_EQ(TextListCondition(files_.buch, "4000", "Mi", false),
              "(knr = '4000') AND (BTE <> '') GROUP BY BTE");
    EXPECT_EQ(TextListCondition(files_.buch, "4000", "'", true),
              "(knr = '4000') AND (BTE_2 <> '') GROUP BY BTE_2");
    EXPECT_EQ(TextListCondition(files_.buch + "x", "4000", "m", false),
              "(knr = '4000') AND (BTE <> '') GROUP BY BTE")
        << "a missing file of the year before";
    EXPECT_EQ(UidListCondition(), "(UID <> '') GROUP BY UID");
    EXPECT_TRUE(PreviousYearBuchFile("/d/001", "001", 2024).endsWith("/d/001/A001Y23U.DBF"));
}

TEST_F(BelegRecTest, TheGrossBecomesTheAccountsProposedAmount) {
    StoreProposedAmount(files_.konto, "4000", M("1234.5"));
    const auto account = LoadKontoRec(files_.konto, "4000");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->KBR_VOR, M("1234.50"));
    EXPECT_EQ(LoadKontoRec(files_.konto, "4100")->KBR_VOR, Money());
}

TEST_F(BelegRecTest, TakeOverListsAndDeletesOnlyActiveOrdinaryCustomerBookings) {
    AddAccount("2000", "Kunde Meier", "K", "0", "U", "0", "1", "", false);
    Add("01", "0001", kBm1Ordinary, "2000", "K", "Meier offen", "100.00");
    Add("01", "0002", kBm1Reversed, "2000", "K", "Meier storniert", "50.00");
    Add("01", "0002", kBm1Counter, "2000", "K", "Meier storniert", "-50.00");
    Add("01", "0003", kBm1SplitPart, "2000", "K", "Meier Teil", "20.00");
    Add("01", "0004", kBm1Ordinary, "4000", "A", "kein Kunde", "10.00");
    // Sets the starting point from the stored rows: 4 rows on account 2000, the reversal pair and
    // the split part included, with a gross of 100 + 50 - 50 + 20 = 120.
    TY::UpdateKontoSaldo(files_.konto, files_.buch, "2000");
    ASSERT_EQ(Sums("2000").srec, 4);

    const auto list = ListCustomerBookings(files_.buch, false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].BTE, "Meier offen");
    EXPECT_EQ(CustomerBookingQuestion(list[0]),
              "Soll die Buchung\r\n\r\n2000 01-0001 Meier offen \r\n\r\nentfernt werden?");

    // The deletion must bring the account's sums up to date itself: 120 less 100 leaves 20.00 on 3
    // rows.
    EXPECT_TRUE(DeleteCustomerBooking(files_, list[0]));
    EXPECT_EQ(Sums("2000").srec, 3);
    EXPECT_EQ(Sums("2000").kbr, M("20.00"));
    // a half of the reversal pair is refused even when asked for by its running number
    TBuchRec reversed = list[0];
    // Number 2 is the reversed row; the other fields still describe the booking just deleted. Four
    // of five rows must remain, so the refused call removes nothing.
    reversed.REC_NO = 2;
    EXPECT_FALSE(DeleteCustomerBooking(files_, reversed));
    EXPECT_EQ(SqlCountFile(files_.buch, ""), 4);
}

} // namespace
