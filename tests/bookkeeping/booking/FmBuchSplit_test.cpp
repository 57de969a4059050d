/*
 * Enters split bookings through the form: a head on account 9991, then parts that use up its
 * amount. The form's entry state (active flag, remainder, kind of the next row) is checked
 * together with the stored rows, which carry "#" in BMZ while the split is open and a blank once
 * it is complete. The tests cover completing, cancelling and correcting a split, the fields locked
 * while parts are entered, and the refusal of a second head inside an open split.
 */
#include "FmBuchFixture.h"

#include "core/controls/ClrEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTableView>

using testsupport::ScriptedMessages;

namespace {

using FmBuchSplitTest = FmBuchTest;

// The remainder runs from 500.00 over 200.00 to 0.00. Reaching zero ends the split without a
// further step: the panel disappears, cancelling is disabled and the next row is an ordinary
// booking again.
TEST_F(FmBuchSplitTest, PartsFollowTheHeadUntilTheRemainderIsZero) {
    ScriptedMessages messages;
    auto fm = Open();
    EnterIncomeHead(*fm);
    ASSERT_TRUE(fm->Entry().SplitActive) << messages.texts().join("|").toStdString();
    EXPECT_EQ(fm->Entry().SplitRemainder, M("500.00"));
    EXPECT_EQ(fm->Entry().row.BM1, kBm1SplitPart) << "the next row is a part";
    EXPECT_FALSE(fm->Entry().AccountFound) << "no account taken over from the head";
    auto* panel = Child<QLabel>(*fm, "PnSplit");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->text().startsWith("SPLITTBUCHUNG EINNAHMEN")) << panel->text().toStdString();
    EXPECT_TRUE(panel->text().contains("500,00"));
    EXPECT_TRUE(fm->AcSplitCancel->isEnabled());

    EnterPart(*fm, "1000", "300,00");
    EXPECT_EQ(fm->Entry().SplitRemainder, M("200.00"));
    EnterPart(*fm, "1000", "200,00");
    EXPECT_FALSE(fm->Entry().SplitActive);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(fm->AcSplitCancel->isEnabled());
    EXPECT_EQ(fm->Entry().row.BM1, kBm1Ordinary);

    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 3u);
    for (const TBuchRec& r : rows) {
        // The rows of a split share one REC, that of the head, so REC alone does not tell its rows
        // apart.
        EXPECT_EQ(r.REC, rows[0].REC);
        EXPECT_EQ(r.BMZ.trimmed(), "") << "complete: no open mark";
    }
    EXPECT_EQ(rows[1].BM1, kBm1SplitPart);
    // Only the head's 500.00 enters the balance. Had the parts been added too, it would be higher
    // by another 500.00.
    EXPECT_EQ(Balance("01"), M("1500.00")) << "the head carries the document";
}

TEST_F(FmBuchSplitTest, CancellingTheSplitRemovesItsRowsAndSums) {
    // The answers are used in order: No for the first close, Yes for the second.
    ScriptedMessages messages({ui::BtnNo, ui::BtnYes});
    auto fm = Open();
    EnterGoodsBooking(*fm);
    Post(*fm);
    // Taken after the ordinary booking and before the head, so that the comparison at the end
    // covers just what the split added and must take back.
    const AccountSums incomeBefore = Sums("1000");
    const Money balanceBefore = Balance("01");
    EnterIncomeHead(*fm);
    EnterPart(*fm, "1000", "300,00");
    ASSERT_TRUE(fm->Entry().SplitActive);

    // closing asks; No keeps the form and the split
    fm->close();
    EXPECT_TRUE(fm->isVisible());
    // The goods booking, the head and one part. After the cancelling only the goods booking is
    // left.
    EXPECT_EQ(StoredRows().size(), 3u);
    // Yes cancels it
    fm->close();
    EXPECT_FALSE(fm->isVisible());
    EXPECT_EQ(messages.texts(), QStringList({"Splittbuchung abbrechen?", "Splittbuchung abbrechen?"}));
    EXPECT_EQ(StoredRows().size(), 1u);
    EXPECT_FALSE(fm->Entry().SplitActive);
    EXPECT_EQ(Sums("1000").kbr, incomeBefore.kbr);
    EXPECT_EQ(Sums("1000").srec, incomeBefore.srec);
    EXPECT_EQ(Balance("01"), balanceBefore);
}

