/*
 * Drives TBuchPoster against the fixture's table files and checks what ends up stored. A test
 * usually gets an entry from Start, sets its amounts, turns it into a row with RowToPost and hands
 * that to PostNew or Correct. It then reads the outcome back through StoredRows, Sums and Balance,
 * so the booking row, the account sums and the booking type's balance are checked together. Later
 * tests cover corrections, refused input, table locks and document numbers. Bookings within a test
 * share the same tables, so record and document numbers depend on the order of posting.
 */
#include "../BookingFixture.h"

#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <optional>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using testsupport::ErrorKindOf;
using testsupport::ErrorOf;
using testsupport::ScriptedMessages;

namespace {

class BuchPostTest : public BookingFixture {
protected:
    TBuchRec Post(TBuchEntry& e, int vatMonth = 0) {
        // The poster takes its highest permitted rate from the entry, and PostNew refuses a row
        // whose rate lies above it. A VAT month of 0 leaves the month to the booking date; another
        // value replaces it.
        TBuchPoster poster(files_, e.MaxRate());
        return poster.PostNew(e.RowToPost(), vatMonth);
    }
    const TBuchRec* ByText(const std::vector<TBuchRec>& rows, const char* text) {
        for (const auto& r : rows)
            if (r.BTE == text)
                return &r;
        ADD_FAILURE() << "no row " << text;
        return nullptr;
    }
};

// One stored row as it should look after posting. The amounts are text so that they can be written
// exactly and converted with M when compared. The table below fills the fields by position, so a
// new field must go into the same place in both.
struct Expected {
    const char* text;
    const char* knr;
    const char* bbr;
    const char* bst;
    const char* bst1;
    const char* bne;
    const char* h1;
    const char* h2;
    const char* spl;
    const char* proz;
    const char* bzz;
    const char* bsz;
    int bm1;
};

// The fifteen bookings share one table, and the expected rows are compared by index. Moving or
// inserting a booking shifts the record numbers, the document numbers and the fixed row indexes
// used further down.
TEST_F(BuchPostTest, AYearOfEveryKindOfBookingStoresRowsSumsAndBalanceAsWorkedOutByHand) {
    ScriptedMessages quiet;
    const QDate march(2024, 3, 5);
    { // income with turnover, tax kind U: 120.00 contains 20.00
        auto e = Start("1000", march, "Erlös bar");
        // The gross contains the tax: 120.00 × 20 / 120 = 20.00, which leaves 100.00 net.
        e.SetGross(M("120.00"), true);
        Post(e);
    }
    { // income without turnover: no tax at all
        auto e = Start("1100", march, "Zinsen");
        e.SetGross(M("15.00"), true);
        Post(e);
    }
    { // expense, tax kind V, VAT month 4 chosen
        auto e = Start("4300", march, "Tanken");
        e.SetGross(M("120.00"), true);
        // The date lies in March, so the 4 given here must win over it. The stored month is
        // checked as BMO further down.
        Post(e, 4);
    }
    { // private withdrawal: stored negated
        auto e = Start("5000", march, "Privatentnahme");
        e.SetDirection(kBmmExpense);
        // Typed as a positive 50.00. Posting turns BBR and BNE into -50.00, while the expense
        // column BBR_H2 keeps 50.00.
        e.SetGross(M("50.00"), true);
        Post(e);
    }
    { // transfer in (kind 5, direction E)
        auto e = Start("5000", march, "Einlage");
        e.SetDirection(kBmmIncome);
        e.SetGross(M("30.00"), true);
        Post(e);
    }
    { // self-assessed W: the amount is the net, 20 % on top, deductible
        auto e = Start("4100", march, "Erwerb W");
        // The tax is added instead of taken out: 1000.00 × 20 % = 200.00, and gross and net both
        // stay 1000.00. BST_1 holds the deductible part, here the same 200.00.
        e.SetGross(M("1000.00"), true);
        Post(e);
    }
    { // W on an account without deduction
        auto e = Start("4110", march, "Erwerb ohne VSt");
        // The same calculation gives 20.00 of tax in BST, but BST_1 stays 0 because nothing may be
        // deducted on this account.
        e.SetGross(M("100.00"), true);
        Post(e);
    }
    // The three kinds replace the W that account 4100 brings along. Each must be worked out like
    // W: 200.00 net, 40.00 tax and 40.00 deductible.
    const std::pair<QChar, const char*> selfAssessed[] = {
        {u'X', "Reverse X"}, {u'Y', "Bau Y"}, {u'Z', "Schrott Z"}};
    for (const auto& [kind, text] : selfAssessed) {
        auto e = Start("4100", march, text);
        e.SetTaxKind(kind);
        e.SetGross(M("200.00"), true);
        Post(e);
    }
    { // import VAT E: gross split by the rate
        auto e = Start("4200", march, "Einfuhr E");
        // 100.00 × 20 / 120 = 16.67 tax after rounding, and the net is the rest, 83.33, so the two
        // add up to the gross again.
        e.SetGross(M("100.00"), true);
        Post(e);
    }
    { // import VAT G with the tax raised by hand up to the whole amount
        auto e = Start("4200", march, "Einfuhr G");
        e.SetTaxKind(u'G');
        e.SetGross(M("100.00"), true);
        // The tax is set after the gross, so the typed 100.00 replaces the calculated 16.67.
        e.SetTax(M("100.00"), true);
        Post(e);
    }
    // split head, direction A, carrying 20 % tax; then two parts without tax
    TBuchRec head;
    {
        // The head's 300.00 contain 50.00 tax. The row books just this tax on account 9991, so BBR
        // and BST are 50.00 and BNE is 0, while BBR_H2 and BBR_SPL keep the full 300.00. The net
        // is left for the parts to spread over their accounts.
        auto e = Start("9991", march, "Sammelrechnung");
        e.SetDirection(kBmmExpense);
        e.SetGross(M("300.00"), true);
        e.SetRate(M("20"), true);
        // The written row is kept because its REC is the group number that the parts must carry.
        head = Post(e);
    }
    for (const auto& [knr, amount] : {std::pair{"4000", "200.00"}, std::pair{"4300", "100.00"}}) {
        auto e = NewEntry();
        TEntryDefaults d;
        GetEntryDefaults(files_, true, d);
        TBuchRec row = NewEntryRow(files_, d, true);
        // The split state is filled in by hand here instead of being read from the table. A head
        // that carries tax makes its parts free of tax, which is why 200.00 and 100.00 are stored
        // with BST 0 although both rows have tax kind V.
        e.SplitActive = true;
        e.SplitRemainder = M("300.00");
        e.SplitHeadWithoutTax = false;
        e.SplitHeadIsExpense = true;
        e.StartNew(row);
        e.ChangeAccount(knr, LoadKontoRec(files_.konto, knr));
        e.row.BTE = QString("Teil ") + knr;
        e.SetGross(M(amount), true);
        Post(e);
    }

    // One line for each booking, in posting order. BZZ and BM1 tell the roles apart: "-" with 0 is
    // an ordinary booking, "=" with 10 a split head, "+" with 11 a split part. The parts have 0 in
    // BBR_H1, BBR_H2 and BBR_SPL, because the head has already put the full 300.00 into the
    // balance and it would otherwise count twice.
    const Expected expected[] = {
        // text               knr     bbr       bst       bst1      bne       h1        h2       spl     proz
        // bzz bsz bm1
        {"Erlös bar", "1000", "120.00", "20.00", "0", "100.00", "120.00", "0", "120.00", "20", "-", "U", 0},
        {"Zinsen", "1100", "15.00", "0", "0", "15.00", "15.00", "0", "15.00", "0", "-", "U", 0},
        {"Tanken", "4300", "120.00", "20.00", "0", "100.00", "0", "120.00", "120.00", "20", "-", "V", 0},
        {"Privatentnahme", "5000", "-50.00", "0", "0", "-50.00", "0", "50.00", "-50.00", "0", "-", "", 0},
        {"Einlage", "5000", "30.00", "0", "0", "30.00", "30.00", "0", "30.00", "0", "-", "", 0},
        {"Erwerb W", "4100", "1000.00", "200.00", "200.00", "1000.00", "0", "1000.00", "1000.00", "20", "-",
         "W", 0},
        {"Erwerb ohne VSt", "4110", "100.00", "20.00", "0", "100.00", "0", "100.00", "100.00", "20", "-", "W",
         0},
        {"Reverse X", "4100", "200.00", "40.00", "40.00", "200.00", "0", "200.00", "200.00", "20", "-", "X",
         0},
        {"Bau Y", "4100", "200.00", "40.00", "40.00", "200.00", "0", "200.00", "200.00", "20", "-", "Y", 0},
        {"Schrott Z", "4100", "200.00", "40.00", "40.00", "200.00", "0", "200.00", "200.00", "20", "-", "Z",
         0},
        {"Einfuhr E", "4200", "100.00", "16.67", "0", "83.33", "0", "100.00", "100.00", "20", "-", "E", 0},
        // the typed tax leaves no net: the rate from tax and net is 0
        {"Einfuhr G", "4200", "100.00", "100.00", "0", "0", "0", "100.00", "100.00", "0", "-", "G", 0},
        {"Sammelrechnung", "9991", "50.00", "50.00", "0", "0", "0", "300.00", "300.00", "20", "=", "V", 10},
        {"Teil 4000", "4000", "200.00", "0", "0", "200.00", "0", "0", "0", "0", "+", "V", 11},
        {"Teil 4300", "4300", "100.00", "0", "0", "100.00", "0", "0", "0", "0", "+", "V", 11},
    };
    const auto rows = StoredRows();
    // Must stop the test on a mismatch, since the loop and the fixed indexes up to 14 below rely
    // on fifteen rows.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        const TBuchRec& r = rows[i];
        const Expected& x = expected[i];
        SCOPED_TRACE(x.text);
        EXPECT_EQ(r.BTE, QString::fromUtf8(x.text));
        EXPECT_EQ(r.KNR, x.knr);
        EXPECT_EQ(r.BBR, M(x.bbr));
        EXPECT_EQ(r.BST, M(x.bst));
        EXPECT_EQ(r.BST_1, M(x.bst1));
        EXPECT_EQ(r.BNE, M(x.bne));
        EXPECT_EQ(r.BBR_H1, M(x.h1));
        EXPECT_EQ(r.BBR_H2, M(x.h2));
        EXPECT_EQ(r.BBR_SPL, M(x.spl));
        EXPECT_EQ(r.PROZ, M(x.proz));
        EXPECT_EQ(r.BZZ, x.bzz);
        EXPECT_EQ(r.BSZ, x.bsz);
        EXPECT_EQ(r.BM1, x.bm1);
        EXPECT_EQ(r.REC_NO, int(i) + 1) << "running numbers follow each other";
        // The sort key is the booking date followed by the four-digit document number, for example
        // 202403050001 for the first row.
        EXPECT_EQ(r.CHRON, "20240305" + r.BBN);
        EXPECT_EQ(r.JAHR, "2024");
        EXPECT_EQ(r.BFWC, "EUR");
    }
    // VAT month: the chosen one on the expense row, the date's elsewhere
    EXPECT_EQ(rows[2].BMO, " 4");
    // No month was passed for this row, so March comes from the date, padded with a blank to two
    // characters.
    EXPECT_EQ(rows[0].BMO, " 3");
    EXPECT_EQ(rows[2].BM2, 1) << "kind of input VAT of the car account";
    EXPECT_EQ(rows[3].BMM, "A");
    EXPECT_EQ(rows[4].BMM, "E");
    // Head and parts bear the "#" of an open split. Posting the parts does not remove it.
    EXPECT_EQ(rows[12].BMZ, "#");
    EXPECT_EQ(rows[13].BMZ, "#");
    // group numbers: own record number outside a split, the head's on its parts
    EXPECT_EQ(rows[0].REC, 1);
    // A head starts its own group, so its REC equals its record number: twelve rows come before
    // it.
    EXPECT_EQ(rows[12].REC, 13);
    EXPECT_EQ(rows[13].REC, head.REC);
    EXPECT_EQ(rows[14].REC, head.REC);
    // document numbers: counter on, highest number plus one; split parts keep the head's
    EXPECT_EQ(rows[0].BBN, "0001");
    // Twelve bookings took 0001 to 0012, so the head gets 0013. Its parts repeat that number and
    // do not use up 0014 and 0015.
    EXPECT_EQ(rows[12].BBN, "0013");
    EXPECT_EQ(rows[13].BBN, "0013");

