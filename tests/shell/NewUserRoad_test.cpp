/*
 * Walks the whole way of a new user in one test: from an empty data folder through a client, a
 * group, two accounts, a booking type and two bookings to the year's journal as a PDF. Each step
 * needs what the earlier ones stored, so their order matters. AnswerModal runs the command that
 * opens a dialog and works on it from inside its loop, while Type and ChooseByKeys enter the
 * values by key presses. The stored rows are counted in the tables before the bookings are typed,
 * and the bookings are checked in the PDF's text.
 */
#include "support/DataFolderFixture.h"

#include "bookkeeping/booking/FmBuch.h"
#include "bookkeeping/masterdata/FmBeleg.h"
#include "bookkeeping/masterdata/FmGlied.h"
#include "bookkeeping/masterdata/FmKonto.h"
#include "bookkeeping/masterdata/FmManSt.h"
#include "core/controls/ClrDBEdit.h"
#include "core/controls/DBBtnEdit.h"
#include "core/frames/FrameBTN5.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/PathRec.h"
#include "core/model/SqlHelpers.h"
#include "platform/db/Table.h"
#include "reports/FmAswAZU.h"
#include "reports/JournalFixture.h"
#include "shell/FmMainAZU.h"
#include "support/PdfWords.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs `command` and, once a modal dialog of type T shows, `answer` on it from inside its loop; answers
// whether it showed. A dialog the answer leaves open is a failure and is closed, so the road goes on.
template <class T>
bool AnswerModal(const std::function<void()>& command, const std::function<void(T&)>& answer) {
    bool shown = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Gives null while no modal widget is up or one of another type is; the timer then simply
        // tries again at its next tick.
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the answer runs, because the answer processes events itself and a further
        // tick would answer the same dialog twice.
        timer.stop();
        shown = true;
        testsupport::ActivateWindow(*dialog);
        // The answer may close the dialog and have it destroyed; the guard then turns null and the
        // check below does not touch a dead object.
        QPointer<T> guard(dialog);
        answer(*dialog);
        QApplication::processEvents();
        if (guard && guard->isVisible()) {
            ADD_FAILURE() << guard->objectName().toStdString() << " is still open";
            // Ends the dialog's loop so that command() can return; without it the test would hang
            // here.
            static_cast<QDialog*>(guard.data())->done(QDialog::Rejected);
        }
    });
    // Must start before command(), which blocks while the dialog is open; the ticks come from the
    // dialog's own event loop.
    timer.start(20);
    command();
    timer.stop();
    return shown;
}

// Replaces a field's text by typing and leaves it with Tab, as a user does.
void Type(QWidget* field, const QString& text) {
    // A fatal check leaves only this function, so the caller goes on with its next field.
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QApplication::processEvents();
    // Select all and Backspace clear the old text first, otherwise the new text would be added to
    // it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
    QApplication::processEvents();
}

// Steps a list with the arrow keys to the entry whose code is `code`.
void ChooseByKeys(QComboBox* box, const QString& code) {
    ASSERT_NE(box, nullptr);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    // The count limits the key presses, so a code that is not in the list ends the loop and is
    // reported by the check below instead of looping forever.
    for (int i = 0; i < box->count() && box->currentData().toString() != code; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentData().toString(), code) << box->objectName().toStdString();
    QApplication::processEvents();
}

// A key pressed in the main window, active again as the desktop leaves it after a dialog.
void KeyToMainWindow(TFmMainAZU& fm, Qt::Key key) {
    testsupport::ActivateWindow(fm);
    QTest::keyClick(&fm, key);
}

// Starts each test like a fresh installation with an empty data folder, and checks that this start
// shows no message. Messages of the start go to a recorder of their own, apart from the one the
// test creates for the road itself.
class NewUserRoadTest : public DataFolderFixture {
protected:
    // The start says nothing: a message of it would stand here.
    testsupport::ScriptedMessages setupMessages_;

    void SetUp() override {
        DataFolderFixture::SetUp();
        // A fresh installation: the built program with an empty program folder of its own, which finds the
        // help that came with the program.
        InitPathRec(AZU_EXE_PATH);
        // Fatal, because the steps that follow would otherwise work with another program folder.
        ASSERT_EQ(PathRec.ProgDir, Home());
        MakeDmAZU();
        CreateYContext();
        EXPECT_TRUE(setupMessages_.asked().empty()) << setupMessages_.texts().join(" | ").toStdString();
        EXPECT_FALSE(YContext().HelpSystem.isEmpty());
        SysRec.NewVersion = false;
        // Comes before the write below, which takes its folder from PathRec.ListDir.
        UseOwnListFolder();
        testsupport::WriteFile(PathRec.ListDir + "Finanz0.TXT", "Finanzamt Nord#01\r\n");
    }
    void TearDown() override {
        // Both runners are set through free functions and would outlive the test together with the
        // locals their lambdas refer to.
        SetManStDialogRunner({});
        SetAswDialogRunner({});
        DataFolderFixture::TearDown();
    }

