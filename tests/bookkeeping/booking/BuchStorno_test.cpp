/*
 * Exercises the reversal of bookings and the recalculation of running balances against real table
 * files. A test posts bookings through the fixture, calls the reversal or recalculation, then
 * reads the stored rows, account sums and booking-type balance back. A reversal keeps the original
 * row, marks it and appends a counter row with negated amounts, so sums cancel while row counts
 * grow. The failure tests compare the stored data before and after, because a refused or
 * half-failed operation must leave nothing behind.
 */
#include "../SplitFixture.h"

#include "bookkeeping/booking/BuchStorno.h"
#include "platform/base/AppException.h"

#include <QFileInfo>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

// Adds nothing to SplitFixture but a suite name; the tests of pure text functions use plain TEST
// and need no tables.
class BuchStornoTest : public SplitFixture {};

// The text is filled with blanks to 25 characters, the five characters of the suffix are added and
// the result is cut at 30. A text of 28 characters therefore keeps two characters of the suffix,
// and one of 30 keeps none.
TEST(BuchStornoText, TheTextIsPaddedTo25AndTheSuffixCutAt30) {
    const struct {
        QString text, expected;
    } cases[] = {
        {"Miete", "Miete" + QString(20, ' ') + " *STO"},
        {QString(25, 'x'), QString(25, 'x') + " *STO"},
        {QString(28, 'y'), QString(28, 'y') + " *"},
        {QString(30, 'z'), QString(30, 'z')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReversedText(c.text), c.expected) << c.text.toStdString();
}

TEST_F(BuchStornoTest, ReversingAnOrdinaryBookingMarksItAppendsTheNegatedCounterRowAndRestoresTheSums) {
    ScriptedMessages quiet;
    PostOrdinary("1000", "50.00", "Erlös");
    const AccountSums incomeBefore = Sums("1000");
    const Money balanceBefore = Balance("01");
    const TBuchRec rent = PostOrdinary("4000", "120.00", "Miete");
    // The amounts expected in the counter row rest on this split: 120.00 gross is 100.00 net plus
    // 20.00 tax.
    ASSERT_EQ(rent.BST, M("20.00"));

    ReverseBooking(files_, rent);

    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 3u);
    // Whole records are compared, so any field changed beyond the text, BM1 and BZZ fails the
    // test.
    TBuchRec marked = rent;
    marked.BTE = "Miete" + QString(20, ' ') + " *STO";
    marked.BM1 = kBm1Reversed;
    marked.BZZ = "!";
    EXPECT_EQ(rows[1], marked);
    // The counter row is built from the marked row, not from the posted one: it carries the same
    // extended text and the same BZZ, and differs in BM1, its running number and the sign of its
    // amounts.
    TBuchRec counter = marked;
    counter.BM1 = kBm1Counter;
    counter.REC_NO = 3;
    counter.BBR = M("-120.00");
    counter.BST = M("-20.00");
    counter.BNE = M("-100.00");
    counter.BBR_H2 = M("-120.00");
    counter.BBR_SPL = M("-120.00");
    EXPECT_EQ(rows[2], counter);

    const AccountSums expense = Sums("4000");
    EXPECT_EQ(expense.kbr, Money());
    EXPECT_EQ(expense.kne, Money());
    EXPECT_EQ(expense.kst, Money());
    // The row counter is not turned back: the posting counts one and its counter row another,
    // although the amounts cancel to zero.
    EXPECT_EQ(expense.srec, 2);
    EXPECT_EQ(Sums("1000").kbr, incomeBefore.kbr);
    int count = 0;
    EXPECT_EQ(Balance("01", &count), balanceBefore);
    EXPECT_EQ(count, 3);

    // the same by the running number alone, without the journal's row
    const TBuchRec power = PostOrdinary("4000", "60.00", "Strom");
    ReverseSingleBooking(files_, power.REC_NO);
    EXPECT_EQ(Sums("4000").kbr, Money());
    EXPECT_EQ(Sums("4000").kst, Money());
    EXPECT_EQ(Sums("4000").srec, 4);
    EXPECT_EQ(Balance("01", &count), balanceBefore);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(StoredRows().back().REC_NO, 5);
}

