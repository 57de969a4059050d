/*
 * Tests split bookings, where a head row holds the total and its parts spread it over accounts.
 * Head and parts are posted through the fixture and belong together by the head's REC, which the
 * functions under test take as the group number. GetSplitRemainder tells how much is still to be
 * spread, ClearOpenSplitMarks closes a finished split, CancelSplit removes an unfinished one and
 * CopySplitHeadToParts passes on a corrected head. Several tests keep a second open split in the
 * table to show that other groups stay untouched.
 */
#include "../SplitFixture.h"

#include "bookkeeping/booking/BuchSplit.h"

using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

class BuchSplitTest : public SplitFixture {
protected:
    // Answers the amount of the group still to be spread. Whether the head carries no tax is
    // passed on just when the caller asks for it.
    Money Remainder(qint32 group, bool* withoutTax = nullptr) {
        bool w = false;
        const Money r = GetSplitRemainder(files_.buch, group, w);
        if (withoutTax)
            *withoutTax = w;
        return r;
    }
    // Another workstation's unfinished split (answered in `foreign`) and a complete one of 1200.00 whose
    // marks were not cleared yet; answers the complete one's head.
    TBuchRec CompleteSplitBesideAnOpenOne(TBuchRec& foreign) {
        foreign = PostHead(kBmmIncome, "80.00");
        // 1200.00 at 20 % contains 200.00 tax, so 1000.00 is left to spread, and the parts of
        // 600.00 and 400.00 bring the remainder to zero.
        const TBuchRec head = PostHead(kBmmExpense, "1200.00", "20");
        PostPart("4000", "600.00", head);
        PostPart("4300", "400.00", head);
        // Four marks, one for each row: posting the last part does not close the split by itself.
        EXPECT_EQ(Marks(), "####");
        EXPECT_TRUE(Remainder(head.REC).IsZero());
        return head;
    }
    // One character for each stored row, with a blank for an unmarked one, so the position in the
    // text is the position of the row.
    QString Marks() {
        QString m;
        for (const TBuchRec& r : StoredRows())
            m += r.BMZ.isEmpty() ? QChar(u' ') : r.BMZ.at(0);
        return m;
    }
};

// One part to post, with the remainder expected right after it.
struct Part {
    const char* knr;
    const char* gross;
    const char* remainderAfter;
};