    // A new account typed into the chart of accounts editor: kind, number, name and VAT code.
    static void NewAccount(TFmKonto& fm, const QString& kind, const QString& knr, const QString& name,
                           const QString& vatCode, const char* picture = nullptr) {
        QTest::keyClick(fm.Grid, Qt::Key_Insert);
        // The kind is chosen first because the VAT list to fill is picked further down by which of
        // the two is visible.
        ChooseByKeys(fm.CbKEA, kind);
        Type(fm.edtKNR, knr);
        Type(fm.edtKBE, name);
        QComboBox* vat = fm.cbKMS_E->isVisible() ? fm.cbKMS_E : fm.cbKMS_A;
        ChooseByKeys(vat, vatCode);
        if (picture)
            testsupport::SavePicture(fm, picture);
        // F12 stores the account, and the events are processed before the caller goes on, so a
        // second call can begin with Insert again.
        QTest::keyClick(&fm, Qt::Key_F12);
        QApplication::processEvents();
    }
};

TEST_F(NewUserRoadTest, FromAnEmptyDataFolderToAPrintedJournal) {
    testsupport::ScriptedMessages messages;
    TFmMainAZU fm;
    fm.FormActivate();
    testsupport::ActivateWindow(fm);
    ASSERT_TRUE(fm.FNr().isEmpty());

    // "Neu": client 001 with its first year
    SetManStDialogRunner([](TFmManSt& form) {
        // The runner gets the form before it is shown and has to call exec() itself. AnswerModal
        // wraps that call, so the form is filled by keys in its own loop, and \"Neu\" goes on when
        // F12 has closed it.
        EXPECT_TRUE(AnswerModal<TFmManSt>([&] { form.exec(); },
                                          [](TFmManSt& f) {
                                              EXPECT_EQ(f.EdFNR->text(), "001");
                                              Type(f.EdFIRMA, "Erster Mandant");
                                              testsupport::SavePicture(f, "road-manst");
                                              QTest::keyClick(&f, Qt::Key_F12);
                                          }));
    });
    fm.Action("AcMandNew")->trigger();
    ASSERT_EQ(fm.FNr(), "001");
    ASSERT_EQ(fm.ActYear(), 2024);

    // an expense group
    EXPECT_TRUE(AnswerModal<TFmGlied>([&] { fm.Action("M_Glied")->trigger(); },
                                      [](TFmGlied& g) {
                                          EXPECT_TRUE(g.rbA->isChecked()) << "a new group is one of expenses";
                                          Type(g.edtGNR, "20");
                                          Type(g.edtGBE, "Betriebsaufwand");
                                          testsupport::SavePicture(g, "road-glied");
                                          QTest::keyClick(&g, Qt::Key_F12);
                                          QApplication::processEvents();
                                          g.close();
                                      }));

    // an income and an expense account, both with VAT code 2
    EXPECT_TRUE(AnswerModal<TFmKonto>([&] { KeyToMainWindow(fm, Qt::Key_F6); },
                                      [](TFmKonto& k) {
                                          NewAccount(k, "1", "4000", "Warenverkauf", "2");
                                          NewAccount(k, "2", "7600", "Bueromaterial", "2", "road-konto");
                                          k.close();
                                      }));

    // a booking type
    EXPECT_TRUE(AnswerModal<TFmBeleg>([&] { fm.Action("M_Beleg")->trigger(); },
                                      [](TFmBeleg& b) {
                                          QTest::keyClick(b.Grid, Qt::Key_Insert);
                                          Type(b.edtBBA, "KA");
                                          Type(b.edtABE_LANG, "Kassa");
                                          // a money account with its document counter, ticked by keys
                                          for (QCheckBox* box : {b.ckbAART, b.ckbACO}) {
                                              EXPECT_EQ(QApplication::focusWidget(), box);
                                              QTest::keyClick(box, Qt::Key_Space);
                                              QTest::keyClick(box, Qt::Key_Tab);
                                          }
                                          testsupport::SavePicture(b, "road-beleg");
                                          QTest::keyClick(&b, Qt::Key_F12);
                                          QApplication::processEvents();
                                          b.close();
                                      }));

    const TFrYEAR& year = *fm.FrYEAR0();
    // The number typed as \"20\" is stored right-aligned in three places, as ' 20', and 'A' comes
    // from the button found already checked.
    EXPECT_EQ(SqlCountFile(year.GetGliedFilePath(), "(gnr = ' 20') AND (gart = 'A')"), 1);
    EXPECT_EQ(SqlCountFile(year.GetKontoFilePath(), "(knr = '4000') AND (kms = '2') AND (kea = '1')"), 1);
    // NewAccount enters no group, so ' 20' was filled in by the editor; it is the only group made
    // on the road.
    EXPECT_EQ(SqlCountFile(year.GetKontoFilePath(), "(knr = '7600') AND (kms = '2') AND (gnr = ' 20')"), 1);
    EXPECT_EQ(SqlCountFile(year.GetBelegFilePath(), "(bba = 'KA') AND aart AND aco"), 1);

    // two bookings typed into the booking form
    EXPECT_TRUE(AnswerModal<TFmBuch>([&] { KeyToMainWindow(fm, Qt::Key_F5); },
                                     [](TFmBuch& b) {
                                         // Finds a field by its object name; a name that does not
                                         // exist gives null, which Type reports as a failure.
                                         auto field = [&](const char* name) {
                                             return b.findChild<QWidget*>(name);
                                         };
                                         Type(field("EdKNR"), "4000");
                                         Type(field("EdBBR"), "120,00");
                                         Type(field("EdBTE"), "Verkauf Ware");
                                         // Posts the first booking. The events are processed
                                         // before the second one is typed into the same fields.
                                         QTest::keyClick(&b, Qt::Key_F12);
                                         QApplication::processEvents();
                                         Type(field("EdKNR"), "7600");
                                         Type(field("EdBBR"), "36,00");
                                         Type(field("EdBTE"), "Papier");
                                         testsupport::SavePicture(b, "road-buch");
                                         QTest::keyClick(&b, Qt::Key_F12);
                                         QApplication::processEvents();
                                         testsupport::SavePicture(b, "road-buch-posted");
                                         b.close();
                                     }));

    // the year's journal as a PDF through the evaluation dialog
    const QString exportDir = Root() + "export/";
    ASSERT_TRUE(QDir().mkpath(exportDir));
    // Set before the menu item is triggered, since the dialog is run inside that call. As with the
    // client editor, the runner calls exec() itself and AnswerModal works on the open dialog.
    SetAswDialogRunner([&](TFmAswAZU& d) {
        EXPECT_TRUE(AnswerModal<TFmAswAZU>([&] { d.exec(); },
                                           [&](TFmAswAZU& a) {
                                               testsupport::SavePicture(a, "road-asw");
                                               a.FrBTN5->EdPathFile()->setText(exportDir + "x.PDF");
                                               // The PDF box is ticked before the export is
                                               // started, and the dialog is closed by hand
                                               // afterwards, as AnswerModal counts one left open as
                                               // a failure.
                                               a.FrBTN5->CkbPDF()->click();
                                               a.FrBTN5->BnExport()->click();
                                               a.close();
                                           }));
    });
    fm.Action("M_Journal")->trigger();
    // Only the folder of the path entered above is kept: \"x.PDF\" gives way to a name made of the
    // journal, client 001 and year 2024.
    const QString pdf = exportDir + "Journ-001-2024.PDF";
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString text = PdfText(pdf);
    const QString sale = LineWith(text, "Verkauf Ware");
    // The first document of type KA has number 0001. The amount includes the tax: 120,00 at 20 %
    // is 100,00 net and 20,00 tax.
    EXPECT_TRUE(sale.contains("KA-0001") && sale.contains("120,00") && sale.contains("20,00 U"))
        << text.toStdString();
    // The counter ticked for the booking type goes on by one, so the second booking is KA-0002.
    const QString purchase = LineWith(text, "Papier");
    EXPECT_TRUE(purchase.contains("KA-0002") && purchase.contains("36,00") && purchase.contains("6,00"))
        << text.toStdString();
    // Compares the complete list, so one more message anywhere on the road fails the test.
    EXPECT_EQ(messages.texts(), QStringList{"Die Datei '" + pdf + "' wurde geschrieben."})
        << "the export says where the file is, and nothing else is asked on the road";
}

} // namespace