TEST_F(FmBuchSplitTest, ACorrectedHeadMovesItsPartsToItsNewDate) {
    ScriptedMessages messages;
    auto fm = Open();
    // an expense head carrying the document's tax (an income head keeps no amount of its own to correct)
    Type(*fm, "EdKNR", "9991");
    Child<QComboBox>(*fm, "CbBMM")->setCurrentIndex(1); // AUSGABEN
    Type(*fm, "EdBBR", "1200,00");
    Type(*fm, "EdBST", "200,00");
    Type(*fm, "EdBTE", "Sammelrechnung");
    Post(*fm);
    // The head's tax is not distributed: 1200,00 gross less 200,00 tax leaves 1000.00 for the
    // parts, so the single part below completes the split.
    ASSERT_EQ(fm->Entry().SplitRemainder, M("1000.00")) << messages.texts().join("|").toStdString();
    EnterPart(*fm, "4000", "1000,00");
    ASSERT_FALSE(fm->Entry().SplitActive);
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    grid->setFocus();
    // Row 0 is the head. Only its date is changed, and the part's stored row must take over both
    // the date and CHRON.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    fm->StartCorrection();
    ASSERT_TRUE(fm->InCorrection());
    const QDate moved = StoredRows()[0].BDA.addDays(-3);
    Child<QDateEdit>(*fm, "EdBDA")->setDate(moved);
    Post(*fm);
    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].BDA, moved) << messages.texts().join("|").toStdString();
    EXPECT_EQ(rows[1].BDA, moved) << "the part follows its head";
    EXPECT_EQ(rows[1].CHRON, rows[0].CHRON);
}

TEST_F(FmBuchSplitTest, SlashStartsASplitWhosePartsKeepTheHeadsDocument) {
    ScriptedMessages messages;
    auto fm = Open();
    auto* account = Child<QLineEdit>(*fm, "EdKNR");
    account->setFocus();
    QTest::keyClick(account, Qt::Key_Slash);
    EXPECT_EQ(account->text(), "9991") << "the split account";

    // The booking type may already be disabled before the split. It joins the list only if it was
    // enabled, as the last loop expects every listed field to be enabled again.
    const bool typeChoice = fm->CbBBA->isEnabled();
    QList<QWidget*> document{fm->EdBDA, fm->EdBBN, fm->CkbACO};
    if (typeChoice)
        document << fm->CbBBA;
    // Establishes that the fields start enabled, so that finding them disabled later is due to the
    // split.
    for (QWidget* w : document)
        ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();

    EnterIncomeHead(*fm);
    ASSERT_TRUE(fm->Entry().SplitActive) << messages.texts().join("|").toStdString();
    EXPECT_EQ(account->text(), "") << "a part after the head starts without an account";
    for (QWidget* w : document)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString() << " while parts are entered";

    EnterPart(*fm, "1000", "200,00");
    EXPECT_EQ(account->text(), "1000") << "a part after a part starts with its account";
    for (QWidget* w : document)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString() << " while parts are entered";

    EnterPart(*fm, "1000", "300,00");
    ASSERT_FALSE(fm->Entry().SplitActive);
    for (QWidget* w : document)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString() << " after the split";
}

