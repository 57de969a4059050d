/*
 * Drives the booking type form through keys, mouse clicks and direct calls, then reads the DBF
 * files with an independent reader to see what was really stored. Each test fills the tables
 * before it opens the form, and sets up ScriptedMessages before the first message box can appear;
 * its answers are used in the order listed and its texts are compared afterwards. The main concern
 * is that a type and the bookings carrying its code change together or not at all.
 */
#include "EditorFixture.h"

#include "bookkeeping/masterdata/FmBeleg.h"
#include "core/frames/FrameBTN1.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

using testsupport::ScriptedMessages;

namespace {

class FmBelegTest : public EditorFixture {
protected:
    // The checks in here are EXPECT, not ASSERT, because a fatal assertion returns without a value
    // and cannot stand in a function with a result. The window is activated before it is handed
    // out, since the tests rely on fields really gaining and losing the focus.
    std::unique_ptr<TFmBeleg> Open() {
        TBelegSetup s;
        s.file = files_.beleg;
        s.buchFile = files_.buch;
        s.currency = "EUR";
        s.clientYear = "001 Testfirma  [2024]";
        auto fm = std::make_unique<TFmBeleg>(s);
        EXPECT_TRUE(fm->TablesOpened());
        testsupport::ActivateWindow(*fm);
        return fm;
    }
    // Read anew from the disk at each call, live rows in record order, so the result shows what
    // was written and not what the form holds in memory.
    QStringList Codes() { return LiveValues(files_.beleg, "BBA"); }
    QStringList BookingTypes() { return LiveValues(files_.buch, "BBA"); }
    // Only the system type is left.
    void OnlySystemType() { SqlDeleteFile(files_.beleg, "(bba <> 'AA')"); }
};

TEST_F(FmBelegTest, AYearWithOnlyTheSystemTypeOpensOnANewTypeAndStoresItsOptions) {
    OnlySystemType();
    ScriptedMessages boxes;
    auto fm = Open();
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Insert);
    EXPECT_EQ(fm->PnEmpty->text(), "Kein Belegkreis angelegt");
    EXPECT_EQ(fm->PnTop->text(), " Neuen Belegkreis anlegen ");
    // Typed key by key, the "1" is dropped and the "A" then arrives as a first character.
    // BelegCodeFromInput, given "1A" as a whole, returns nothing.
    Type(fm->edtBBA, "1A");
    EXPECT_EQ(fm->edtBBA->text(), "A") << "the digit cannot be typed first, the letter can";
    Type(fm->edtBBA, "aa");
    EXPECT_EQ(fm->edtBBA->text(), "AA");
    // The first message comes from leaving the field; the click on Ok below must check again and
    // bring the second one, because the refused code is still in the field.
    EXPECT_EQ(boxes.texts(), QStringList{"Die Belegart 'AA' darf nicht vergeben werden"});
    Type(fm->edtABE_LANG, "Bank");
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(boxes.texts().size(), 2) << "the post is refused too";
    EXPECT_EQ(Codes(), QStringList{"AA"}) << "nothing written";

