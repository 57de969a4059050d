/*
 * Drives the account editor TFmKonto the way a user does, with focus changes, key strokes and
 * button clicks, and checks the result both in the widgets and in the account and booking files. A
 * test that needs its own rows writes them first, then creates ScriptedMessages with the answers
 * to the expected message boxes, and opens the form after that, because opening can already show a
 * message. The paths and the tax object come from the fixture and are shared by the form and by
 * the helpers that read the files back. Account numbers are compared in their stored form, so a
 * typed 1 is looked up as "   1".
 */
#include "EditorFixture.h"

#include "bookkeeping/masterdata/FmKonto.h"
#include "core/frames/FrameBTN1.h"
#include "core/model/PathRec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using testsupport::ScriptedMessages;

namespace {

// Expected in full by the range test: the text appears when the number is entered and again when
// OK posts it.
const QString kBadNumber = QString::fromUtf8("Ungültige Zahl (Zahl zwischen 1 und 9990)");

class FmKontoTest : public EditorFixture {
protected:
    // Describes a plain client; a test that needs user groups, form codes or beverage tax changes
    // the returned copy before it calls Open(s). The tax member is a pointer into the fixture, so
    // the form must not outlive the test.
    TKontoSetup FormSetup() {
        TKontoSetup s;
        s.file = files_.konto;
        s.gliedFile = gliedFile_;
        s.buchFile = files_.buch;
        s.clientYear = "001 Testfirma  [2024]";
        s.year = 2024;
        s.tax = &tax_;
        return s;
    }
    // Uses EXPECT and not ASSERT because a Google Test ASSERT can only stand in a function
    // returning void. The window is activated so that the focus checks and key events of the tests
    // reach its fields.
    std::unique_ptr<TFmKonto> Open(const TKontoSetup& s) {
        auto fm = std::make_unique<TFmKonto>(s);
        EXPECT_TRUE(fm->TablesOpened());
        testsupport::ActivateWindow(*fm);
        return fm;
    }
    std::unique_ptr<TFmKonto> Open() { return Open(FormSetup()); }
    // Chooses a list entry as the user does.
    static void Choose(QComboBox* box, int index) {
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand; without it, code connected to activated would not run.
        box->setFocus();
        box->setCurrentIndex(index);
        emit box->activated(index);
        QApplication::processEvents();
    }
    // Compares the code kept in the entry's data, not the visible text, so a test does not depend
    // on wording or order. Gives -1 if no entry has the code.
    static int EntryOf(QComboBox* box, const QString& code) {
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i).toString() == code)
                return i;
        return -1;
    }
    // A new account of the kind with number and name, posted with OK.
    void NewAccount(TFmKonto& fm, int kind, const QString& knr, const QString& name) {
        // Leaves the row in the editor without posting it: the caller clicks BnOk itself and can
        // make further choices or check the fields before that.
        fm.FrBTN->BnNew()->click();
        Choose(fm.CbKEA, kind);
        Type(fm.edtKNR, knr);
        Type(fm.edtKBE, name);
    }
    // The number must be passed as stored, with its leading blanks. Deleted rows are skipped,
    // since a DBF file keeps them with a mark. A missing account is recorded as a failure and
    // gives an empty row.
    DbfRow Account(const QString& knr) {
        for (const DbfRow& row : ReadDbfIndependently(files_.konto))
            if (row.at("KNR") == knr && row.at("_deleted").isEmpty())
                return row;
        ADD_FAILURE() << "no account " << knr.toStdString();
        return {};
    }
    QStringList Numbers() { return LiveValues(files_.konto, "KNR"); }
};