TEST_F(FmBuchSplitTest, CorrectingAnOpenPartRecomputesTheRemainderAndACompleteSplitIsNeverCancelled) {
    // No question is expected here. Should closing ask after all, the Yes would be answered and
    // recorded, and the check for empty texts at the end would fail.
    ScriptedMessages messages({ui::BtnYes});
    auto fm = Open();
    EnterIncomeHead(*fm);
    EnterPart(*fm, "1000", "300,00");
    ASSERT_EQ(fm->Entry().SplitRemainder, M("200.00"));
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    auto* panel = Child<QLabel>(*fm, "PnSplit");
    const struct {
        const char* gross;
        const char* remainder;
        const char* shown;
    } corrections[] = {
        {"100,00", "400.00", "400,00"}, // less of the head distributed: more open
        {"500,00", "0.00", nullptr},    // the part now carries the whole head: complete
    };
    // The remainder is worked out anew from the head and the corrected part, not from the previous
    // remainder: 500.00 - 100.00 = 400.00, then 500.00 - 500.00 = 0.00. A null in shown stands for
    // a complete split, whose panel is hidden.
    for (const auto& c : corrections) {
        SCOPED_TRACE(c.gross);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(1, 0)); // the part
        QApplication::processEvents();
        QTest::keyClick(grid, Qt::Key_Return);
        ASSERT_TRUE(fm->InCorrection());
        Type(*fm, "EdBBR", c.gross);
        Post(*fm);
        ASSERT_FALSE(fm->InCorrection()) << messages.texts().join("|").toStdString();
        EXPECT_EQ(fm->Entry().SplitRemainder, M(c.remainder));
        EXPECT_EQ(fm->Entry().SplitActive, c.shown != nullptr);
        EXPECT_EQ(panel->isVisible(), c.shown != nullptr);
        if (c.shown) {
            EXPECT_TRUE(panel->text().contains(c.shown)) << panel->text().toStdString();
            EXPECT_EQ(fm->Entry().row.BM1, kBm1SplitPart) << "the next row is still a part";
        } else {
            EXPECT_EQ(fm->Entry().row.BM1, kBm1Ordinary) << "the next row is an ordinary booking";
            EXPECT_FALSE(fm->AcSplitCancel->isEnabled());
        }
        // The mark is kept alike on the head and the part, so a correction that completes the
        // split has to clear it on both rows.
        for (const TBuchRec& r : StoredRows())
            EXPECT_EQ(r.BMZ.trimmed(), c.shown ? "#" : "") << r.BTE.toStdString();
    }

    // closing neither asks nor deletes the complete booking
    fm->close();
    EXPECT_FALSE(fm->isVisible());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].BBR, M("500.00"));
    EXPECT_EQ(Balance("01"), M("1500.00"));
}

TEST_F(FmBuchSplitTest, TheSplitAccountIsRefusedAsAPartOfTheOpenSplit) {
    ScriptedMessages messages;
    auto fm = Open();
    EnterIncomeHead(*fm);
    ASSERT_TRUE(fm->Entry().SplitActive);
    auto* account = Child<QLineEdit>(*fm, "EdKNR");
    const QString refused = "Das Konto darf nicht bebucht werden";

    // typed and left, by "/" and left, and typed and posted straight from the field
    const std::function<void()> ways[] = {
        [&] { Type(*fm, "EdKNR", "9991"); },
        [&] {
            account->setFocus();
            QTest::keyClick(account, Qt::Key_Slash);
            // A failing assertion leaves only this lambda; the checks in the loop still run.
            ASSERT_EQ(account->text(), "9991");
            QTest::keyClick(account, Qt::Key_Tab);
        },
        [&] {
            // a part complete on account 1000, then the split account typed over it
            Type(*fm, "EdKNR", "1000");
            Type(*fm, "EdBTE", "Teil");
            ASSERT_TRUE(fm->AcOK->isEnabled());
            // The field is not left, so the refusal has to come from posting itself.
            Type(*fm, "EdKNR", "9991", false);
            Post(*fm);
        },
    };
    // A refused account gives way to the one that stood there before: blank for the first two
    // ways, 1000 for the third.
    const char* const accountAfter[] = {"", "", "1000"};
    for (size_t way = 0; way < std::size(ways); ++way) {
        ways[way]();
        // One message for each way. A second one, for instance from the field losing focus after
        // the refusal, would break the count.
        EXPECT_EQ(messages.texts().size(), way + 1) << way;
        EXPECT_EQ(messages.texts().value(int(way)), refused) << way;
        EXPECT_TRUE(account->hasFocus()) << way;
        EXPECT_EQ(account->text(), accountAfter[way]) << way;
        EXPECT_EQ(fm->Entry().row.BM1, kBm1SplitPart) << way;
        EXPECT_NE(fm->Entry().row.KNR, "9991") << way;
    }

    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 1u) << "no second head";
    EXPECT_EQ(rows[0].BMZ, "#");
    EXPECT_TRUE(fm->Entry().SplitActive);
    EXPECT_EQ(fm->Entry().SplitRemainder, M("500.00"));
    // the split is still completed by its parts
    Type(*fm, "EdKNR", "1000");
    // No amount was typed in this test after the head, yet this one part completes the split, so
    // it is posted with the whole remainder of 500.00. Its text "Teil" is still there from the
    // third way.
    Post(*fm);
    EXPECT_FALSE(fm->Entry().SplitActive);
    EXPECT_EQ(StoredRows().size(), 2u);
    EXPECT_EQ(messages.texts().size(), 3) << messages.texts().join("|").toStdString();
}

} // namespace