    // account sums by hand
    const struct {
        // Expected gross, net, tax and number of bookings of one account, in that order.
        const char* knr;
        const char* kbr;
        const char* kne;
        const char* kst;
        int srec;
    } sums[] = {
        {"1000", "120.00", "100.00", "20.00", 1},
        {"4300", "220.00", "200.00", "20.00", 2},    // 120 / 100 / 20 plus the split part 100 / 100 / 0
        {"5000", "-20.00", "-20.00", "0", 2},        // -50 + 30
        {"4100", "1600.00", "1600.00", "320.00", 4}, // 1000 + 3 × 200; 200 + 3 × 40
        {"4200", "200.00", "83.33", "116.67", 2},
        {"9991", "50.00", "0", "50.00", 1},
        {"1100", "15.00", "15.00", "0", 1},
    };
    // For 4200 the two import bookings add up to 100.00 + 100.00 gross, 83.33 + 0 net and 16.67 +
    // 100.00 tax. Account 9991 holds no more than the 50.00 tax of the split head.
    for (const auto& s : sums) {
        SCOPED_TRACE(s.knr);
        const auto got = Sums(s.knr);
        EXPECT_EQ(got.kbr, M(s.kbr));
        EXPECT_EQ(got.kne, M(s.kne));
        EXPECT_EQ(got.kst, M(s.kst));
        EXPECT_EQ(got.srec, s.srec);
    }
    // balance: opening 1000 + income (120 + 15 + 30) − expenses (120 + 50 + 1000 + 100 + 3 × 200 + 100 + 100
    // + 300)
    int count = 0;
    // That makes 1000.00 + 165.00 - 2370.00 = -1205.00.
    EXPECT_EQ(Balance("01", &count), M("1000.00") + M("165.00") - M("2370.00"));
    // The two split parts add nothing to the balance, yet they are counted as bookings.
    EXPECT_EQ(count, 15);
    // the account remembers its last text and, for a private account, its direction
    EXPECT_EQ(AccountText("5000", "KTE"), "Einlage");
    EXPECT_EQ(AccountText("5000", "KM2"), "E");
}

