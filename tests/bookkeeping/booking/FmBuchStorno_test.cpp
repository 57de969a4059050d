/*
 * Reverses a booking from the journal, by the Delete key or by the action, after a question that
 * shows its account, date and text. On Yes the booking stays stored but is marked as reversed, and
 * a counter row with the negated amount is appended, so that sums and balance cancel out. On No
 * the bookings file stays the same byte for byte.
 */
#include "FmBuchFixture.h"

#include "bookkeeping/booking/FmBuchJournal.h"

#include <QTableView>

using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

class FmBuchStornoTest : public FmBuchTest {
protected:
    // Two goods bookings posted through the form, the grid focused on the first.
    QTableView* TwoBookingsOnTheFirst(TFmBuch& fm) {
        EnterGoodsBooking(fm);
        Post(fm);
        EnterGoodsBooking(fm, "30,00");
        Post(fm);
        auto* grid = Child<QTableView>(fm, "GrJournal");
        // The current row chooses which booking is reversed; row 0 is the one of 120,00.
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QApplication::processEvents();
        return grid;
    }
};

TEST_F(FmBuchStornoTest, DeleteInTheJournalAsksAndReversesTheCurrentBooking) {
    ScriptedMessages messages({ui::BtnYes});
    auto fm = Open();
    auto* grid = TwoBookingsOnTheFirst(*fm);

    QTest::keyClick(grid, Qt::Key_Delete);

    const auto rows = StoredRows();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], "BUCHUNG \r\n\r\n [4000] [" + rows.at(0).BDA.toString("dd.MM.yyyy") +
                                       "] [Ware] \r\n\r\n STORNIEREN ?");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].BM1, kBm1Reversed);
    EXPECT_EQ(rows[1].BM1, kBm1Ordinary);
    EXPECT_EQ(rows[2].BM1, kBm1Counter);
    EXPECT_EQ(rows[2].BBR, M("-120.00"));
    EXPECT_EQ(grid->model()->rowCount(), 3) << "the journal shows the counter row";
    EXPECT_EQ(grid->currentIndex().row(), 1) << "past the reversed row";
    // The reversed booking and its counter row cancel out: 120.00 - 120.00 + 30.00 = 30.00.
    EXPECT_EQ(Sums("4000").kbr, M("30.00"));
    EXPECT_EQ(Child<QLineEdit>(*fm, "EdSaldo")->text(), "970,00");
    EXPECT_EQ(fm->StatusText(1), "3 Buchungen");

    // the reversed row is not offered again
    grid->setCurrentIndex(grid->model()->index(0, 0));
    fm->AcStorno->trigger();
    // The count stays at one because a reversed row raises no further question or message.
    EXPECT_EQ(messages.texts().size(), 1);
}

TEST_F(FmBuchStornoTest, NoToTheQuestionWritesNothing) {
    ScriptedMessages messages({ui::BtnNo});
    auto fm = Open();
    auto* grid = TwoBookingsOnTheFirst(*fm);
    const QByteArray before = ReadFile(files_.buch);
    fm->AcStorno->trigger();
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(ReadFile(files_.buch), before);
    EXPECT_EQ(grid->model()->rowCount(), 2);
}

} // namespace
