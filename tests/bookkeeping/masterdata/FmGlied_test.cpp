/*
 * Drives the account group form as a user would and checks the group and account files with an
 * independent reader. Groups 0, 1 and 2 are in the table from the start but not in the form's
 * list, so a year without user groups opens on a new row, and the file counts are three higher
 * than the list's. Accounts refer to a group by its number, which is why renaming, deleting and
 * changing the kind depend on whether accounts use it. Tables are filled before the form opens,
 * and message answers are scripted in the order in which the boxes appear.
 */
#include "EditorFixture.h"

#include "bookkeeping/masterdata/FmGlied.h"
#include "core/frames/FrameBTN1.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using testsupport::ScriptedMessages;

namespace {

class FmGliedTest : public EditorFixture {
protected:
    // The group file and the accounts file are both handed over: the form counts the accounts of a
    // group and carries a new number into them.
    TGliedSetup FormSetup() {
        TGliedSetup s;
        s.file = gliedFile_;
        s.kontoFile = files_.konto;
        s.clientYear = "001 Testfirma  [2024]";
        return s;
    }
    std::unique_ptr<TFmGlied> Open() {
        auto fm = std::make_unique<TFmGlied>(FormSetup());
        EXPECT_TRUE(fm->TablesOpened());
        testsupport::ActivateWindow(*fm);
        return fm;
    }
    // Five accounts in group 20.
    void GroupWithFiveAccounts() {
        // Group 10 stays without accounts. In the list it is row 0 and the used group 20 is row 1,
        // so a test can compare a free group with a used one.
        AddGroup(" 10", "Erlöse", "E");
        AddGroup(" 20", "Aufwand", "A");
        for (const char* knr : {"4000", "4100", "4110", "4200", "4300"})
            SetGroupOfAccount(knr, " 20");
    }
    // One entry for each live account, so count(" 20") is the number of accounts in group 20. The
    // padding belongs to the value: "20" would find none.
    QStringList GroupsOfAccounts() { return LiveValues(files_.konto, "GNR"); }
};

// The row is already being inserted when the form appears, so the list gives way to the panel for
// the empty table, and Ok is visible but disabled until number and name are there.
TEST_F(FmGliedTest, AYearWithoutUserGroupsOpensOnANewExpenseGroup) {
    ScriptedMessages boxes;
    auto fm = Open();
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Insert);
    EXPECT_TRUE(fm->rbA->isChecked());
    EXPECT_FALSE(fm->Grid->isVisible());
    EXPECT_TRUE(fm->PnEmpty->isVisible());
    EXPECT_EQ(fm->PnEmpty->text(), "Keine Gliederung angelegt");
    EXPECT_EQ(fm->PnTop->text(), " Neue Gliederung anlegen ");
    EXPECT_EQ(fm->PnFNr->text(), "001 Testfirma  [2024]");
    EXPECT_EQ(fm->LbCount->text(), " Kein Datensatz");
    EXPECT_FALSE(fm->FrBTN->BnOk()->isEnabled()) << "number and name missing";
    EXPECT_TRUE(fm->FrBTN->BnOk()->isVisible());
    EXPECT_FALSE(fm->FrBTN->BnNew()->isVisible());
    testsupport::SavePicture(*fm, "FmGlied_new");
}