// Counting the boxes shows which step complained: "0" brings the first, "9991" the second, OK on
// "9991" the third and the taken "4000" the fourth. The count is still 4 at the end, so the two
// valid accounts raised none.
TEST_F(FmKontoTest, NumbersOutsideOneToNineThousandNineHundredNinetyAreRefusedAndNothingIsWritten) {
    ScriptedMessages boxes;
    auto fm = Open();
    const QStringList before = Numbers();
    EXPECT_EQ(fm->PnTop->text(), " Konto auswählen ");
    NewAccount(*fm, 2, "0", "Miete");
    EXPECT_EQ(boxes.texts(), QStringList{kBadNumber});
    // isVisibleTo(form) tells whether the widget would show together with the form, so the check
    // concerns the row itself and not the state of the window.
    EXPECT_FALSE(fm->CbKKZ->isVisibleTo(fm.get())) << "a client without form codes sees no form-code row";
    EXPECT_TRUE(fm->Grid->isColumnHidden(5)) << "... and no form-code column";
    EXPECT_TRUE(fm->Grid->isColumnHidden(6)) << "no user groups: no group column";
    Type(fm->edtKNR, "9991");
    EXPECT_EQ(boxes.texts().last(), kBadNumber);
    // The number is still 9991 here: OK checks it again and does not rely on the message already
    // given at the field.
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(boxes.texts().size(), 3) << "the post is refused with the same message";
    Type(fm->edtKNR, "4000");
    EXPECT_EQ(boxes.texts().last(), "Die Kontonummer '4000' wurde bereits vergeben");
    EXPECT_EQ(Numbers(), before) << "nothing written";

    // The lowest number allowed; 9990 below is the highest. The field pads the number to four
    // characters before anything is posted.
    Type(fm->edtKNR, "1");
    EXPECT_EQ(fm->edtKNR->text(), "   1");
    fm->FrBTN->BnOk()->click();
    NewAccount(*fm, 2, "9990", "Sonstiges");
    fm->FrBTN->BnOk()->click();
    // Compares the complete list, so a changed or lost old account would fail as well; new
    // accounts are expected at its end.
    EXPECT_EQ(Numbers(), before + QStringList({"   1", "9990"}));
    // "Miete" is the name typed with the refused number 0: it stayed in the form through all
    // refusals. The letter A follows from the chosen kind 2.
    EXPECT_EQ(Fields(Account("   1"), {"KBE", "KEA", "KART", "KSZ", "KVS", "KBR_VOR", "SREC", "SDEL"}),
              (QStringList{"Miete", "2", "A", "V", "0", "0.00", "0", "F"}));
    EXPECT_EQ(boxes.texts().size(), 4);
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Browse);
}

TEST_F(FmKontoTest, TheKindChosenDecidesLetterGroupAndTaxKindOfTheStoredAccount) {
    ScriptedMessages boxes;
    auto fm = Open();
    // an investment account: no group, no form code, input VAT
    NewAccount(*fm, 3, "400", "Maschinen");
    EXPECT_FALSE(fm->CbKKZ->isVisible());
    EXPECT_TRUE(fm->GbSteuer->isVisible());
    fm->FrBTN->BnOk()->click();
    // turnover without tax: code N gives the tax kind N
    NewAccount(*fm, 1, "1500", "Durchlaufer");
    // Chosen by its code N; the label check after the post then shows that the form displays the
    // tax kind of the stored row.
    Choose(fm->cbKMS_E, EntryOf(fm->cbKMS_E, "N"));
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(fm->LbKMS->text(), "&Umsatzsteuercode - nicht steuerbar") << "the stored tax kind shows";
    // an expense account whose proposed group was 0
    NewAccount(*fm, 5, "5100", "Privatentnahme");
    // The kind is changed from 5 to 2 before OK. The group must follow the new kind, so the stored
    // row has KEA 2 and group "  2" and no longer the 0 proposed first.
    Choose(fm->CbKEA, 2);
    fm->FrBTN->BnOk()->click();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();

    struct Want {
        const char* knr;
        QStringList values; // KEA KART GNR KSZ KMS KKZ
    };
    // Numbers are given padded: the typed 400 is looked up as " 400". The investment account has
    // an empty KKZ, while the other two store "   0".
    const Want wants[] = {{" 400", {"3", "I", "  0", "V", "2", ""}}, // the VAT code of the account before
                          {"1500", {"1", "E", "  1", "N", "N", "   0"}},
                          {"5100", {"2", "A", "  2", "V", "0", "   0"}}};
    for (const Want& w : wants) {
        EXPECT_EQ(Fields(Account(w.knr), {"KEA", "KART", "GNR", "KSZ", "KMS", "KKZ"}), w.values) << w.knr;
    }
}

