/*
 * Checks that a booking record survives its way into the bookings table and back, through the
 * table as well as through a query, and how its columns limit it: amounts are rounded and texts
 * cut. The tests build records with Sample, store them with AppendBuchRec and read the row the
 * table stands on. The helpers for sort key, VAT month, active rows and the groups of account
 * kinds and codes are covered too.
 */
#include "../BookingFixture.h"

#include "core/model/CodeSets.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace {

class BuchRecTest : public BookingFixture {
protected:
    // The values already fit their columns, so a stored row can be compared whole: the net of
    // 107.65 is 120.00 less 12.3456, rounded to two decimals. BBD is left unset on purpose, for
    // the test of an empty date.
    TBuchRec Sample(int recNo) {
        TBuchRec r;
        r.JAHR = "2024";
        r.KNR = "4000";
        r.BBA = "01";
        r.BZZ = "-";
        r.BBN = "0012";
        r.BDA = QDate(2024, 3, 5);
        r.BMO = MakeBmo(3);
        r.CHRON = MakeChron(r.BDA, r.BBN);
        r.BTE = "Ware";
        r.BBR = M("120.00");
        r.BST = M("12.3456");
        r.BNE = M("107.65");
        r.BBR_H2 = r.BBR;
        r.BBR_SPL = r.BBR;
        r.KMS = "2";
        r.PROZ = M("20");
        r.BSZ = "V";
        r.BEA = "2";
        r.BART = "A";
        r.BFWC = "EUR";
        r.REC = recNo;
        r.REC_NO = recNo;
        r.BM3 = 7;
        return r;
    }
};

// The key puts year, month and day before the number, so comparing texts orders by date first. The
// blank in front of a one-digit month keeps " 3" before "11".
TEST_F(BuchRecTest, ChronAndVatMonthOfADate) {
    EXPECT_EQ(MakeChron(QDate(2024, 3, 5), "0012"), "202403050012");
    EXPECT_EQ(MakeBmo(3), " 3");
    EXPECT_EQ(MakeBmo(11), "11");
    TBuchRec r;
    r.BBA = "01";
    r.BZZ = "-";
    r.BBN = "0012";
    EXPECT_EQ(BelegReference(r), "01-0012");
}

TEST_F(BuchRecTest, ARowGoesThroughTheTableAndBackUnchanged) {
    db::Table t(files_.buch);
    t.Open();
    const TBuchRec first = Sample(1);
    AppendBuchRec(t, first, false);
    TBuchRec read;
    // Reads without moving first: after an append with false the table stands on the new row.
    ReadBuchRecFromTable(t, read);
    EXPECT_EQ(read, first);
    EXPECT_EQ(read.BST.Scaled(), 123456) << "four decimals of the tax kept";
    EXPECT_FALSE(read.BBD.isValid()) << "an empty invoice date stays empty";
    EXPECT_TRUE(t.FieldByName("BBD").isNull());
    EXPECT_EQ(read.BM3, 7) << "the reserved marker is carried along";

    // the query gives the same record
    auto conn = CreateAdsConnection(files_.buch);
    db::Query q(*conn, QString("SELECT * FROM \"%1\"").arg(files_.buch));
    q.Open();
    TBuchRec fromQuery;
    ReadBuchRecFromQuery(q, fromQuery);
    EXPECT_EQ(fromQuery, first);
}

TEST_F(BuchRecTest, AmountsKeepTheDecimalsOfTheirColumns) {
    db::Table t(files_.buch);
    t.Open();
    TBuchRec r = Sample(1);
    // The record itself holds four decimals; only storing it rounds the net, while the tax keeps
    // its four.
    r.BNE = r.BBR - r.BST; // 107.6544 into a column of two decimals
    AppendBuchRec(t, r, false);
    TBuchRec read;
    ReadBuchRecFromTable(t, read);
    EXPECT_EQ(read.BNE, M("107.65"));
    EXPECT_EQ(read.BST, M("12.3456"));
}

TEST_F(BuchRecTest, AppendingCanReturnToTheRowBefore) {
    db::Table t(files_.buch);
    t.Open();
    AppendBuchRec(t, Sample(1), false);
    AppendBuchRec(t, Sample(2), false);
    t.First();
    ASSERT_EQ(t.RecNo(), 1u);
    // With true the table goes back to row 1 after adding row 3; with false, below, it stays on
    // the new row 4.
    AppendBuchRec(t, Sample(3), true);
    EXPECT_EQ(t.RecNo(), 1u);
    EXPECT_EQ(t.RecordCount(), 3);
    AppendBuchRec(t, Sample(4), false);
    EXPECT_EQ(t.RecNo(), 4u);
}

TEST_F(BuchRecTest, UpdateRewritesTheCurrentRowAndTextsAreCutToTheirColumns) {
    db::Table t(files_.buch);
    t.Open();
    AppendBuchRec(t, Sample(1), false);
    TBuchRec changed = Sample(1);
    changed.BTE = QString(40, 'x');
    changed.BBD = QDate(2024, 3, 1);
    changed.BBR = M("-7.50");
    // Rewrites the row the table stands on, here the one just appended, so the position must be
    // right before the call.
    UpdateBuchRec(t, changed);
    TBuchRec read;
    ReadBuchRecFromTable(t, read);
    EXPECT_EQ(read.BTE, QString(30, 'x'));
    EXPECT_EQ(read.BBD, QDate(2024, 3, 1));
    EXPECT_EQ(read.BBR, M("-7.50"));
    CutBuchRecTexts(changed);
    EXPECT_EQ(changed.BTE.size(), 30);
}

TEST_F(BuchRecTest, ReversedRowsAreOutsideTheActiveCondition) {
    db::Table t(files_.buch);
    t.Open();
    // Six rows, one per marker; the reversed row and its counter row drop out, which leaves 4.
    // Incomplete rows and split parts count as active.
    for (int bm1 : {kBm1Ordinary, kBm1SplitHead, kBm1SplitPart, kBm1Incomplete, kBm1Reversed, kBm1Counter}) {
        TBuchRec r = Sample(bm1 + 1);
        r.BM1 = bm1;
        AppendBuchRec(t, r, false);
    }
    EXPECT_EQ(SqlCountFile(files_.buch, BuchActiveCondition), 4);
}

TEST_F(BuchRecTest, AccountKindGroupsAndCodes) {
    // The kinds fall into groups: 0, 1, 6 and 7 are income, 2, 3 and 4 expense, and 5 is private.
    for (QChar k : QString("0167"))
        EXPECT_TRUE(IsIncomeKind(k) && !IsExpenseKind(k) && !IsPrivateKind(k)) << k.toLatin1();
    for (QChar k : QString("234"))
        EXPECT_TRUE(IsExpenseKind(k) && !IsIncomeKind(k)) << k.toLatin1();
    EXPECT_TRUE(IsPrivateKind(u'5'));
    // Of the editor's VAT codes, these carry no tax on the row; every other code does.
    for (QChar c : UStSchlCodes)
        EXPECT_EQ(IsNoTaxVatCode(c), QString("9LBSN").contains(c)) << c.toLatin1();
    for (QChar c : QString("WXYZ"))
        EXPECT_TRUE(IsSelfAssessedKind(c));
    // The blank is tested as well: a row without a code must not count as self-assessed.
    for (QChar c : QString("VEGU "))
        EXPECT_FALSE(IsSelfAssessedKind(c));
}

} // namespace