TEST_F(FmGliedTest, NumbersBelowTenAreRefusedAndTenIsStoredAsABlankAndTen) {
    ScriptedMessages boxes;
    auto fm = Open();
    // Type leaves the field with Tab, and it is the leaving that checks the number and brings the
    // message.
    Type(fm->edtGNR, "9");
    EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("Die Gliederung darf nicht kleiner '10' sein")});
    Type(fm->edtGBE, "Erlöse Handel");
    // The refused 9 is still in the field, so the post has to check it again and must write
    // nothing.
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(boxes.texts().size(), 2) << "the post is refused with the same message";
    EXPECT_EQ(LiveValues(gliedFile_, "GNR"), (QStringList{"  0", "  1", "  2"})) << "nothing written";

    Type(fm->edtGNR, "010");
    // The field shows the stored form as soon as it is left: "010" is read as 10 and padded to "
    // 10".
    EXPECT_EQ(fm->edtGNR->text(), " 10");
    fm->rbE->click();
    ASSERT_TRUE(fm->FrBTN->BnOk()->isEnabled());
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Browse);
    const std::vector<DbfRow> rows = ReadDbfIndependently(gliedFile_);
    // Groups 0, 1 and 2 plus the new one, which is appended as record 3 counted from 0.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].at("GNR"), " 10");
    EXPECT_EQ(rows[3].at("GBE"), QString::fromUtf8("Erlöse Handel"));
    EXPECT_EQ(rows[3].at("GART"), "E");
    EXPECT_EQ(rows[3].at("SREC"), "0");
    EXPECT_TRUE(fm->Grid->isVisible());
    EXPECT_EQ(fm->LbCount->text(), " 1 Datensatz");

    // a second group with the same number is refused; 999 is the highest
    fm->NewRow();
    // The number is compared in its stored form, so a typed "10" meets the existing " 10".
    Type(fm->edtGNR, "10");
    EXPECT_EQ(boxes.texts().last(), "Die Gliederung ' 10' wurde bereits vergeben");
    Type(fm->edtGNR, "999");
    Type(fm->edtGBE, "Sonstiges");
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(LiveValues(gliedFile_, "GNR"), (QStringList{"  0", "  1", "  2", " 10", "999"}));
    EXPECT_EQ(LiveValues(gliedFile_, "GART").last(), "E")
        << "a new group starts with the kind of the current one";
    testsupport::SavePicture(*fm, "FmGlied_list");
}

// The first rename is answered with No, the second with Yes. Both go from 20 to 21, so the answer
// alone makes the difference.
TEST_F(FmGliedTest, ANewNumberIsCarriedIntoTheAccountsOnlyAfterYes) {
    GroupWithFiveAccounts();
    ScriptedMessages boxes({ui::BtnNo, ui::BtnYes});
    auto fm = Open();
    fm->GotoRow(1);
    ASSERT_EQ(fm->edtGBE->text(), "Aufwand");

    fm->EditRow();
    Type(fm->edtGNR, "21");
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(
                                 "Gliederungsnummer : 5 Datensätze von ' 20' nach ' 21' updaten?")});
    // Group 20 was added last, so last() reads its record; an update in place keeps that position.
    EXPECT_EQ(LiveValues(gliedFile_, "GNR").last(), " 20") << "No cancels the whole edit";
    // The group and its accounts must agree after either answer: all five still in 20 after No,
    // all five in 21 after Yes.
    EXPECT_EQ(GroupsOfAccounts().count(" 20"), 5);
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Browse);

    fm->GotoRow(1);
    fm->EditRow();
    Type(fm->edtGNR, "21");
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(boxes.texts().size(), 2);
    EXPECT_EQ(LiveValues(gliedFile_, "GNR").last(), " 21");
    EXPECT_EQ(GroupsOfAccounts().count(" 21"), 5);
    EXPECT_EQ(GroupsOfAccounts().count(" 20"), 0);
}

TEST_F(FmGliedTest, WhenTheAccountsCannotBeRenamedTheGroupKeepsItsNumberAndTheUserIsTold) {
    GroupWithFiveAccounts();
    ScriptedMessages boxes;
    auto fm = Open();
    fm->GotoRow(1);
    fm->EditRow();
    Type(fm->edtGNR, "21");
    {
        // another workstation holds the accounts table for maintenance
        auto held = db::DbfFile::Open(files_.konto, db::OpenMode::Exclusive);
        // The click falls into the time of the exclusive hold, so the accounts cannot be updated.
        // The block then ends the hold before the files are read.
        fm->FrBTN->BnOk()->click();
    }
    // The failure is the one message shown; the update question does not come before it.
    ASSERT_EQ(boxes.texts().size(), 1);
    // This text gives the number without padding, '20', while the update question quotes it as '
    // 20'.
    EXPECT_TRUE(boxes.texts()[0].startsWith(QString::fromUtf8("Gliederungsnummer '20' konnte in")))
        << boxes.texts()[0].toStdString();
    // The failed save ends the edit instead of leaving the row open with the new number.
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Browse);
    EXPECT_EQ(LiveValues(gliedFile_, "GNR").last(), " 20");
    EXPECT_EQ(GroupsOfAccounts().count(" 20"), 5);
    EXPECT_EQ(fm->edtGNR->text(), " 20") << "the form shows the stored number again";
}