TEST_F(FmKontoTest, AccountsWithBookingsKeepTheirKindAndSystemAccountsCannotBeDeleted) {
    Book("4000", "01", "120.00");
    // The answers are used up in this order: OK for the booked account, OK for the system account,
    // No and then Yes for the deletion of 1100.
    ScriptedMessages boxes({ui::BtnOk, ui::BtnOk, ui::BtnNo, ui::BtnYes});
    auto fm = Open();
    // Locate only moves the table; GotoRow then brings the form to that row. ASSERT stops the test
    // if the account is missing, as the steps below would otherwise act on another one.
    ASSERT_TRUE(fm->BrowseTable().Locate("KNR", "4000"));
    fm->GotoRow(fm->BrowseTable().Position());
    EXPECT_FALSE(fm->CbKEA->isEnabled());
    EXPECT_FALSE(fm->FrBTN->BnDel()->isEnabled());
    // Called directly because the button is disabled: the method has to refuse by itself, and its
    // message counts the one booking made above.
    fm->DeleteRow();
    // 9999 lies above the 9990 a user may enter. Unlike the booked account 4000, this one must
    // have its edit button disabled too.
    ASSERT_TRUE(fm->BrowseTable().Locate("KNR", "9999"));
    fm->GotoRow(fm->BrowseTable().Position());
    EXPECT_FALSE(fm->edtKNR->isEnabled());
    EXPECT_FALSE(fm->FrBTN->BnEdt()->isEnabled());
    fm->DeleteRow();
    EXPECT_EQ(boxes.texts(),
              (QStringList{QString::fromUtf8("Kann nicht gelöscht werden, 1 Datensatz vorhanden"),
                           QString::fromUtf8("Konto kann nicht gelöscht werden")}));

    ASSERT_TRUE(fm->BrowseTable().Locate("KNR", "1100"));
    fm->GotoRow(fm->BrowseTable().Position());
    EXPECT_TRUE(fm->FrBTN->BnDel()->isEnabled());
    fm->DeleteRow();
    EXPECT_EQ(boxes.texts().last(), QString::fromUtf8("Datensatz [1100]  [Zinsen] löschen?"));
    EXPECT_TRUE(Numbers().contains("1100")) << "No keeps it";
    // The form still stands on 1100 after the No. The Delete key in the grid asks as well and
    // takes the last scripted answer, Yes.
    QTest::keyClick(fm->Grid, Qt::Key_Delete);
    EXPECT_FALSE(Numbers().contains("1100"));
    EXPECT_TRUE(Numbers().contains("4000"));
}

// Two of the three bookings belong to 4000. The one on 4300 must keep its number in both attempts,
// which shows that the update is limited to the renumbered account.
TEST_F(FmKontoTest, ARenumberedAccountTakesItsBookingsAlongAfterYesAndNothingMovesWhenTheyAreLocked) {
    Book("4000", "01", "120.00");
    Book("4000", "01", "60.00");
    Book("4300", "01", "10.00");
    ScriptedMessages boxes({ui::BtnOk, ui::BtnYes});
    auto fm = Open();
    ASSERT_TRUE(fm->BrowseTable().Locate("KNR", "4000"));
    fm->GotoRow(fm->BrowseTable().Position());

    fm->EditRow();
    EXPECT_EQ(fm->PnTop->text(), QString::fromUtf8(" Ausgewähltes Konto bearbeiten "));
    EXPECT_TRUE(fm->edtKNR->hasFocus())
        << "the kind of a booked account is disabled: the number takes the focus";
    Type(fm->edtKNR, "4001");
    {
        // Holding the booking file exclusively makes the renumbering fail. The account must then
        // keep 4000 as well, or its bookings would point to a number that no longer exists. The
        // file is released at the end of this block, before the second attempt.
        auto held = db::DbfFile::Open(files_.buch, db::OpenMode::Exclusive);
        fm->FrBTN->BnOk()->click();
    }
    // A single box means the failure was reported without asking the update question, so the
    // scripted Yes is left for the second attempt.
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("Kontonummer '4000' konnte in"))
        << boxes.texts()[0].toStdString();
    EXPECT_TRUE(Numbers().contains("4000"));
    EXPECT_FALSE(Numbers().contains("4001"));
    EXPECT_EQ(LiveValues(files_.buch, "KNR"), (QStringList{"4000", "4000", "4300"}));

    // Finds the row and opens it again, so the second attempt does not depend on where the refusal
    // left the form.
    ASSERT_TRUE(fm->BrowseTable().Locate("KNR", "4000"));
    fm->GotoRow(fm->BrowseTable().Position());
    fm->EditRow();
    Type(fm->edtKNR, "4001");
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(boxes.texts().last(),
              QString::fromUtf8("Kontonummer : 2 Datensätze von '4000' nach '4001' updaten?"));
    EXPECT_TRUE(Numbers().contains("4001"));
    EXPECT_FALSE(Numbers().contains("4000"));
    EXPECT_EQ(LiveValues(files_.buch, "KNR"), (QStringList{"4001", "4001", "4300"}));
    EXPECT_EQ(fm->edtKNR->text(), "4001") << "the list stays on the renumbered account";
}