    Type(fm->edtBBA, "b");
    EXPECT_FALSE(fm->FrBTN->BnOk()->isEnabled()) << "the code wants two characters";
    Type(fm->edtBBA, "b1");
    fm->ckbAART->click();
    fm->ckbAM1->click();
    ASSERT_TRUE(fm->FrBTN->BnOk()->isEnabled());
    // F12 sent to the form posts the row just as a click on Ok would.
    QTest::keyClick(fm.get(), Qt::Key_F12);
    const std::vector<DbfRow> rows = ReadDbfIndependently(files_.beleg);
    // AA, the deleted 01 and the new B1, which is appended and therefore the last row.
    ASSERT_EQ(rows.size(), 3u) << "the deleted rows of the fixture's types stay until a pack";
    EXPECT_EQ(Fields(rows.back(), {"BBA", "ABE_LANG", "AART", "ACO", "ASALDO", "AM1", "AFWC", "SREC"}),
              (QStringList{"B1", "Bank", "T", "F", "F", "1", "EUR", "0"}));
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Browse);
    EXPECT_TRUE(fm->Grid->isVisible());
    // The file holds two live types at this point, AA and B1, but the list leaves out AA.
    EXPECT_EQ(fm->Grid->model()->rowCount(), 1) << "the system type is never shown";
    testsupport::SavePicture(*fm, "FmBeleg");
    QHeaderView* heading = fm->Grid->horizontalHeader();
    for (int c = 0; c < heading->count(); ++c) {
        if (heading->isSectionHidden(c))
            continue;
        // A section narrower than its size hint would cut the heading text; hidden columns have no
        // width to check.
        EXPECT_GE(heading->sectionSize(c), heading->sectionSizeHint(c))
            << "heading cut: " << fm->Grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    }
}

// The three answers belong, in order, to the delete refusal, the first rename (No) and the second
// rename (Yes). The single booking of type 01 is there to show that a rename touches just the
// bookings of its own code.
TEST_F(FmBelegTest, ATypeWithBookingsCannotBeDeletedAndARenamedCodeGoesIntoItsBookingsAfterYes) {
    AddBelegType("KA", "Kassa");
    for (int i = 0; i < 12; ++i)
        Book("4000", "KA", "10.00");
    Book("4000", "01", "10.00");
    ScriptedMessages boxes({ui::BtnOk, ui::BtnNo, ui::BtnYes});
    auto fm = Open();
    // List rows count from 0 without the system type, so row 0 is 01 and row 1 is KA.
    fm->GotoRow(1);
    ASSERT_EQ(fm->edtBBA->text(), "KA");
    EXPECT_FALSE(fm->FrBTN->BnDel()->isEnabled());
    // Called directly because the button is disabled: DeleteRow has to refuse by itself as well.
    fm->DeleteRow();
    EXPECT_EQ(boxes.texts(),
              QStringList{QString::fromUtf8("Kann nicht gelöscht werden, 12 Datensätze vorhanden.")});

    fm->EditRow();
    // Both characters are digits, so after the "0" is dropped the "1" is again a first character
    // and is dropped too.
    Type(fm->edtBBA, "01");
    EXPECT_EQ(fm->edtBBA->text(), "") << "a digit cannot begin the code";
    Type(fm->edtBBA, "kb");
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(boxes.texts().last(),
              QString::fromUtf8("Belegart : 12 Datensätze von 'KA' nach 'KB' updaten?"));
    EXPECT_EQ(Codes(), (QStringList{"AA", "01", "KA"})) << "No cancels the edit";
    EXPECT_EQ(BookingTypes().count("KA"), 12);

    // The refused rename left KA stored, so the same row can be edited again with the same
    // question to follow.
    fm->GotoRow(1);
    fm->EditRow();
    Type(fm->edtBBA, "KB");
    fm->FrBTN->BnOk()->click();
    EXPECT_EQ(Codes(), (QStringList{"AA", "01", "KB"}));
    EXPECT_EQ(BookingTypes().count("KB"), 12);
    EXPECT_EQ(BookingTypes().count("KA"), 0);
    EXPECT_EQ(BookingTypes().count("01"), 1) << "other types' bookings stay";
}

TEST_F(FmBelegTest, WhenTheBookingsCannotBeRenamedTheTypeKeepsItsCodeAndTheUserIsTold) {
    AddBelegType("KA", "Kassa");
    Book("4000", "KA", "10.00");
    ScriptedMessages boxes;
    auto fm = Open();
    fm->GotoRow(1);
    fm->EditRow();
    Type(fm->edtBBA, "KB");
    {
        // Holding the bookings table exclusively keeps the form from updating it. The block limits
        // the hold to the click, so that the table can be read afterwards.
        auto held = db::DbfFile::Open(files_.buch, db::OpenMode::Exclusive);
        fm->FrBTN->BnOk()->click();
    }
    // One message in all: the failure is reported without the update question being asked first.
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("Belegart 'KA' konnte in")) << boxes.texts()[0].toStdString();
    EXPECT_EQ(Codes(), (QStringList{"AA", "01", "KA"}));
    EXPECT_EQ(BookingTypes(), QStringList{"KA"});
}