// The answers are Ok to the refusal for group 20, then No and Yes to the two questions for group
// 10.
TEST_F(FmGliedTest, AGroupWithAccountsKeepsItsKindAndCannotBeDeletedAFreeOneGoesAfterTheQuestion) {
    GroupWithFiveAccounts();
    ScriptedMessages boxes({ui::BtnOk, ui::BtnNo, ui::BtnYes});
    auto fm = Open();
    fm->GotoRow(1);
    // The kind is locked while accounts use the group and free again on the unused group 10 below.
    EXPECT_FALSE(fm->rgGART->isEnabled());
    EXPECT_FALSE(fm->FrBTN->BnDel()->isEnabled());
    // The button is disabled, so the call goes straight to DeleteRow, which must refuse on its own
    // and name the five accounts.
    fm->DeleteRow();
    EXPECT_EQ(boxes.texts(),
              QStringList{QString::fromUtf8("Kann nicht gelöscht werden, 5 Datensätze vorhanden")});

    fm->GotoRow(0);
    EXPECT_TRUE(fm->rgGART->isEnabled());
    EXPECT_TRUE(fm->FrBTN->BnDel()->isEnabled());
    fm->DeleteRow();
    EXPECT_EQ(boxes.texts().last(), QString::fromUtf8("Datensatz [ 10]  [Erlöse] löschen?"));
    EXPECT_EQ(LiveValues(gliedFile_, "GNR").size(), 5) << "No keeps it";
    // The Delete key in the list asks the same question as DeleteRow; this time the answer is Yes.
    QTest::keyClick(fm->Grid, Qt::Key_Delete);
    EXPECT_EQ(LiveValues(gliedFile_, "GNR"), (QStringList{"  0", "  1", "  2", " 20"}));
    fm->close();
    // The reader also returns deleted records, so four rows instead of five mean that the record
    // of group 10 is really gone and not just marked.
    EXPECT_EQ(ReadDbfIndependently(gliedFile_).size(), 4u) << "the table is packed when the form closes";
}

TEST_F(FmGliedTest, ClosingDuringAnEditAsks) {
    AddGroup(" 10", "Erlöse", "E");
    ScriptedMessages boxes({ui::BtnNo, ui::BtnYes});
    auto fm = Open();
    // Group 10 is the one row in the list, so the form already stands on it.
    fm->EditRow();
    EXPECT_EQ(fm->PnTop->text(), QString::fromUtf8(" Ausgewählte Gliederung bearbeiten "));
    EXPECT_FALSE(fm->FrBTN->BnClose()->isEnabled());
    Type(fm->edtGBE, "Umsatz");
    // The first close is answered with No and keeps the form open with its edit; the second gets
    // Yes, closes it and drops the typed name.
    fm->close();
    EXPECT_EQ(boxes.texts(), QStringList{"Bearbeitung der Gliederung abbrechen?"});
    EXPECT_TRUE(fm->isVisible());
    fm->close();
    EXPECT_FALSE(fm->isVisible());
    EXPECT_EQ(LiveValues(gliedFile_, "GBE").last(), QString::fromUtf8("Erlöse")) << "the edit is dropped";
}