TEST_F(FmKontoTest, TheGroupOfTheAccountSavedLastIsProposedWithF5) {
    AddGroup(" 12", "Handel", "A");
    AddGroup(" 15", "Personal", "A");
    ScriptedMessages boxes;
    TKontoSetup s = FormSetup();
    // Has to be set before the form is opened, because the setup is handed over in its
    // constructor.
    s.userGroups = true;
    auto fm = Open(s);
    NewAccount(*fm, 2, "4400", "Handelsware");
    ASSERT_TRUE(fm->CbGNR->isVisible());
    // The data of an entry is a list of strings with the group number first; entry 0 is " 12" and
    // entry 1 is " 15".
    EXPECT_EQ(fm->CbGNR->currentData().toStringList().value(0), " 12") << "the lowest user expense group";
    Choose(fm->CbGNR, 1);
    EXPECT_EQ(fm->PnGBE->text(), " Personal");
    EXPECT_EQ(fm->PnGART->text(), "Ausgaben");
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(Account("4400").at("GNR"), " 15");
    EXPECT_EQ(fm->CbGNR->toolTip(), "Mit F5 wiederholen\r\nVorschlag = \" 15\"");

    NewAccount(*fm, 2, "4500", "Löhne");
    // Moves away from group 15 on purpose: F5 then has to change " 12" back to " 15", the group
    // saved with account 4400.
    Choose(fm->CbGNR, 0);
    QTest::keyClick(fm->CbGNR, Qt::Key_F5);
    EXPECT_EQ(fm->CbGNR->currentData().toStringList().value(0), " 15");
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(Account("4500").at("GNR"), " 15");
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
    QApplication::processEvents();
    testsupport::SavePicture(*fm, "FmKonto");
}

TEST_F(FmKontoTest, OpenedFromTheBookingFormANewAccountClosesTheEditorAndGoesIntoTheAccountField) {
    ScriptedMessages boxes;
    QLineEdit accountField;
    QTimer typer;
    // ShowKonto does not return while the editor is open, so the typing is left to a timer running
    // inside its event loop. The timer fires every 20 ms until the editor is the active modal
    // window and stops itself before typing, so the account is entered once.
    QObject::connect(&typer, &QTimer::timeout, [&] {
        auto* fm = qobject_cast<TFmKonto*>(QApplication::activeModalWidget());
        if (!fm)
            return;
        typer.stop();
        NewAccount(*fm, 2, "4600", "Porto");
        fm->FrBTN->BnOk()->click();
    });
    typer.start(20);
    // Returns only because posting the new account closes the editor; nothing in the timer closes
    // it.
    EXPECT_EQ(ShowKonto(nullptr, files_, "001 Testfirma  [2024]", &accountField), "4600");
    EXPECT_EQ(accountField.text(), "4600");
    EXPECT_EQ(accountField.selectedText(), "4600");
    EXPECT_EQ(Account("4600").at("KBE"), "Porto");
}