TEST_F(BuchSplitTest, TheRemainderFollowsEachPartByItsSideAsWorkedOutByHand) {
    // A null rate stands for a head without tax. With tax the remainder starts at the net, 1200.00
    // - 200.00 = 1000.00; without tax it starts at the full gross. A part on the head's side
    // lowers it, one on the other side raises it: 500.00 - 300.00 = 200.00, then + 100.00 =
    // 300.00.
    const struct {
        const char* what;
        QChar bmm;
        const char* gross;
        const char* rate;
        const char* remainder;
        bool withoutTax;
        std::vector<Part> parts;
    } cases[] = {
        {"expense head with tax",
         kBmmExpense,
         "1200.00",
         "20",
         "1000.00",
         false,
         {{"4000", "600.00", "400.00"}, {"4300", "400.00", "0.00"}}},
        {"expense head without tax: parts carry their own VAT",
         kBmmExpense,
         "1200.00",
         nullptr,
         "1200.00",
         true,
         {{"4000", "600.00", "600.00"}}},
        {"income head, a part on the other side raises it",
         kBmmIncome,
         "500.00",
         nullptr,
         "500.00",
         true,
         {{"1000", "300.00", "200.00"}, {"4000", "100.00", "300.00"}}},
        {"a part larger than the remainder turns it negative",
         kBmmIncome,
         "500.00",
         nullptr,
         "500.00",
         true,
         {{"1000", "700.00", "-200.00"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMessages quiet;
        const TBuchRec head = PostHead(c.bmm, c.gross, c.rate);
        // Starts as the opposite of the expected value, so a match shows that it was really filled
        // in.
        bool withoutTax = !c.withoutTax;
        EXPECT_EQ(Remainder(head.REC, &withoutTax), M(c.remainder));
        EXPECT_EQ(withoutTax, c.withoutTax);
        bool isExpense = false, headWithoutTax = false;
        ReadSplitHead(files_.buch, head.REC, isExpense, headWithoutTax);
        EXPECT_EQ(isExpense, c.bmm == kBmmExpense);
        EXPECT_EQ(headWithoutTax, c.withoutTax);
        for (const Part& p : c.parts) {
            const TBuchRec part = PostPart(p.knr, p.gross, head);
            EXPECT_EQ(Remainder(head.REC), M(p.remainderAfter)) << p.knr;
            // The head has already booked the tax, so a part must not book it again.
            if (!c.withoutTax) {
                EXPECT_EQ(part.BST, Money());
            }
        }
        // done with this group before the next case
        CancelSplit(files_, head.REC);
    }
}

TEST_F(BuchSplitTest, AVatPartOfAHeadWithoutTaxCarriesItsOwnTax) {
    ScriptedMessages quiet;
    const TBuchRec head = PostHead(kBmmExpense, "1200.00");
    const TBuchRec part = PostPart("4000", "600.00", head);
    // 600.00 × 20 / 120 = 100.00. The remainder below still falls by the gross of 600.00, not by
    // the net of 500.00.
    EXPECT_EQ(part.BST, M("100.00"));
    EXPECT_EQ(part.BBR_H2, Money());
    EXPECT_EQ(Remainder(head.REC), M("600.00"));
}

TEST_F(BuchSplitTest, ACompleteSplitLosesItsMarksButAnotherOpenSplitKeepsThem) {
    ScriptedMessages quiet;
    TBuchRec foreign;
    const TBuchRec head = CompleteSplitBesideAnOpenOne(foreign);

    // Three rows lose their mark: the head and its two parts. The first row belongs to the other
    // split and keeps its own.
    EXPECT_EQ(ClearOpenSplitMarks(files_.buch, head.REC), 3);
    EXPECT_EQ(Marks(), "#   ");
    EXPECT_EQ(CountOpenSplitRows(files_.buch), 1);
    EXPECT_EQ(Remainder(foreign.REC), M("80.00"));
}

TEST_F(BuchSplitTest, CancellingASplitDeletesOnlyItsOpenRowsAndBringsTheSumsBack) {
    ScriptedMessages quiet;
    // Gives account 4000 a sum other than zero, so that restoring it differs from merely clearing
    // it.
    PostOrdinary("4000", "50.00", "Einkauf");
    const TBuchRec foreign = PostHead(kBmmIncome, "80.00");
    const AccountSums expenseBefore = Sums("4000");
    const AccountSums splitBefore = Sums("9991");
    int countBefore = 0;
    const Money balanceBefore = Balance("01", &countBefore);

    const TBuchRec head = PostHead(kBmmExpense, "1200.00", "20");
    PostPart("4000", "600.00", head);
    // Makes sure that the part has changed the sum; otherwise the comparison after cancelling
    // would prove nothing.
    ASSERT_NE(Sums("4000").kbr, expenseBefore.kbr);

    // The head and its one part. 400.00 of the net 1000.00 was still open, so the split counts as
    // unfinished.
    EXPECT_EQ(CancelSplit(files_, head.REC), 2);

    EXPECT_EQ(StoredRows().size(), 2u);
    EXPECT_EQ(StoredRows()[1], foreign);
    EXPECT_EQ(Sums("4000").kbr, expenseBefore.kbr);
    EXPECT_EQ(Sums("4000").srec, expenseBefore.srec);
    EXPECT_EQ(Sums("9991").kbr, splitBefore.kbr);
    int count = 0;
    EXPECT_EQ(Balance("01", &count), balanceBefore);
    EXPECT_EQ(count, countBefore);
    // nothing left to cancel
    EXPECT_EQ(CancelSplit(files_, head.REC), 0);
}

TEST_F(BuchSplitTest, ACompleteSplitIsNeverCancelledOnlyLosesItsMarks) {
    ScriptedMessages quiet;
    // the parts add up, but the marks were never cleared (a correction that did not recompute)
    TBuchRec foreign;
    const TBuchRec head = CompleteSplitBesideAnOpenOne(foreign);
    const std::vector<TBuchRec> before = StoredRows();
    const AccountSums expense = Sums("4000");
    const Money balance = Balance("01");

    // The result counts deleted rows, so it is 0 here although the marks of three rows are taken
    // off.
    EXPECT_EQ(CancelSplit(files_, head.REC), 0);

    const std::vector<TBuchRec> after = StoredRows();
    ASSERT_EQ(after.size(), before.size()) << "the complete booking keeps every row";
    EXPECT_EQ(Marks(), "#   ") << "only the other, unfinished split stays open";
    EXPECT_EQ(Sums("4000").kbr, expense.kbr);
    EXPECT_EQ(Balance("01"), balance);
    // the unfinished one is still cancelled
    EXPECT_EQ(CancelSplit(files_, foreign.REC), 1);
    EXPECT_EQ(StoredRows().size(), 3u);
}

TEST_F(BuchSplitTest, TheSplitAccountTypedWhileASplitIsOpenIsAPartAndRefused) {
    ScriptedMessages quiet;
    const TBuchRec head = PostHead(kBmmIncome, "500.00");
    auto e = PartEntry("9991", "100.00", head);
    // While a split is open the entry makes every typed account a part, even 9991. The poster then
    // refuses 9991 as the account of a part.
    EXPECT_EQ(e.row.BM1, kBm1SplitPart) << "never a second head";
    const QByteArray before = ReadFile(files_.buch);
    EXPECT_EQ(testsupport::ErrorOf([&] { Post(e); }), "Das Konto darf nicht bebucht werden");
    EXPECT_EQ(ReadFile(files_.buch), before);
    EXPECT_EQ(Remainder(head.REC), M("500.00"));
}

TEST_F(BuchSplitTest, ACorrectedHeadTakesItsPartsAlong) {
    ScriptedMessages quiet;
    // The correction moves the head to type 02, which needs a record of its own to hold the
    // balance.
    SqlInsertFile(files_.beleg, "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                                "VALUES ('02','Bank',True,True,False,'',0.00,0.00,0.00,0.00,'EUR','0',0)");
    const TBuchRec head = PostHead(kBmmExpense, "1200.00", "20");
    PostPart("4000", "600.00", head);
    PostPart("4300", "600.00", head);
    ClearOpenSplitMarks(files_.buch, head.REC);
    const TBuchRec unrelated = PostOrdinary("1000", "10.00", "Erlös");
    TBuchRec corrected = head;
    corrected.BBA = "02";
    corrected.BBN = "0042";
    corrected.BMO = " 7";
    corrected.BDA = QDate(2024, 7, 9);
    // No entry is involved here, so the highest rate is given directly. This step rewrites the
    // head; its parts follow with the next call.
    TBuchPoster(files_, M("20")).Correct(corrected);

    CopySplitHeadToParts(files_, head.REC);

    const auto rows = StoredRows();
    // The first three rows are the head and its two parts. Type, document number, VAT month, date
    // and the sort key built from them must agree in all three.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].BBA, "02");
        EXPECT_EQ(rows[i].BBN, "0042");
        EXPECT_EQ(rows[i].BMO, " 7");
        EXPECT_EQ(rows[i].BDA, QDate(2024, 7, 9));
        EXPECT_EQ(rows[i].CHRON, "202407090042");
    }
    EXPECT_EQ(rows[3], unrelated);
    // the head's 1200.00 went from type 01 to 02
    EXPECT_EQ(Balance("02"), M("-1200.00"));
    EXPECT_EQ(Balance("01"), M("1010.00"));
}

// Under an expense head with tax, the income accounts 1000 and 1100 are refused, while the expense
// account 4000 and the private account 5000 are accepted.
TEST_F(BuchSplitTest, APartOnTheWrongSideOfAHeadWithTaxIsRefusedAndNothingIsWritten) {
    ScriptedMessages quiet;
    const TBuchRec taxed = PostHead(kBmmExpense, "1200.00", "20");
    const QString refused =
        QString::fromUtf8("Falsche Kontoart\r\n(NUR Ausgaben,Anlagen,Vorsteuer und Privat");
    const struct {
        const char* knr;
        bool ok;
    } cases[] = {{"1000", false}, {"1100", false}, {"4000", true}, {"5000", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knr);
        // Read again for each case, because an accepted part changes the file.
        const QByteArray before = ReadFile(files_.buch);
        const QString error = testsupport::ErrorOf([&] { PostPart(c.knr, "100.00", taxed); });
        if (c.ok) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error, refused);
            EXPECT_EQ(ReadFile(files_.buch), before);
        }
    }
    // a head without tax takes parts on either side
    const TBuchRec untaxed = PostHead(kBmmIncome, "500.00");
    for (const char* knr : {"1000", "4000"})
        EXPECT_EQ(testsupport::ErrorOf([&] { PostPart(knr, "100.00", untaxed); }), "") << knr;
}

} // namespace