// Posting brings the sums up to date in its own pass, while TY::UpdateKontoSaldo and
// TY::UpdateBelegSaldo work them out by queries over the bookings. Both ways must give the same
// figures, or an account would change its sums depending on which one ran last.
TEST_F(BuchPostTest, APostingsSumsAreThoseOfTheTaxContextsAggregateQueries) {
    ScriptedMessages quiet;
    // odd amounts, credits, four-decimal taxes and a deleted row, over two accounts and two booking types
    SqlInsertFile(files_.beleg,
                  "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                  "VALUES ('02','Bank',True,False,False,'',0.00,0.00,-250.55,0.00,'EUR','0',0)");
    // Seven amounts on three accounts give 21 bookings, with one-cent values, credits and a large
    // amount among them so that rounding differences would show.
    const char* amounts[] = {"0.01", "1234.56", "-99.99", "7.77", "100000.03", "-0.05", "19.99"};
    int n = 0;
    for (const char* amount : amounts) {
        for (const char* knr : {"4000", "1000", "5000"}) {
            // The month runs through 1 to 12 and the day stays within 1 to 28, so the date is
            // valid in every month.
            auto e = Start(knr, QDate(2024, 1 + n % 12, 1 + n % 28), "Summe");
            // Account 5000 comes up at n = 2, 5, 8 and so on, so n % 2 alternates between expense
            // and income.
            if (knr == QString("5000"))
                e.SetDirection(n % 2 ? kBmmIncome : kBmmExpense);
            e.SetGross(M(amount), true);
            TBuchRec row = e.RowToPost();
            // The three accounts take turns, so n % 3 is the position of the account: 4000 goes to
            // type 02, 1000 and 5000 go to type 01. The second loop then adds the missing
            // combinations.
            row.BBA = n % 3 ? "01" : "02";
            TBuchPoster(files_, e.MaxRate()).PostNew(row);
            ++n;
        }
        // True once, after the second amount. The row is removed behind the poster's back, so the
        // sums of its account still contain it. They agree at the end only if a later posting
        // works from the rows and does not simply add its own amount to the old sum.
        if (n == 6) // a deleted row counts nowhere
            SqlDeleteFile(files_.buch, "(rec_no = 2)");
    }
    for (const char* knr : {"4000", "1000", "5000"}) {
        for (const char* bba : {"01", "02"}) {
            // post one more so both sums come from the posting's own pass
            auto e = Start(knr, QDate(2024, 12, 1), "letzte");
            e.SetGross(M("3.33"), true);
            TBuchRec row = e.RowToPost();
            row.BBA = bba;
            TBuchPoster(files_, e.MaxRate()).PostNew(row);
            // Must be read before the two update calls below, which recalculate the same stored
            // figures.
            const auto byPosting = Sums(knr);
            int countByPosting = 0;
            const Money balanceByPosting = Balance(bba, &countByPosting);
            TY::UpdateKontoSaldo(files_.konto, files_.buch, knr);
            TY::UpdateBelegSaldo(files_.beleg, files_.buch, bba);
            SCOPED_TRACE(std::string(knr) + " " + bba);
            const auto byQueries = Sums(knr);
            EXPECT_EQ(byPosting.kbr, byQueries.kbr);
            EXPECT_EQ(byPosting.kne, byQueries.kne);
            EXPECT_EQ(byPosting.kst, byQueries.kst);
            EXPECT_EQ(byPosting.srec, byQueries.srec);
            int countByQueries = 0;
            EXPECT_EQ(balanceByPosting, Balance(bba, &countByQueries));
            EXPECT_EQ(countByPosting, countByQueries);
            // Keeps the comparison from passing on two empty results.
            EXPECT_GT(countByQueries, 0);
        }
    }
}

// A correction may move a booking to another account. The row must then stay in its place with its
// numbers, and the sums of the old and the new account both have to follow.
TEST_F(BuchPostTest, ACorrectionRewritesTheRowAndBothAccountsAndKeepsTheRunningNumber) {
    ScriptedMessages quiet;
    const QDate date(2024, 6, 10);
    auto a = Start("4000", date, "Ware");
    a.SetGross(M("120.00"), true);
    const TBuchRec first = Post(a, 6);
    auto b = Start("1000", date, "Erlös");
    b.SetGross(M("240.00"), true);
    Post(b);
    ASSERT_EQ(Sums("4000").kbr, M("120.00"));

    // the first booking moves to the car account with 60.00, VAT month 7
    TBuchRec stored = StoredRows()[0];
    auto e = NewEntry();
    // The correction starts from the row as it is stored, together with the record of the account
    // it is on now. The account is changed afterwards, so the old one is known up to that point.
    e.StartCorrection(stored, LoadKontoRec(files_.konto, stored.KNR));
    EXPECT_EQ(e.Gross.value, M("120.00"));
    e.ChangeAccount("4300", LoadKontoRec(files_.konto, "4300"));
    e.SetGross(M("60.00"), true);
    TBuchPoster poster(files_, e.MaxRate());
    // Receives the record of the account the booking has left, with its sums already brought up to
    // date: BBR is back to zero below.
    TKto old;
    const TBuchRec written = poster.Correct(e.RowToPost(), 7, &old);

    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].REC_NO, first.REC_NO);
    EXPECT_EQ(rows[0].REC, first.REC);
    EXPECT_EQ(rows[0].KNR, "4300");
    EXPECT_EQ(rows[0].BBR, M("60.00"));
    // The new gross is split again at 20 %: 60.00 × 20 / 120 = 10.00, leaving 50.00.
    EXPECT_EQ(rows[0].BST, M("10.00"));
    EXPECT_EQ(rows[0].BNE, M("50.00"));
    EXPECT_EQ(rows[0].BBR_H2, M("60.00"));
    EXPECT_EQ(rows[0].BMO, " 7");
    EXPECT_EQ(written.REC_NO, first.REC_NO);
    // the old account is empty now, the new one holds the booking
    EXPECT_EQ(Sums("4000").kbr, Money());
    EXPECT_EQ(Sums("4000").srec, 0);
    EXPECT_EQ(old.BBR, Money());
    EXPECT_EQ(Sums("4300").kbr, M("60.00"));
    EXPECT_EQ(Sums("4300").kst, M("10.00"));
    // 1180.00: the former 120.00 no longer counts and the corrected 60.00 takes its place.
    EXPECT_EQ(Balance("01"), M("1000.00") + M("240.00") - M("60.00"));
}