// The user types the account and clicks "&Ok" with the mouse: the click takes the focus from the input to
// the button before it saves, and the save hides the button that holds the focus.
TEST_F(FmKontoTest, OkClickedWithTheMouseSavesOnceAndLeavesTheEditorBrowsing) {
    const struct {
        const char* name;
        bool numberLast; // the number field still has the focus when the button is clicked
        const char* knr;
    } cases[] = {{"name typed last", false, "5200"}, {"number typed last", true, "5300"}};
    ScriptedMessages boxes;
    auto fm = Open();
    QStringList numbers = Numbers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Click(fm->FrBTN->BnNew());
        Choose(fm->CbKEA, 2);
        // The last field gets plain key strokes, since Type() would already set off the checks of
        // the number field. With "5300" these checks therefore run only when the mouse click takes
        // the focus away.
        if (c.numberLast) {
            Type(fm->edtKBE, "Werbung");
            fm->edtKNR->setFocus();
            QTest::keyClicks(fm->edtKNR, c.knr);
        } else {
            Type(fm->edtKNR, c.knr);
            fm->edtKBE->setFocus();
            QTest::keyClicks(fm->edtKBE, "Werbung");
        }
        QApplication::processEvents();
        Click(fm->FrBTN->BnOk());
        numbers << c.knr;
        // The expected list grows by one number per round, so an account saved twice by one click
        // would show up as an extra entry.
        EXPECT_EQ(Numbers(), numbers) << "stored once";
        ExpectBrowsing(*fm, QString::fromUtf8(" Konto auswählen "), boxes);
        EXPECT_EQ(fm->edtKNR->text(), c.knr) << "the list stands on the new account";
        EXPECT_EQ(fm->CreatedKonto(), c.knr);
    }

    // an edit saved with the mouse
    Click(fm->FrBTN->BnEdt());
    ASSERT_EQ(fm->mode(), TFmListEditor::Mode::Edit);
    fm->edtKBE->setFocus();
    // Selects the old name so that the typed text replaces it and is not added to it.
    fm->edtKBE->selectAll();
    QTest::keyClicks(fm->edtKBE, "Inserate");
    Click(fm->FrBTN->BnOk());
    EXPECT_EQ(Account("5300").at("KBE"), "Inserate");
    EXPECT_EQ(Numbers(), numbers);
    ExpectBrowsing(*fm, QString::fromUtf8(" Konto auswählen "), boxes);
}

TEST_F(FmKontoTest, ProposalAmountsAreClearedForAllAccountsAfterTheQuestion) {
    // Gives two accounts the amount 12.5, which the file holds as "12.50"; the counts below look
    // for that text.
    SqlUpdateFile(files_.konto, "kbr_vor = 12.5", "(knr = '4000') OR (knr = '1000')");
    ScriptedMessages boxes({ui::BtnNo, ui::BtnYes});
    auto fm = Open();
    // The first run gets the answer No and must leave both amounts, the second gets Yes and must
    // clear them.
    fm->AcVorBetrag->trigger();
    EXPECT_EQ(LiveValues(files_.konto, "KBR_VOR").count("12.50"), 2) << "No keeps them";
    fm->AcVorBetrag->trigger();
    EXPECT_EQ(boxes.texts(),
              (QStringList(2, QString::fromUtf8("Sollen alle Vorschlag-Beträge auf 0 gesetzt werden"))));
    EXPECT_EQ(LiveValues(files_.konto, "KBR_VOR").count("12.50"), 0);
}

} // namespace

