/*
 * Checks the dialog that sets a booking type's opening balance, and the pick list that copies a
 * stored booking into a record. Bookings are posted through the engine without a form, so the
 * tests control what is in the year before and while the dialog is open. The dialog shows its own
 * calculation first, and the file changes when its OK button is clicked.
 */
#include "../BookingFixture.h"

#include "bookkeeping/booking/FmSetSaldo.h"
#include "bookkeeping/booking/FmWahlU.h"
#include "core/controls/SpinDblEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class FmSetSaldoTest : public BookingFixture {
protected:
    // Uses the same entry and posting classes as the form, so the account and type sums are
    // updated along with the new row.
    void Book(const char* knr, const char* gross, const char* text) {
        auto e = Start(knr, QDate(2024, 2, 1), text);
        e.SetGross(M(gross), true);
        TBuchPoster(files_, e.MaxRate()).PostNew(e.RowToPost(), 0);
    }
};

TEST_F(FmSetSaldoTest, OpeningBalanceWithReceiptsAndPaymentsGivesAndStoresTheBalance) {
    testsupport::ScriptedMessages quiet;
    Book("1000", "50.00", "Erlös");
    Book("4000", "30.00", "Einkauf");
    TFmSetSaldo fm("01", files_, folder_.file("missing.dbf"));
    ASSERT_TRUE(fm.HasRow());
    fm.show();
    EXPECT_EQ(fm.LbTxtEIN->text(), "Einnahmen  2024");
    EXPECT_FALSE(fm.BnVorj->isVisible()) << "no previous year";
    EXPECT_TRUE(fm.LbASA->isVisible());
    EXPECT_FALSE(fm.BnOk->isEnabled()) << "nothing changed yet";
    fm.EdASA_A->SetValue(100.0);
    // Opening 100.00 plus receipts 50.00 less payments 30.00 gives 120.00.
    EXPECT_DOUBLE_EQ(fm.EdABR->Value(), 120.0);
    ASSERT_TRUE(fm.BnOk->isEnabled());
    fm.BnOk->click();
    EXPECT_EQ(Balance("01"), M("120.00"));
    db::Table t(files_.beleg);
    t.Open();
    ASSERT_TRUE(t.Locate("BBA", "01"));
    EXPECT_DOUBLE_EQ(t.AsFloat("ASA_A"), 100.0);
}

// Another workstation posts while the dialog is open: the stored balance counts that booking too.
TEST_F(FmSetSaldoTest, ABookingPostedWhileTheDialogIsOpenIsCountedNotOverwritten) {
    testsupport::ScriptedMessages quiet;
    Book("1000", "50.00", "Erlös");
    TFmSetSaldo fm("01", files_, folder_.file("missing.dbf"));
    ASSERT_TRUE(fm.HasRow());
    fm.show();
    fm.EdASA_A->SetValue(100.0);
    EXPECT_DOUBLE_EQ(fm.EdABR->Value(), 150.0) << "as the dialog saw the year";
    const Money before = Balance("01");
    // The dialog still shows 100.00 + 50.00 = 150.00. Saving must work from the bookings as they
    // are then, 150.00 - 30.00 = 120.00, or this payment would vanish from the balance.
    Book("4000", "30.00", "Einkauf"); // meanwhile, elsewhere
    ASSERT_EQ(Balance("01"), before - M("30.00")) << "the posting kept the type's balance";
    fm.BnOk->click();
    EXPECT_FALSE(fm.isVisible());
    EXPECT_EQ(Balance("01"), M("120.00"));
    EXPECT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join(" | ").toStdString();
}

TEST_F(FmSetSaldoTest, AnUnknownTypeShowsNothing) {
    EXPECT_FALSE(TFmSetSaldo::ShowSetSaldo(nullptr, "77", files_, {}));
}

TEST_F(FmSetSaldoTest, BookingPickListAnswersAOneRowResultAtOnceAndNothingForAMissingFile) {
    testsupport::ScriptedMessages quiet;
    Book("1000", "50.00", "Erlös");
    Book("4000", "30.00", "Einkauf");
    QLineEdit edit;
    TBuchRec rec;
    // A missing file, a widget that is no line edit and a filter without a match each return
    // false. A single match fills the record without showing the list.
    EXPECT_FALSE(
        TFmWahlU::ShowWahlU(&edit, folder_.file("none.dbf"), "BTE,BTE_2", rec, {}, "(knr = '4000')"));
    QLabel notAnEdit;
    EXPECT_FALSE(TFmWahlU::ShowWahlU(&notAnEdit, files_.buch, "BTE,BTE_2", rec, {}, "(knr = '4000')"));
    ASSERT_TRUE(TFmWahlU::ShowWahlU(&edit, files_.buch, "BTE,BTE_2", rec, {}, "(knr = '4000')"));
    EXPECT_EQ(rec.BTE, "Einkauf");
    EXPECT_EQ(rec.BBR, M("30.00"));
    EXPECT_FALSE(TFmWahlU::ShowWahlU(&edit, files_.buch, "BTE,BTE_2", rec, {}, "(knr = '9999')"));
    EXPECT_FALSE(TFmWahlU::ShowWahlU(&edit, files_.buch, "BTE; DROP TABLE x", rec, {}, "(knr = '4000')"))
        << "only column names are taken as fields";
}

} // namespace