TEST_F(FmGliedTest, EnteringAnInputWhileBrowsingEditsTheRowAndTheGridCancelsIt) {
    AddGroup(" 10", "Erlöse", "E");
    AddGroup(" 11", "Zinsen", "E");
    ScriptedMessages boxes;
    auto fm = Open();
    EXPECT_EQ(fm->PnTop->text(), QString::fromUtf8(" Gliederung auswählen "));
    // The focus alone starts the edit, with no button or key; the events have to be processed
    // before the mode is checked.
    fm->edtGBE->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Edit);
    // The number as stored when the edit began is kept beside the one in the field.
    EXPECT_EQ(fm->FOldKey, " 10");
    QTest::keyClicks(fm->edtGBE, "X");
    // Moving back to the list drops the typed "X" without a question; the names read below are the
    // stored ones.
    fm->Grid->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Browse);
    EXPECT_EQ(LiveValues(gliedFile_, "GBE"),
              (QStringList{QString::fromUtf8("keine Gliederung möglich"), "EINNAHMEN", "AUSGABEN",
                           QString::fromUtf8("Erlöse"), "Zinsen"}));
    QTest::keyClick(fm->Grid, Qt::Key_End);
    EXPECT_EQ(fm->edtGBE->text(), "Zinsen");
    QTest::keyClick(fm->Grid, Qt::Key_Insert);
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Insert);
    EXPECT_EQ(fm->edtGBE->text(), "Zinsen") << "the name of the current group is proposed";
    // The key goes to the field, not to the form: Escape has to cancel the row and leave the
    // window open.
    QTest::keyClick(fm->edtGBE, Qt::Key_Escape);
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Browse) << "Escape cancels the new row";
    EXPECT_TRUE(fm->isVisible());
    EXPECT_EQ(LiveValues(gliedFile_, "GNR").size(), 5);
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// What the user does with the mouse: "&Neu", typing, then "&Ok" or "&Abbruch" clicked. The click gives the
// button the focus, and the mode change hides the button again.
TEST_F(FmGliedTest, OkAndAbbruchClickedWithTheMouseEndInTheListWithoutAnEdit) {
    ScriptedMessages boxes;
    auto fm = Open(); // no user group: a new row at once, the list hidden
    const QString browsing = QString::fromUtf8(" Gliederung auswählen ");
    Type(fm->edtGNR, "10");
    fm->edtGBE->setFocus();
    QTest::keyClicks(fm->edtGBE, "Handel");
    Click(fm->FrBTN->BnOk());
    ExpectBrowsing(*fm, browsing, boxes);
    EXPECT_EQ(LiveValues(gliedFile_, "GNR"), (QStringList{"  0", "  1", "  2", " 10"}));

    Click(fm->FrBTN->BnNew());
    // The name is not typed here: the one of the current group, "Handel", is proposed and is
    // enough for Ok. The number goes in without clearing the field first, so it has to start
    // empty.
    fm->edtGNR->setFocus();
    QTest::keyClicks(fm->edtGNR, "20");
    Click(fm->FrBTN->BnOk()); // the number field still has the focus
    ExpectBrowsing(*fm, browsing, boxes);
    EXPECT_EQ(LiveValues(gliedFile_, "GNR"), (QStringList{"  0", "  1", "  2", " 10", " 20"}));

    Click(fm->FrBTN->BnNew());
    Type(fm->edtGNR, "30");
    Click(fm->FrBTN->BnCnl());
    ExpectBrowsing(*fm, browsing, boxes);
    // Three fixed groups plus 10 and 20: the cancelled 30 left no record.
    EXPECT_EQ(LiveValues(gliedFile_, "GNR").size(), 5) << "nothing stored";

    // After the cancel the list stands on group 20 again, the last record, so the changed name is
    // found at the end.
    Click(fm->FrBTN->BnEdt());
    fm->edtGBE->setFocus();
    fm->edtGBE->selectAll();
    QTest::keyClicks(fm->edtGBE, "Personal");
    Click(fm->FrBTN->BnOk());
    ExpectBrowsing(*fm, browsing, boxes);
    EXPECT_EQ(LiveValues(gliedFile_, "GBE").last(), "Personal");
}

// A group number stored by another program as "010": the number field would store it as " 10".
TEST_F(FmGliedTest, ANumberStoredInAnotherFormOpenedAndSavedUnchangedKeepsItsFormInTheGroupAndItsAccounts) {
    AddGroup("010", "Erlöse", "E");
    // Two accounts carry the number in the same unusual form. Had the save turned "010" into " 10"
    // in the group alone, they would no longer match it.
    SetGroupOfAccount("1000", "010");
    SetGroupOfAccount("1100", "010");
    ScriptedMessages boxes;
    auto fm = Open();
    QTest::keyClick(fm->Grid, Qt::Key_Return);
    ASSERT_EQ(fm->mode(), TFmListEditor::Mode::Edit);
    EXPECT_EQ(fm->edtGNR->text(), "010");
    Type(fm->edtGBE, "Umsatz");
    QTest::keyClick(fm.get(), Qt::Key_F12);
    // No message at all is expected: a number the user did not touch is not a rename, so there is
    // no update question either.
    ExpectBrowsing(*fm, QString::fromUtf8(" Gliederung auswählen "), boxes);
    EXPECT_EQ(LiveValues(gliedFile_, "GNR"), (QStringList{"  0", "  1", "  2", "010"}));
    EXPECT_EQ(LiveValues(gliedFile_, "GBE").last(), "Umsatz");
    EXPECT_EQ(GroupsOfAccounts().count("010"), 2);
}

} // namespace