// The answers are Yes to the deletion, No to the first close and Yes to the second.
TEST_F(FmBelegTest, AFreeTypeIsDeletedAfterTheQuestionAndClosingAnEditAsks) {
    AddBelegType("KA", "Kassa");
    ScriptedMessages boxes({ui::BtnYes, ui::BtnNo, ui::BtnYes});
    auto fm = Open();
    fm->GotoRow(1);
    EXPECT_TRUE(fm->FrBTN->BnDel()->isEnabled());
    QTest::keyClick(fm->Grid, Qt::Key_Delete);
    EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("Datensatz [KA]  [Kassa] löschen?")});
    EXPECT_EQ(Codes(), (QStringList{"AA", "01"}));
    // The system type is not counted: two live rows are left in the file, one in the list.
    EXPECT_EQ(fm->LbCount->text(), " 1 Datensatz");

    QTest::keyClick(fm->Grid, Qt::Key_Return);
    EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Edit);
    EXPECT_EQ(fm->PnTop->text(), QString::fromUtf8(" Ausgewählten Belegkreis bearbeiten "));
    // Answered with No, so the close is refused and the form stays open; the second close gets
    // Yes.
    fm->close();
    EXPECT_EQ(boxes.texts().last(), "Bearbeitung des Belegkreis abbrechen?");
    EXPECT_TRUE(fm->isVisible());
    fm->close();
    EXPECT_FALSE(fm->isVisible());
}

// "&Ok" and "&Abbruch" clicked with the mouse after typing end in the list, as F12 and Escape do.
TEST_F(FmBelegTest, OkAndAbbruchClickedWithTheMouseEndInTheListWithoutAnEdit) {
    ScriptedMessages boxes;
    auto fm = Open();
    const QStringList before = Codes();
    const QString browsing = QString::fromUtf8(" Belegkreis auswählen ");
    Click(fm->FrBTN->BnNew());
    Type(fm->edtABE_LANG, "Sparbuch");
    // The code is typed last and without Tab, so the field still has the focus when Ok is clicked
    // and its check on leaving runs during the click.
    fm->edtBBA->setFocus();
    QTest::keyClicks(fm->edtBBA, "sp");
    Click(fm->FrBTN->BnOk());
    ExpectBrowsing(*fm, browsing, boxes);
    EXPECT_EQ(Codes(), before + QStringList{"SP"});
    EXPECT_EQ(fm->edtBBA->text(), "SP") << "the list stands on the new type";

    Click(fm->FrBTN->BnNew());
    Type(fm->edtBBA, "SQ");
    Click(fm->FrBTN->BnCnl());
    ExpectBrowsing(*fm, browsing, boxes);
    EXPECT_EQ(Codes(), before + QStringList{"SP"});
}