// The sign has to survive a round trip: stored as -50.00, shown as 50.00, stored as -50.00 again.
// If loading or storing left out its turn, each correction without a change would flip the
// booking.
TEST_F(BuchPostTest, APrivateExpenseShowsPositiveInItsCorrectionAndIsStoredNegatedAgain) {
    ScriptedMessages quiet;
    auto a = Start("5000", QDate(2024, 2, 1), "Privat");
    a.SetDirection(kBmmExpense);
    a.SetGross(M("50.00"), true);
    Post(a);
    const TBuchRec stored = StoredRows()[0];
    ASSERT_EQ(stored.BBR, M("-50.00"));
    auto e = NewEntry();
    e.StartCorrection(stored, LoadKontoRec(files_.konto, stored.KNR));
    EXPECT_EQ(e.Gross.value, M("50.00"));
    TBuchPoster(files_, e.MaxRate()).Correct(e.RowToPost());
    const TBuchRec again = StoredRows()[0];
    EXPECT_EQ(again.BBR, M("-50.00"));
    EXPECT_EQ(again.BNE, M("-50.00"));
    EXPECT_EQ(again.BBR_H2, M("50.00"));
    EXPECT_EQ(again.REC_NO, stored.REC_NO);
}

TEST_F(BuchPostTest, BadInputIsRefusedWithItsMessageAndNothingIsWritten) {
    ScriptedMessages quiet;
    // The files are compared byte by byte, which also reveals a row that was written and then
    // taken back or marked as deleted.
    const QByteArray before = testsupport::ReadFile(files_.buch);
    const QByteArray accountsBefore = testsupport::ReadFile(files_.konto);
    // Each case spoils one field of an otherwise valid row. An empty message means that just a
    // fragment of the text is compared, and a missing kind means that the kind is not checked.
    struct Case {
        const char* name;
        std::function<void(TBuchRec&)> spoil;
        QString message;
        std::optional<ErrorKind> kind; // the form puts the focus back into the account for InvalidAccount
    };
    // The limits are approached closely: 20.01 against a highest rate of 20, the last day before
    // and the first day after 2024, and an invoice dated one day after the document of 5 March.
    const Case cases[] = {
        {"unknown account", [](TBuchRec& r) { r.KNR = "4711"; }, "Ungültige Konto-Nummer",
         ErrorKind::InvalidAccount},
        {"empty account", [](TBuchRec& r) { r.KNR = "    "; }, "Ungültige Konto-Nummer",
         ErrorKind::InvalidAccount},
        {"system account", [](TBuchRec& r) { r.KNR = "9997"; }, "Das Konto darf nicht bebucht werden",
         ErrorKind::InvalidAccount},
        {"amount beyond the column", [](TBuchRec& r) { r.BBR = M("12345678901234.00"); }, "", std::nullopt},
        {"rate above the highest", [](TBuchRec& r) { r.PROZ = M("20.01"); }, "Ungültiger Prozentsatz",
         ErrorKind::InvalidInput},
        {"date before the year", [](TBuchRec& r) { r.BDA = QDate(2023, 12, 31); },
         "Datum von 01.01.2024 - 31.12.2024", ErrorKind::InvalidInput},
        {"date after the year", [](TBuchRec& r) { r.BDA = QDate(2025, 1, 1); },
         "Datum von 01.01.2024 - 31.12.2024", ErrorKind::InvalidInput},
        {"invoice after the document", [](TBuchRec& r) { r.BBD = QDate(2024, 3, 6); },
         "Datum muß kleiner oder gleich 05.03.2024 sein", ErrorKind::InvalidInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = Start("4000", QDate(2024, 3, 5), "Ware");
        e.SetGross(M("120.00"), true);
        TBuchRec row = e.RowToPost();
        // The row is changed after RowToPost, so the entry's own handling is bypassed and the
        // poster has to find the error itself.
        c.spoil(row);
        const QString error = ErrorOf([&] { TBuchPoster(files_, e.MaxRate()).PostNew(row); });
        if (c.message.isEmpty())
            EXPECT_TRUE(error.contains("passt nicht in das Feld BBR")) << error.toStdString();
        else
            EXPECT_EQ(error, c.message);
        if (c.kind) {
            // ErrorOf yields the text alone, so the row is posted a second time for the kind. The
            // file checks below therefore cover both attempts.
            EXPECT_EQ(ErrorKindOf([&] { TBuchPoster(files_, e.MaxRate()).PostNew(row); }), c.kind);
        }
        EXPECT_EQ(testsupport::ReadFile(files_.buch), before);
        EXPECT_EQ(testsupport::ReadFile(files_.konto), accountsBefore);
    }
}

TEST_F(BuchPostTest, ALockedBookingsTableRefusesThePosting) {
    ScriptedMessages quiet;
    auto e = Start("4000", QDate(2024, 3, 5), "Ware");
    e.SetGross(M("120.00"), true);
    const TBuchRec row = e.RowToPost();
    const QByteArray before = testsupport::ReadFile(files_.buch);
    const QString name = QFileInfo(files_.buch).fileName();
    { // maintenance holds the table exclusively
        // Held until the end of the block, so the next step starts without the exclusive open.
        auto exclusive = db::DbfFile::Open(files_.buch, db::OpenMode::Exclusive);
        EXPECT_EQ(ErrorOf([&] { TBuchPoster(files_, e.MaxRate()).PostNew(row); }),
                  QString("Datei (%1) konnte nicht geöffnet werden:\nTabelle '%2' wird von einem anderen "
                          "Benutzer verwendet.")
                      .arg(name, files_.buch));
    }
    { // another workstation is in the middle of a posting and does not finish in time
        auto other = db::DbfFile::Open(files_.buch);
        // Declared after the file it locks, so it is released before the file is closed.
        const db::WritersLock otherLock(*other, 0);
        ASSERT_TRUE(otherLock.held());
        TBuchPoster poster(files_, e.MaxRate());
        // Shortens the wait for the writers' lock, since the lock is held throughout the block and
        // waiting longer could not succeed.
        poster.writerWaitMs = 50;
        EXPECT_EQ(ErrorOf([&] { poster.PostNew(row); }),
                  QString("Datei (%1) konnte nicht geöffnet werden:\nEine andere Arbeitsstation schreibt "
                          "gerade in diese Tabelle. Bitte noch einmal versuchen.")
                      .arg(name));
    }
    // Checked after both refusals and before the successful posting, which changes the file.
    EXPECT_EQ(testsupport::ReadFile(files_.buch), before);
    // free again: the posting goes through
    TBuchPoster(files_, e.MaxRate()).PostNew(row);
    EXPECT_EQ(StoredRows().size(), 1u);
}

TEST_F(BuchPostTest, APostingWaitsForAnotherWritersAppendAndNumbersAfterIt) {
    ScriptedMessages quiet;
    auto e = Start("1000", QDate(2024, 3, 5), "Erlös");
    e.SetGross(M("10.00"), true);
    const TBuchRec row = e.RowToPost();
    // A second open of the file stands for another workstation (the locks belong to the open file): it
    // holds the writers' lock and appends its booking a moment later. The posting must wait for it and
    // number after it; without the lock it would read the empty table and take the same numbers.
    auto other = db::DbfFile::Open(files_.buch);
    // Optional so that the thread can release the lock with reset before this scope ends.
    std::optional<db::WritersLock> otherLock;
    ASSERT_TRUE(otherLock.emplace(*other, 0).held());
    EXPECT_FALSE(db::WritersLock(*db::DbfFile::Open(files_.buch), 0).held()) << "a second writer is kept out";
    // This row goes in through a plain Append without the poster, so it has to bring its own
    // numbers.
    TBuchRec theirs = row;
    theirs.REC_NO = 1;
    theirs.REC = 1;
    const std::vector<QVariant> values = BuchRecValues(*other, theirs);
    // It appends once the posting has opened the bookings table on its way to the writers' lock, so a
    // posting that read the table without waiting would find it still empty.
    const int opened = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(opened, 0);
    // The watch comes after the two opens above, because an earlier one would report them and let
    // the thread append too soon. It must also be in place before the posting starts, or the open
    // that the thread waits for could be missed.
    ASSERT_GE(::inotify_add_watch(opened, QFile::encodeName(files_.buch).constData(), IN_OPEN), 0);
    std::thread workstation([&] {
        // Room for one event with the longest possible file name and its terminator, aligned
        // because the kernel writes an inotify_event at the start.
        alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
        // Blocks until the first open is reported. A read interrupted by a signal is repeated.
        while (::read(opened, event, sizeof event) < 0 && errno == EINTR) {
        }
        // Appends first and releases the lock afterwards, so the waiting posting finds the row
        // once it gets the lock.
        other->Append(values);
        otherLock.reset();
    });
    const TBuchRec mine = TBuchPoster(files_, e.MaxRate()).PostNew(row);
    // The thread uses the descriptor and the local objects by reference, so it must have ended
    // before the descriptor is closed.
    workstation.join();
    ::close(opened);
    EXPECT_EQ(mine.REC_NO, 2);
    EXPECT_EQ(mine.REC, 2);
    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].REC_NO, 1);
    EXPECT_EQ(rows[1].REC_NO, 2);
}

// Numbers are padded with zeros to four digits, and leading blanks do not matter. Empty text,
// letters and 0 become 0001. This is not the next free number: 0007 is already in the table when
// the empty case is posted.
TEST_F(BuchPostTest, DocumentNumbersAreStoredWithFourDigits) {
    ScriptedMessages quiet;
    const std::pair<const char*, const char*> cases[] = {{"7", "0007"},  {"   7", "0007"}, {"", "0001"},
                                                         {"ab", "0001"}, {"0", "0001"},    {"9999", "9999"}};
    for (const auto& [typed, stored] : cases) {
        auto e = Start("1000", QDate(2024, 3, 5), "Erlös");
        e.SetGross(M("110.00"), true);
        TBuchRec row = e.RowToPost();
        // Replaces the number that the entry proposed, so the poster gets the text as typed.
        row.BBN = typed;
        const TBuchRec written = TBuchPoster(files_, e.MaxRate()).PostNew(row);
        EXPECT_EQ(written.BBN, stored) << typed;
        // The sort key must use the padded number, since "7" would make it shorter and sort it
        // wrongly.
        EXPECT_EQ(written.CHRON, QString("20240305") + stored);
        EXPECT_EQ(StoredRows().back().BBN, stored);
    }
}

} // namespace