TEST_F(BuchStornoTest, ReversingASplitRowReversesTheWholeGroupOnly) {
    ScriptedMessages quiet;
    const TBuchRec other = PostOrdinary("1000", "70.00", "Erlös");
    const TBuchRec head = PostHead(kBmmExpense, "1200.00", "20");
    const TBuchRec part1 = PostPart("4000", "600.00", head);
    PostPart("4300", "400.00", head);
    // The shared REC ties the rows of a group together, and through it a part can lead to the head
    // and the other parts.
    ASSERT_EQ(part1.REC, head.REC);
    const Money balanceBefore = Balance("01");

    // the part stands for its group
    ReverseBooking(files_, part1);

    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], other);
    // Rows 1 to 3 are the head and its parts, rows 4 to 6 their counter rows in the same order.
    // For i = 1 the counter row is rows[4] with REC_NO 5, as running numbers start at 1.
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(rows[i].BM1, kBm1Reversed) << i;
        EXPECT_EQ(rows[i + 3].BM1, kBm1Counter) << i;
        EXPECT_EQ(rows[i + 3].REC, head.REC);
        EXPECT_EQ(rows[i + 3].REC_NO, qint32(4 + i));
        EXPECT_EQ(rows[i + 3].BBR_H2, -rows[i].BBR_H2);
        EXPECT_EQ(rows[i + 3].BBR_SPL, -rows[i].BBR_SPL);
        EXPECT_EQ(rows[i + 3].BST, -rows[i].BST);
    }
    for (const char* knr : {"9991", "4000", "4300"}) {
        EXPECT_EQ(Sums(knr).kbr, Money()) << knr;
        EXPECT_EQ(Sums(knr).kst, Money()) << knr;
    }
    // the head carried the whole document: its reversal brings the balance back by 1200.00
    EXPECT_EQ(Balance("01"), balanceBefore + M("1200.00"));
    // What remains is 1000.00 plus the 70.00 of the unrelated booking; before the reversal the
    // balance stood at 70.00 + 1000.00 - 1200.00 = -130.00.
    EXPECT_EQ(Balance("01"), M("1070.00"));
}

TEST_F(BuchStornoTest, AReversedRowOrItsCounterRowIsNotReversedAgainAndNothingIsWritten) {
    ScriptedMessages quiet;
    const TBuchRec rent = PostOrdinary("4000", "120.00", "Miete");
    ReverseBooking(files_, rent);
    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    // Taken after the first, successful reversal. Comparing the raw bytes also catches a write
    // that the decoded rows would not show.
    const QByteArray before = ReadFile(files_.buch);
    const QByteArray kontoBefore = ReadFile(files_.konto);

    const struct {
        const char* what;
        std::function<void()> action;
        QString message;
    } cases[] = {
        {"single again", [&] { ReverseSingleBooking(files_, rent.REC_NO); }, "Buchung bereits storniert"},
        {"counter row", [&] { ReverseSingleBooking(files_, rows[1].REC_NO); }, "Buchung bereits storniert"},
        {"marked row from the journal", [&] { ReverseBooking(files_, rows[0]); },
         "Buchung bereits storniert"},
        {"group again", [&] { ReverseBookingGroup(files_, rent.REC); }, "Buchung bereits storniert"},
        {"missing row", [&] { ReverseSingleBooking(files_, 77); }, "Buchung nicht gefunden"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf(c.action), c.message) << c.what;
        EXPECT_EQ(ReadFile(files_.buch), before) << c.what;
        EXPECT_EQ(ReadFile(files_.konto), kontoBefore) << c.what;
    }
}

TEST_F(BuchStornoTest, AReversalWhoseSecondWriteFailsLeavesNoRowMarked) {
    ScriptedMessages quiet;
    const TBuchRec head = PostHead(kBmmIncome, "500.00");
    PostPart("1000", "300.00", head);
    PostPart("1100", "200.00", head);
    const auto before = StoredRows();
    // The limit below is the present size plus one record. Marking rewrites rows in place and
    // needs no room, so the failure comes only while counter rows are being appended, when there
    // is already something to undo.
    const int length = BuchRecordLength();
    QString error;
    {
        // room for one more record: the first counter row is written, the second is not
        testsupport::FileSizeLimit full(BuchSize() + quint64(length));
        error = ErrorOf([&] { ReverseBookingGroup(files_, head.REC); });
    }
    // Only the start is compared, since further text follows the line break.
    EXPECT_TRUE(error.startsWith("Stornobuchungen nicht ordnungsgemäß durchgeführt\n"))
        << error.toStdString();
    // Equality here means that the marks are taken back and the counter row already written is no
    // longer among the stored rows.
    EXPECT_EQ(StoredRows(), before);

    // and once there is room the same reversal goes through whole
    EXPECT_EQ(ReverseBookingGroup(files_, head.REC), 3);
    // Three originals and three counter rows; none of the six counts as active, neither the marked
    // ones nor their counterparts.
    EXPECT_EQ(StoredRows().size(), 6u);
    EXPECT_EQ(ActiveRows().size(), 0u);
}

