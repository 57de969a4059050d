/*
 * Drives the booking form with key presses, clicks and focus changes on real table files, then
 * compares what the files hold with what the widgets show. The usual path is Open, then Type or
 * EnterGoodsBooking for the input, then Post, with StoredRows, Sums and Balance reading the result
 * back. ScriptedMessages is created before the form, so messages raised during opening are caught
 * and questions get the prepared answers. Tests that need other tables or settings change files_
 * or mand_ before the form exists. KontoEditorAnswer serves the modal account editor, which would
 * otherwise hold up the test.
 */
#include "FmBuchFixture.h"

#include "bookkeeping/booking/FmBuchJournal.h"
#include "bookkeeping/masterdata/FmKonto.h"
#include "core/controls/ClrEdit.h"
#include "core/controls/SpinDblEdit.h"
#include "core/frames/FrameBTN1.h"
#include "core/model/ClientYearTables.h"
#include "core/model/MandRec.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using testsupport::ScriptedMessages;

namespace {

TEST_F(FmBuchTest, PostingATypedGrossBookingStoresItUpdatesSumsAndBalanceAndShowsTheRow) {
    ScriptedMessages messages;
    auto fm = Open();
    EXPECT_EQ(fm->StatusText(1), "0 Buchungen");
    EXPECT_EQ(Child<QLabel>(*fm, "LbKBE")->text().toStdString(), "Erlöse 20%")
        << "the first account is preset";
    EnterGoodsBooking(*fm);
    // The tax is contained in the gross: 120.00 at 20 percent gives 120 × 20 / 120 = 20.00 tax and
    // leaves 100.00 net. Both show before anything is posted.
    EXPECT_DOUBLE_EQ(Child<TSpinDblEdit>(*fm, "EdBST")->Value(), 20.0) << "the live split shows the tax";
    EXPECT_DOUBLE_EQ(Child<TSpinDblEdit>(*fm, "EdBNE")->Value(), 100.0);
    Post(*fm);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();

    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].KNR, "4000");
    EXPECT_EQ(rows[0].BTE, "Ware");
    EXPECT_EQ(rows[0].BBR, M("120.00"));
    EXPECT_EQ(rows[0].BST, M("20.00"));
    EXPECT_EQ(rows[0].BNE, M("100.00"));
    // An expense puts its gross into BBR_H2, the side that lowers the booking type's balance,
    // hence 1000.00 - 120.00 = 880.00 below.
    EXPECT_EQ(rows[0].BBR_H2, M("120.00"));
    EXPECT_EQ(rows[0].BBN, "0001");
    const auto sums = Sums("4000");
    EXPECT_EQ(sums.kbr, M("120.00"));
    EXPECT_EQ(sums.kne, M("100.00"));
    EXPECT_EQ(sums.kst, M("20.00"));
    EXPECT_EQ(Balance("01"), M("880.00")) << "opening 1000.00 less the payment";

    // the grid shows the new row, the status counts it, and a fresh entry row waits
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    const QStringList columns = fm->Journal()->Columns();
    // Cells are found by column name, so the test does not depend on the order of the grid's
    // columns.
    auto cell = [&](const char* column) {
        return grid->model()->index(0, int(columns.indexOf(column))).data().toString();
    };
    EXPECT_TRUE(Child<QLabel>(*fm, "PnKontoInfo")->text().contains("Wareneinkauf"))
        << "the panel above the grid names the row's account";
    EXPECT_EQ(cell("BBR"), "120,00");
    EXPECT_EQ(cell("Beleg"), "01-0001");
    EXPECT_EQ(fm->StatusText(1), "1 Buchung");
    EXPECT_EQ(Child<QLineEdit>(*fm, "EdSaldo")->text(), "880,00");
    auto* types = Child<QComboBox>(*fm, "CbBBA");
    EXPECT_EQ(types->currentText(), "01");
    EXPECT_EQ(types->model()->index(0, 1).data().toString(), "Kassa");
    EXPECT_EQ(types->model()->index(0, 2).data().toString(), "880,00") << "the list shows the new balance";
    auto* kinds = Child<QComboBox>(*fm, "CbBSZ");
    ASSERT_EQ(kinds->count(), 7);
    EXPECT_EQ(kinds->itemText(1).toStdString(), "Innergem. Erwerb [065]");
    EXPECT_EQ(kinds->currentText(), "Vorsteuer") << "the goods account's tax kind";
    EXPECT_TRUE(fm->Entry().row.BBR.IsZero());
    // The proposed number may carry padding, so it is trimmed here, while the stored row holds it
    // as four digits with leading zeros.
    EXPECT_EQ(fm->Entry().row.BBN.trimmed(), "2") << "the counter proposes the next number";

    // the account's net balance shows beside it, exactly and in the German format
    Type(*fm, "EdKNR", "4000");
    EXPECT_EQ(Child<QLabel>(*fm, "LbKSum")->text(), "100,00");

    // a second booking, on an income account, adds to the journal
    Type(*fm, "EdKNR", "1000");
    // Income raises the balance: 880.00 + 60.00 = 940.00, and the tax contained in 60.00 at 20
    // percent is 10.00.
    Type(*fm, "EdBBR", "60,00");
    Type(*fm, "EdBTE", "Erloes");
    Post(*fm);
    ASSERT_EQ(StoredRows().size(), 2u);
    EXPECT_EQ(StoredRows()[1].BST, M("10.00"));
    EXPECT_EQ(Balance("01"), M("940.00"));
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(fm->StatusText(1), "2 Buchungen");
}