namespace {

// The list folder of the form-code files while it lives.
class ListFolder {
public:
    // PathRec is shared by the whole program, so the old folder is saved before it is replaced and
    // put back by the destructor, even when a test returns early. Copying is ruled out because
    // each copy would restore the folder again.
    explicit ListFolder(const QString& folder) : saved_(PathRec.ListDir) { PathRec.ListDir = folder; }
    ~ListFolder() { PathRec.ListDir = saved_; }
    ListFolder(const ListFolder&) = delete;
    ListFolder& operator=(const ListFolder&) = delete;

private:
    QString saved_;
};

TEST_F(FmKontoTest, FormCodesComeFromTheListFileOfTheClientsStatementAndAMissingFileIsReported) {
    const ListFolder list(folder_.path());
    // Each line holds a text and its code, separated by "#". The blank line in the middle must not
    // become an entry, so index 1 chosen below is "Mieten und Pachten" with code 9060.
    testsupport::WriteFile(folder_.file("List_kkz1a.TXT"),
                           QString::fromUtf8("Warenerlöse#9040\r\n\r\nMieten und Pachten#9060\r\n").toUtf8());
    TKontoSetup s = FormSetup();
    s.formCodes = true;
    s.beverageTax = true;
    s.servicePercent = 10;
    {
        ScriptedMessages boxes;
        auto fm = Open(s);
        EXPECT_EQ(fm->LbKKZ->text(),
                  QString::fromUtf8("Kenn&ziffern für betriebliche Einkünfte (Formular E 1a)"));
        ASSERT_EQ(fm->CbKKZ->count(), 2) << "the empty line is no entry";
        NewAccount(*fm, 1, "1050", "Erlöse Getränke");
        EXPECT_TRUE(fm->CbKKZ->isVisible());
        EXPECT_TRUE(fm->GbKM1->isVisible()) << "beverage tax for turnover accounts";
        EXPECT_TRUE(fm->ckbKKU->isVisible());
        Choose(fm->CbKKZ, 1);
        Choose(fm->CbKM1, 2);
        QApplication::processEvents();
        testsupport::SavePicture(*fm, "FmKonto_new");
        fm->FrBTN->BnOk()->click();
        EXPECT_EQ(Fields(Account("1050"), {"KKZ", "KM1", "KEA", "KSZ"}),
                  (QStringList{"9060", "2", "1", "U"}));
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
    }
    // Without an income statement the form looks for List_kkz1b.TXT, which was not written. The
    // message comes while the form opens, so the message script has to exist before Open. The code
    // row stays hidden although formCodes is still set.
    s.incomeStatement = false;
    ScriptedMessages boxes;
    auto fm = Open(s);
    EXPECT_EQ(boxes.texts(),
              QStringList{QString("Datei '%1' nicht vorhanden").arg(folder_.file("List_kkz1b.TXT"))});
    EXPECT_FALSE(fm->CbKKZ->isVisibleTo(fm.get()));
}

// An account number stored by another program as "0012": the number field would store it as "  12".
TEST_F(FmKontoTest, ANumberStoredInAnotherFormOpenedAndSavedUnchangedKeepsItsFormInTheAccountAndItsBookings) {
    AddAccount("0012", "Altkonto", "A", "2", "V", "0", "2", "", false);
    Book("0012", "01", "120.00");
    ScriptedMessages boxes;
    auto fm = Open();
    const QStringList before = Numbers();
    ASSERT_TRUE(fm->BrowseTable().Locate("KNR", "0012"));
    fm->GotoRow(fm->BrowseTable().Position());
    QTest::keyClick(fm->Grid, Qt::Key_Return);
    ASSERT_EQ(fm->mode(), TFmListEditor::Mode::Edit);
    EXPECT_EQ(fm->edtKNR->text(), "0012");
    // Enters the same number again. It must neither become "  12" nor count as a renumbering,
    // which would also touch the booking.
    Type(fm->edtKNR, "0012");
    Type(fm->edtKBE, "Altes Konto");
    QTest::keyClick(fm.get(), Qt::Key_F12);
    ExpectBrowsing(*fm, QString::fromUtf8(" Konto auswählen "), boxes);
    EXPECT_EQ(Numbers(), before);
    // Both lists are read in the same row order, so the position of "0012" among the numbers also
    // finds its name.
    EXPECT_EQ(LiveValues(files_.konto, "KBE").at(before.indexOf("0012")), "Altes Konto");
    EXPECT_EQ(LiveValues(files_.buch, "KNR"), QStringList{"0012"});
}

} // namespace