// Tables from elsewhere carry codes that the code field could not take as typed.
TEST_F(FmBelegTest, ADigitFirstCodeOpenedAndSavedUnchangedKeepsItsCodeInTheTypeAndItsBookings) {
    AddBelegType("02", "Bank");
    Book("4000", "02", "10.00");
    Book("4000", "02", "20.00");
    ScriptedMessages boxes;
    auto fm = Open();
    const QStringList codes = Codes();
    fm->GotoRow(1);
    QTest::keyClick(fm->Grid, Qt::Key_Return);
    ASSERT_EQ(fm->mode(), TFmListEditor::Mode::Edit);
    EXPECT_EQ(fm->edtBBA->text(), "02") << "shown as stored";
    EXPECT_TRUE(fm->FrBTN->BnOk()->isEnabled());
    // Nothing was changed, so the save must end without a message, although "02" would not survive
    // being typed.
    QTest::keyClick(fm.get(), Qt::Key_F12);
    ExpectBrowsing(*fm, QString::fromUtf8(" Belegkreis auswählen "), boxes);
    EXPECT_EQ(Codes(), codes);
    EXPECT_EQ(BookingTypes(), (QStringList{"02", "02"}));

    // the name changed, the code left with Tab and Enter: the code stays as stored
    fm->GotoRow(1);
    QTest::keyClick(fm->Grid, Qt::Key_Return);
    // Leaving the field runs its check as well, and this must not clean up a code the user did not
    // touch.
    QTest::keyClick(fm->edtBBA, Qt::Key_Tab);
    Type(fm->edtABE_LANG, "Girokonto");
    QTest::keyClick(fm.get(), Qt::Key_F12);
    ExpectBrowsing(*fm, QString::fromUtf8(" Belegkreis auswählen "), boxes);
    EXPECT_EQ(Codes(), codes);
    // Both lists hold the live rows in record order, so the position of "02" in the codes is also
    // that of its name.
    EXPECT_EQ(LiveValues(files_.beleg, "ABE_LANG").at(codes.indexOf("02")), "Girokonto");
    EXPECT_EQ(BookingTypes(), (QStringList{"02", "02"}));
}

// Whatever is typed into the code, no row is stored without one and no booking loses its code.
TEST_F(FmBelegTest, AnEmptyCodeIsNeverStoredNorGivenToTheBookings) {
    AddBelegType("02", "Bank");
    AddBelegType("  ", "Ohne Art");
    Book("4000", "02", "10.00");
    Book("4000", "  ", "20.00");
    ScriptedMessages boxes;
    auto fm = Open();
    // Both tables are kept whole, deleted rows included, and compared at the end, so a stray write
    // in one of the cases would show.
    const std::vector<DbfRow> types = ReadDbfIndependently(files_.beleg);
    const std::vector<DbfRow> bookings = ReadDbfIndependently(files_.buch);
    struct Case {
        const char* name;
        int row;       // in the list: the blank code first, then 01, 02
        // Null and empty differ here: "" clears the field and types nothing, while QString()
        // leaves the stored code untouched.
        QString typed; // replaces the code; null: the code left as it is
    };
    const Case cases[] = {
        {"the stored code cleared", 2, ""},
        {"a digit typed over the stored code", 2, "1"},
        {"a stored blank code left as it is", 0, QString()},
        {"a digit typed over the blank code", 0, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fm->GotoRow(c.row);
        QTest::keyClick(fm->Grid, Qt::Key_Return);
        ASSERT_EQ(fm->mode(), TFmListEditor::Mode::Edit);
        if (!c.typed.isNull()) {
            fm->edtBBA->selectAll();
            QTest::keyClick(fm->edtBBA, Qt::Key_Backspace);
            QTest::keyClicks(fm->edtBBA, c.typed);
        }
        // The name is changed as well, so there is an edit worth saving and the missing code alone
        // holds it back.
        Type(fm->edtABE_LANG, "Neu");
        // Trimmed because a stored blank code may show as spaces.
        EXPECT_EQ(fm->edtBBA->text().trimmed(), "");
        EXPECT_FALSE(fm->FrBTN->BnOk()->isEnabled());
        QTest::keyClick(fm.get(), Qt::Key_F12);
        EXPECT_EQ(fm->mode(), TFmListEditor::Mode::Edit) << "F12 does what the disabled \"&Ok\" does";
        EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
        // Drops the edit, so that the next case starts from the list with the stored rows.
        fm->CancelRow();
    }
    EXPECT_EQ(ReadDbfIndependently(files_.beleg), types);
    EXPECT_EQ(ReadDbfIndependently(files_.buch), bookings);
}

} // namespace