// The cases build on each other and must keep their order: the first empties the booking types,
// the second relies on them still being gone, and the third puts one back so that the accounts
// alone are missing.
TEST_F(FmBuchTest, MissingBookingTypesOrAccountsKeepTheFormClosedWithTheirMessage) {
    // each case changes the year further
    struct Case {
        std::function<void()> change;
        const char* message;
    };
    const Case cases[] = {
        {[&] { SqlDeleteFile(files_.beleg, ""); }, "KEIN Belegkreis angelegt!"},
        {[&] { SqlDeleteFile(files_.konto, "(knr > '4000')"); },
         "KEIN Konten angelegt und\r\nKEIN Belegkreis angelegt!"},
        {[&] {
             SqlInsertFile(files_.beleg,
                           "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                           "VALUES ('02','Bank',False,True,False,'',0,0,0,0,'EUR','0',0)");
             SqlDeleteFile(files_.konto, "");
         },
         "KEIN Konten angelegt!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        c.change();
        ScriptedMessages messages;
        // The form is constructed directly and never shown, because the check and its message
        // already happen in the constructor.
        TFmBuch fm(FormSetup());
        EXPECT_FALSE(fm.TablesOpened());
        // Exactly one message is required before the first is indexed, so a silent failure ends
        // the test here instead of reading past the end.
        ASSERT_EQ(messages.asked().size(), 1u);
        EXPECT_EQ(messages.asked()[0].text, c.message);
        EXPECT_EQ(messages.asked()[0].type, ui::MsgType::Error);
    }
}

// A correction must replace the old amounts, not add to them. With 120.00 changed to 240.00 the
// tax becomes 40.00, the account's gross 240.00 and the balance 1000.00 - 240.00 = 760.00;
// counting both versions would give 640.00.
TEST_F(FmBuchTest, ACorrectionRoundTripsOverTheSameRow) {
    ScriptedMessages messages;
    auto fm = Open();
    EnterGoodsBooking(*fm);
    Post(*fm);
    const TBuchRec before = StoredRows().at(0);

    auto* grid = Child<QTableView>(*fm, "GrJournal");
    grid->setFocus();
    // Return corrects the grid's current row, so the row is made current before the key is sent.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(fm->InCorrection());
    EXPECT_TRUE(Child<QLabel>(*fm, "PnKorr")->isVisible());
    EXPECT_DOUBLE_EQ(Child<TSpinDblEdit>(*fm, "EdBBR")->Value(), 120.0);
    EXPECT_EQ(Child<QLineEdit>(*fm, "EdBTE")->text(), "Ware");

    Type(*fm, "EdBBR", "240,00");
    Type(*fm, "EdBTE", "Ware korrigiert");
    Post(*fm);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_FALSE(fm->InCorrection());
    EXPECT_FALSE(Child<QLabel>(*fm, "PnKorr")->isVisible());
    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 1u);
    // The record number and document number must survive, which shows that the row was rewritten
    // in place and not deleted and appended again.
    EXPECT_EQ(rows[0].REC_NO, before.REC_NO);
    EXPECT_EQ(rows[0].BBN, before.BBN);
    EXPECT_EQ(rows[0].BBR, M("240.00"));
    EXPECT_EQ(rows[0].BST, M("40.00"));
    EXPECT_EQ(rows[0].BTE, "Ware korrigiert");
    EXPECT_EQ(Sums("4000").kbr, M("240.00"));
    EXPECT_EQ(Balance("01"), M("760.00"));
    EXPECT_EQ(grid->model()->index(0, int(fm->Journal()->Columns().indexOf("BBR"))).data().toString(),
              "240,00");

    // a correction left with Esc writes nothing
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(fm->InCorrection());
    // The typed 999,00 reaches the entry fields only. Esc drops it together with the correction,
    // so the file still holds the 240.00 from the first correction.
    Type(*fm, "EdBBR", "999,00");
    QTest::keyClick(Child<QWidget>(*fm, "EdBTE"), Qt::Key_Escape);
    EXPECT_FALSE(fm->InCorrection());
    EXPECT_EQ(StoredRows().at(0).BBR, M("240.00"));
}

// Each case starts from the valid account 4000, spoils one input and then tries to post. Whether
// the form answers with a message or silently, the bookings file must stay empty.
TEST_F(FmBuchTest, BadInputInEveryFieldIsRefusedAndNothingIsPosted) {
    AddAccount("9997", "Eröffnung", "E", "0", "U", "0", "1", "", false);
    mand_.FM1 = true; // invoice dates are entered
    struct Case {
        const char* what;
        // The fixture and form come in as parameters because the table is built before the loop
        // opens a form for each case.
        std::function<void(FmBuchTest&, TFmBuch&)> type;
        const char* message;         // empty: refused without a message
        bool accountAtFault = false; // the error is the account's: the focus goes back to it
    };
    const Case cases[] = {
        {"empty account", [](FmBuchTest& t, TFmBuch& fm) { t.Type(fm, "EdKNR", ""); },
         "Ungültige Konto-Nummer"},
        {"unknown account",
         [](FmBuchTest& t, TFmBuch& fm) {
             t.Type(fm, "EdKNR", "4711");
             EXPECT_EQ(fm.findChild<QLineEdit*>("EdKNR")->text(), "4000") << "the previous account stays";
             t.Type(fm, "EdBBR", "10,00");
             t.Type(fm, "EdBTE", "x");
             EXPECT_EQ(fm.Entry().row.KNR, "4000");
             // The first attempt showed that the form falls back to 4000. Here the unknown number
             // is put in again and the focus stays in the field, so Post starts with it
             // unresolved.
             fm.findChild<QLineEdit*>("EdKNR")->setText("4711");
             fm.findChild<QLineEdit*>("EdKNR")->setFocus();
         },
         ""},
        {"account not to be booked",
         [](FmBuchTest& t, TFmBuch& fm) {
             t.Type(fm, "EdKNR", "9997");
             t.Type(fm, "EdBBR", "10,00");
             t.Type(fm, "EdBTE", "x");
         },
         "Das Konto darf nicht bebucht werden", true},
        {"tax above the gross",
         [](FmBuchTest& t, TFmBuch& fm) {
             t.Type(fm, "EdBBR", "120,00");
             // The 120,00 has already produced 20.00 tax. The refused -5,00 must leave that value
             // in the entry row, not a negative or zero one.
             t.Type(fm, "EdBST", "-5,00");
             EXPECT_GE(fm.Entry().row.BST, M("0.00")) << "the negative tax is not taken";
             EXPECT_EQ(fm.Entry().row.BST, M("20.00"));
         },
         "Ungültiger Betrag"},
        {"self-assessed rate",
         [](FmBuchTest& t, TFmBuch& fm) {
             t.Type(fm, "EdKNR", "4100");
             t.Type(fm, "EdBBR", "1000,00");
             t.Type(fm, "EdPROZ", "15,00");
         },
         "Ungültiger Prozentsatz"},
        {"invoice after the document date",
         [](FmBuchTest&, TFmBuch& fm) {
             // The document date is set first because it is the limit for the invoice date: 10
             // March lies after 5 March, so the form reports it and falls back to the limit.
             fm.findChild<QDateEdit*>("EdBDA")->setDate(QDate(2024, 3, 5));
             auto* invoice = fm.findChild<QDateEdit*>("EdBBD");
             invoice->setFocus();
             invoice->setDate(QDate(2024, 3, 10));
             QTest::keyClick(invoice, Qt::Key_Return);
             QApplication::processEvents();
             EXPECT_EQ(invoice->date(), QDate(2024, 3, 5)) << "set back to the document date";
         },
         "Datum muß kleiner oder gleich 05.03.2024 sein"},
        {"gross 0",
         [](FmBuchTest& t, TFmBuch& fm) {
             t.Type(fm, "EdBBR", "0,00");
             t.Type(fm, "EdBTE", "x");
         },
         ""},
        {"no text",
         [](FmBuchTest& t, TFmBuch& fm) {
             t.Type(fm, "EdBBR", "50,00");
             t.Type(fm, "EdBTE", "");
         },
         ""},
        {"short UID",
         [](FmBuchTest& t, TFmBuch& fm) {
             t.Type(fm, "EdKNR", "1200");
             t.Type(fm, "EdBBR", "50,00");
             // Account 1200 takes a UID; the full ATU12345678 is accepted in the customer booking
             // test, while this shorter one stops the posting.
             t.Type(fm, "EdUID", "ATU123");
             t.Type(fm, "EdBTE", "x");
         },
         ""},
        {"letters in the document number",
         [](FmBuchTest& t, TFmBuch& fm) {
             // Traced by key: 7 is taken, a is dropped, and the minus lowers 7 to 6 instead of
             // being entered as a character.
             t.Type(fm, "EdBBN", "7a-");
             EXPECT_EQ(fm.findChild<QLineEdit*>("EdBBN")->text().trimmed(), "6")
                 << "the letter dropped, '-' steps";
             fm.findChild<QLineEdit*>("EdBBN")->setFocus();
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bookings are cleared for each case, so a row wrongly posted by one case cannot make
        // the following ones fail too.
        SqlDeleteFile(files_.buch, "");
        ScriptedMessages messages;
        auto fm = Open();
        Type(*fm, "EdKNR", "4000");
        c.type(*this, *fm);
        Post(*fm);
        // Lets events the form has queued run before messages and focus are examined.
        QApplication::processEvents();
        // The message is never null; an empty string means that the form must refuse without
        // saying anything, and then any message is a failure.
        if (*c.message)
            EXPECT_TRUE(messages.texts().contains(c.message)) << messages.texts().join("|").toStdString();
        else
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
        if (c.accountAtFault) {
            // This asks the form for its own focus widget, which works even if its window is not
            // the active one.
            EXPECT_EQ(fm->focusWidget(), Child<QWidget>(*fm, "EdKNR"));
        }
        EXPECT_TRUE(StoredRows().empty());
        fm->close();
    }
}

// Esc works in two steps: from another field it returns to the account field and keeps the form
// open, and from the account field it closes the form.
TEST_F(FmBuchTest, EscClosesFromTheAccountFieldAndOtherwiseGoesBackToIt) {
    ScriptedMessages messages;
    auto fm = Open();
    Type(*fm, "EdBTE", "abc", false);
    QTest::keyClick(Child<QWidget>(*fm, "EdBTE"), Qt::Key_Escape);
    EXPECT_TRUE(fm->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(*fm, "EdKNR"));
    QTest::keyClick(Child<QWidget>(*fm, "EdKNR"), Qt::Key_Escape);
    EXPECT_FALSE(fm->isVisible());
}

TEST_F(FmBuchTest, TheTabStopOptionGoesIntoTheClientRow) {
    ScriptedMessages messages;
    mand_.FM0 = true;
    auto fm = Open();
    auto* option = Child<QAction>(*fm, "AcTabStop");
    EXPECT_TRUE(option->isChecked());
    EXPECT_EQ(Child<QWidget>(*fm, "EdBTE_2")->focusPolicy(), Qt::StrongFocus);
    // Triggering flips the checked option, and the change must reach both the client record in
    // memory and the focus policy of the second text field at once.
    option->trigger();
    EXPECT_FALSE(mand_.FM0);
    EXPECT_NE(Child<QWidget>(*fm, "EdBTE_2")->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(Child<QTableView>(*fm, "GrJournal")->verticalHeader()->defaultSectionSize(), 20);
}

TEST_F(FmBuchTest, TheJournalReadsOnlyTheRowsItShows) {
    {
        // The rows are appended straight to the file, which is much quicker than posting them. The
        // enclosing block ends the table object before the form opens the same file.
        db::Table t(files_.buch);
        t.Open();
        TBuchRec r;
        r.JAHR = "2024";
        r.KNR = "4000";
        r.BBA = "01";
        r.BZZ = "-";
        r.BDA = QDate(2024, 3, 1);
        r.BEA = "2";
        r.BBR = M("1.00");
        for (int i = 1; i <= 3000; ++i) {
            // The remainder keeps the number within four digits: row 1 gets 0002 and row 3000 gets
            // 3001.
            r.BBN = QStringLiteral("%1").arg(i % 9999 + 1, 4, 10, QLatin1Char('0'));
            r.REC_NO = r.REC = i;
            r.BTE = QStringLiteral("Zeile %1").arg(i);
            AppendBuchRec(t, r, false);
        }
    }
    ScriptedMessages messages;
    auto fm = Open();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    // Painting at once makes the grid fetch its visible rows now. Without it, the low read count
    // below could simply mean that nothing had been drawn yet.
    grid->viewport()->repaint();
    EXPECT_EQ(grid->model()->rowCount(), 3000);
    EXPECT_EQ(fm->StatusText(1), "3.000 Buchungen");
    EXPECT_LT(fm->Journal()->RowsRead(), 200) << "only the visible rows are read";
    // Rows count from 0, so 2999 is the last of the 3000.
    EXPECT_EQ(grid->currentIndex().row(), 2999) << "the journal stands on its last row";
}

} // namespace

namespace {

// The two directions differ: switching the option off changes memory and the client's stored row,
// while switching it on again changes memory alone and leaves the file at False.
TEST_F(FmBuchTest, UncheckingTheSecondLineTabStopStoresItForTheClientCheckingOnlyInMemory) {
    ScriptedMessages messages;
    const QString master = folder_.file("EAFSTAXY.DBF");
    ASSERT_TRUE(CreateTableFmt(master, kCreateMandant, false));
    SqlInsertFile(master, "(FNR, FIRMA, FM0) VALUES ('001', 'Test', True)");
    SqlInsertFile(master, "(FNR, FIRMA, FM0) VALUES ('002', 'Andere', True)");
    // Opens the table afresh for each question, so the answer comes from the file and not from the
    // form's state. EXPECT is used because ASSERT cannot stand in a lambda that returns a value.
    auto stored = [&](const char* fnr) {
        db::Table t(master);
        t.Open();
        EXPECT_TRUE(t.Locate("FNR", fnr));
        return t.AsBool("FM0");
    };
    mand_.FM0 = true;
    TBuchFormSetup setup = FormSetup();
    // The client file has to be in the setup before the form is constructed from it.
    setup.mandFile = master;
    TFmBuch fm(setup);
    auto* option = fm.findChild<QAction*>("AcTabStop");
    option->trigger();
    EXPECT_FALSE(mand_.FM0);
    EXPECT_FALSE(stored("001"));
    EXPECT_TRUE(stored("002")) << "only the current client";
    option->trigger();
    EXPECT_TRUE(mand_.FM0);
    EXPECT_FALSE(stored("001")) << "switching it on stays in memory";
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
}

// Taking totals over with minus prepares a booking that cancels the account: after 120.00 gross
// with 20.00 tax the entry holds -120.00 and -20.00. The rate stays positive, as the sign belongs
// to the amounts.
TEST_F(FmBuchTest, AnAccountsTotalsAreTakenOverNegatedWithMinus) {
    ScriptedMessages messages;
    auto fm = Open();
    EnterGoodsBooking(*fm);
    Post(*fm);
    // The false leaves the cursor in the account field, where the minus key has this meaning.
    Type(*fm, "EdKNR", "4000", false);
    QTest::keyClick(Child<QWidget>(*fm, "EdKNR"), Qt::Key_Minus);
    EXPECT_EQ(fm->Entry().row.BBR, M("-120.00"));
    EXPECT_EQ(fm->Entry().row.BST, M("-20.00"));
    EXPECT_EQ(fm->Entry().row.PROZ, M("20.00"));
    EXPECT_TRUE(fm->Entry().AmountsTakenOver);
    EXPECT_DOUBLE_EQ(Child<TSpinDblEdit>(*fm, "EdBBR")->Value(), -120.0);
}

TEST_F(FmBuchTest, AnOpenCustomerBookingIsTakenOverAndRemovedOnYes) {
    ScriptedMessages messages({ui::BtnYes});
    auto fm = Open();
    Type(*fm, "EdKNR", "1200");
    Type(*fm, "EdBBR", "75,00");
    Type(*fm, "EdUID", "ATU12345678");
    Type(*fm, "EdBTE", "Rechnung 17");
    Post(*fm);
    ASSERT_EQ(StoredRows().size(), 1u);
    ASSERT_EQ(StoredRows()[0].BART, "K");

    Type(*fm, "EdKNR", "1000");
    auto* tax = Child<QWidget>(*fm, "EdBST");
    // A disabled widget cannot take the focus, so the tax field is enabled by hand before the Down
    // key is sent to it.
    tax->setEnabled(true);
    tax->setFocus();
    QTest::keyClick(tax, Qt::Key_Down);
    EXPECT_EQ(fm->Entry().row.BBR, M("75.00"));
    EXPECT_EQ(fm->Entry().row.BTE, "Rechnung 17");
    ASSERT_FALSE(messages.asked().empty());
    EXPECT_EQ(messages.asked().back().caption, "Buchung entfernen");
    EXPECT_TRUE(messages.asked().back().text.startsWith("Soll die Buchung"));
    // The entry row keeps the copied 75.00 and text although their source is gone, so answering
    // Yes moves the booking instead of losing it.
    EXPECT_TRUE(StoredRows().empty()) << "Yes removed the taken-over booking";
    EXPECT_EQ(fm->Journal()->rowCount(), 0);
}

TEST_F(FmBuchTest, PageDownWithAKindLetterListsTheAccountsOfThatKind) {
    ScriptedMessages messages;
    auto fm = Open();
    // The letter is left in the field unfinished, because PageDown reads it as the kind to search
    // for. With a single match no pick list opens.
    Type(*fm, "EdKNR", "K", false);
    QTest::keyClick(Child<QWidget>(*fm, "EdKNR"), Qt::Key_PageDown);
    EXPECT_EQ(fm->Entry().row.KNR, "1200") << "the one customer account answers at once";
    EXPECT_EQ(Child<QLabel>(*fm, "LbKBE")->text(), "ig Lieferung");
}

TEST_F(FmBuchTest, ClosingInTheMiddleOfACorrectionAsksFirst) {
    // The answers are used up in order: the first close gets No and changes nothing, the second
    // gets Yes and abandons the correction.
    ScriptedMessages messages({ui::BtnNo, ui::BtnYes});
    auto fm = Open();
    EnterGoodsBooking(*fm);
    Post(*fm);
    fm->findChild<QTableView*>("GrJournal")->setFocus();
    fm->StartCorrection();
    ASSERT_TRUE(fm->InCorrection());
    fm->close();
    EXPECT_TRUE(fm->isVisible()) << "No keeps the form open";
    EXPECT_TRUE(fm->InCorrection());
    fm->close();
    EXPECT_FALSE(fm->isVisible());
    EXPECT_EQ(messages.texts(),
              QStringList({"Buchungskorrektur abbrechen?", "Buchungskorrektur abbrechen?"}));
    EXPECT_EQ(StoredRows().at(0).BBR, M("120.00"));
}

// Answers the chart of accounts editor once it shows: a new expense account `knr` "Porto" saved with F12,
// or, without a number, the editor closed without one.
class KontoEditorAnswer {
public:
    // Must be created before the key or click that opens the editor, since that call does not
    // return until the editor closes. The timer fires inside the editor's own event loop. The
    // number is captured by value because the callback outlives the constructor's argument.
    explicit KontoEditorAnswer(const QString& knr) {
        QObject::connect(&timer_, &QTimer::timeout, [this, knr] {
            auto* fm = qobject_cast<TFmKonto*>(QApplication::activeModalWidget());
            // Until the editor is the active modal window there is nothing to answer, and the next
            // tick tries again.
            if (!fm)
                return;
            // Stopped before any input is sent, as handling that input may run events and start
            // this callback a second time.
            timer_.stop();
            shown_ = true;
            testsupport::ActivateWindow(*fm);
            if (knr.isEmpty()) {
                fm->close();
                return;
            }
            fm->FrBTN->BnNew()->click();
            fm->CbKEA->setFocus();
            fm->CbKEA->setCurrentIndex(2);
            // Setting the index from code does not send activated, which Qt reserves for a choice
            // by the user, so it is emitted by hand.
            emit fm->CbKEA->activated(2);
            for (QLineEdit* edit : {fm->edtKNR, fm->edtKBE}) {
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, edit == fm->edtKNR ? knr : QStringLiteral("Porto"));
                QTest::keyClick(edit, Qt::Key_Tab);
            }
            QTest::keyClick(fm, Qt::Key_F12);
        });
        timer_.start(20);
    }
    bool Shown() const { return shown_; }

private:
    // As a member the timer ends together with this object, so the callback cannot use a destroyed
    // one.
    QTimer timer_;
    bool shown_ = false;
};

TEST_F(FmBuchTest, ANewAccountFromTheAccountFieldGoesIntoTheEntryRowAndTakesABooking) {
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "the + button" : "F3");
        // Each round needs its own number, because the account saved in the first round is still
        // in the chart during the second.
        const QString knr = byButton ? "4700" : "4600";
        ScriptedMessages messages;
        auto fm = Open();
        Type(*fm, "EdKNR", "4000", false);
        const KontoEditorAnswer answer(knr);
        if (byButton)
            Child<QPushButton>(*fm, "BnNewKonto")->click();
        else
            QTest::keyClick(Child<QWidget>(*fm, "EdKNR"), Qt::Key_F3);
        ASSERT_TRUE(answer.Shown());
        EXPECT_EQ(fm->focusWidget(), Child<QWidget>(*fm, "EdKNR"));
        testsupport::ActivateWindow(*fm); // as the desktop does when the editor closes
        EXPECT_EQ(Child<QLineEdit>(*fm, "EdKNR")->text(), knr);
        EXPECT_EQ(fm->Entry().row.KNR, knr);
        EXPECT_EQ(Child<QLabel>(*fm, "LbKBE")->text(), "Porto");
        EXPECT_FALSE(Child<QLabel>(*fm, "LbKMS")->text().isEmpty()) << "the VAT code's text shows";
        if (!byButton) {
            QApplication::processEvents();
            testsupport::SavePicture(*fm, "FmBuch_newKonto");
        }
        QTest::keyClick(Child<QWidget>(*fm, "EdKNR"), Qt::Key_Tab);
        Type(*fm, "EdBBR", "12,00");
        Type(*fm, "EdBTE", "Briefmarken");
        Post(*fm);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
        ASSERT_FALSE(StoredRows().empty());
        // The first round's booking is still stored in the second, so the newest row is looked at
        // instead of a fixed position.
        EXPECT_EQ(StoredRows().back().KNR, knr);
        EXPECT_EQ(StoredRows().back().BBR, M("12.00"));
        EXPECT_EQ(Sums(knr.toLatin1().constData()).kbr, M("12.00"));
        fm->close();
    }
}

TEST_F(FmBuchTest, ClosingTheAccountEditorWithoutANewAccountKeepsTheEntryRow) {
    ScriptedMessages messages;
    auto fm = Open();
    Type(*fm, "EdKNR", "4000", false);
    // Remembered before the editor opens, because the typed number has not been left yet and the
    // entry row may still hold another account.
    const QString knr = fm->Entry().row.KNR;
    const KontoEditorAnswer answer{QString()};
    QTest::keyClick(Child<QWidget>(*fm, "EdKNR"), Qt::Key_F3);
    ASSERT_TRUE(answer.Shown());
    EXPECT_EQ(Child<QLineEdit>(*fm, "EdKNR")->text(), "4000") << "what was typed stays";
    EXPECT_EQ(fm->Entry().row.KNR, knr);
    testsupport::ActivateWindow(*fm);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
    Child<QWidget>(*fm, "EdBTE")->setFocus();
    // If F3 did open the editor from the text field, this would close it and record that, so the
    // test would fail instead of hanging.
    const KontoEditorAnswer again{QString()};
    QTest::keyClick(Child<QWidget>(*fm, "EdBTE"), Qt::Key_F3);
    EXPECT_FALSE(again.Shown()) << "F3 belongs to the account field";
}

} // namespace