TEST_F(BuchStornoTest, RunningBalancesFollowTheDocumentDateAndOtherTypesAreCleared) {
    ScriptedMessages quiet;
    SqlInsertFile(files_.beleg, "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                                "VALUES ('02','Bank',True,True,False,'',0.00,0.00,0.00,0.00,'EUR','0',0)");
    // posted out of date order: the later document first
    PostOrdinary("4000", "200.00", "Einkauf", QDate(2024, 4, 2));
    PostOrdinary("1000", "500.00", "Verkauf", QDate(2024, 2, 1));
    {
        // A row of the second booking type. The first recalculation below gives it a balance built
        // on 10.00; the second, with true, must clear it again. In the reverse order the zero
        // would prove nothing.
        auto e = Start("1100", QDate(2024, 3, 1), "Zinsen Bank");
        e.row.BBA = "02";
        e.SetGross(M("9.00"), true);
        Post(e);
    }
    RecalcBelegRunningBalance(files_, "02", false, M("10.00"));
    RecalcBelegRunningBalance(files_, "01", true, M("1000.00"));

    std::vector<Money> bsa;
    for (const TBuchRec& r : StoredRows())
        bsa.push_back(r.BSA);
    // Listed in stored order, calculated in date order: February gives 1000.00 + 500.00 = 1500.00,
    // then April 1500.00 - 200.00 = 1300.00, which belongs to the row stored first.
    EXPECT_EQ(bsa, (std::vector<Money>{M("1300.00"), M("1500.00"), Money()}));

    // the same balances over rows given in date order
    const auto rows = StoredRows();
    EXPECT_EQ(RunningBalances({rows[1], rows[0]}, M("1000.00")),
              (std::vector<Money>{M("1500.00"), M("1300.00")}));
}

TEST_F(BuchStornoTest, RunningBalancesAreWrittenWholeOrNotAtAll) {
    ScriptedMessages quiet;
    PostOrdinary("1000", "500.00", "Verkauf", QDate(2024, 2, 1));
    PostOrdinary("4000", "200.00", "Einkauf", QDate(2024, 4, 2));
    // The changes hold a bare pointer to this table, so it has to stay open until the last
    // WriteAllOrNothing.
    auto file = OpenYearTable(files_.buch);
    // This only computes the changes; the rows keep a zero BSA until they are written, which is
    // what the checks after the failures rely on.
    std::vector<TRecordChange> changes = BelegRunningBalanceChanges(*file, "01", true, M("1000.00"));
    ASSERT_EQ(changes.size(), 2u);
    // A write that fails after the others: the record is no longer there.
    changes.push_back({file.get(), 99, {{file->FieldIndex("BSA"), QString("1.00")}}, {}});
    EXPECT_FALSE(ErrorOf([&] { WriteAllOrNothing(changes); }).isEmpty());
    for (const TBuchRec& r : StoredRows())
        EXPECT_EQ(r.BSA, Money()) << r.BTE.toStdString();

    // A value that does not fit is refused before anything is written.
    changes.pop_back();
    changes.push_back({file.get(), 1, {{file->FieldIndex("BSA"), QString("1234567890123.00")}}, {}});
    EXPECT_FALSE(ErrorOf([&] { WriteAllOrNothing(changes); }).isEmpty());
    for (const TBuchRec& r : StoredRows())
        EXPECT_EQ(r.BSA, Money()) << r.BTE.toStdString();

    // Without the faulty change everything is written.
    changes.pop_back();
    WriteAllOrNothing(changes);
    std::vector<Money> bsa;
    for (const TBuchRec& r : StoredRows())
        bsa.push_back(r.BSA);
    EXPECT_EQ(bsa, (std::vector<Money>{M("1500.00"), M("1300.00")}));
}

TEST_F(BuchStornoTest, RunningBalancesOfAPeriodLeaveTheOtherRows) {
    ScriptedMessages quiet;
    PostOrdinary("1000", "500.00", "Verkauf", QDate(2024, 2, 1));
    PostOrdinary("4000", "200.00", "Einkauf", QDate(2024, 4, 2));
    PostOrdinary("1000", "100.00", "Verkauf", QDate(2024, 5, 2));
    RecalcBelegRunningBalance(files_, "01", false, M("10.00"));
    // The given 50.00 is the balance at the start of the period; earlier rows are not added to it.
    RecalcBelegRunningBalance(files_, "01", false, M("50.00"), {QDate(2024, 4, 1), QDate(2024, 4, 30)});
    std::vector<Money> bsa;
    for (const TBuchRec& r : StoredRows())
        bsa.push_back(r.BSA);
    // The first run gives 510.00, 310.00 and 410.00. The second replaces the April value alone
    // with 50.00 - 200.00 = -150.00, and the May row is not carried forward from it.
    EXPECT_EQ(bsa, (std::vector<Money>{M("510.00"), M("-150.00"), M("410.00")}));
}

// The question is built from the record's fields alone, so the row need not be stored.
TEST(BuchStornoQuestion, NamesAccountDateAndText) {
    TBuchRec r;
    r.KNR = "4000";
    r.BDA = QDate(2024, 3, 5);
    r.BTE = "Miete";
    EXPECT_EQ(ReverseQuestion(r), "BUCHUNG \r\n\r\n [4000] [05.03.2024] [Miete] \r\n\r\n STORNIEREN ?");
}

} // namespace
