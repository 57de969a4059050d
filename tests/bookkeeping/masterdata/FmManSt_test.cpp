/*
 * Creates, edits and deletes clients in a data folder that holds one master table and a folder
 * with year tables for each client. A test adds the clients it needs, queues the answers to the
 * coming questions in messages_ and then works the form; the outcome is read back from the master
 * rows and from the files on disk. The first constructor argument chooses the task: 0 starts a new
 * client, 1 edits the current one and 3 edits it with the data page in front. Prepare() follows
 * the constructor before a field is used. The deletion tests also replace the password dialog by a
 * scripted one and put the old runner back afterwards.
 */
#include "bookkeeping/masterdata/ManStFixture.h"

#include "bookkeeping/masterdata/FmManSt.h"
#include "core/controls/DBBtnEdit.h"
#include "core/controls/DBCheckBox.h"
#include "core/controls/DBRadioGroup.h"
#include "core/controls/DBSpinDblEdit.h"
#include "core/dialogs/FmPassw.h"
#include "core/frames/FrameMAND.h"
#include "core/model/DmAZU.h"
#include "core/model/PasswordHash.h"
#include "core/model/SqlHelpers.h"
#include "platform/db/Table.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <deque>

namespace {

// Expected in full both when the editor refuses a number and when the deletion does.
const QString kInvalid = QString::fromUtf8("Die Mandantennummer muß zwischen 001 und 999 liegen");

class FmManStTest : public ManStFixture {
protected:
    // An empty number stands for no current client. The order hint comes back in brackets in the
    // status bar of the form.
    TManStContext Context(const QString& current = {}) const {
        TManStContext c;
        c.pathDat = DataDir();
        c.currentFNr = current;
        c.orderHint = QStringLiteral("Nach \"Mandantennummer\" sortiert");
        return c;
    }
    // setText does not count as typing in Qt, so the binding is told by hand that the field has
    // changed.
    static void TypeFNr(TFmManSt& fm, const QString& text) {
        fm.EdFNR->setText(text);
        fm.EdFNR->Binding().TryModified();
    }
    // True only if all four tables of the year are there; a single missing one is enough for
    // false.
    bool YearTablesExist(const QString& fnr, int year) const {
        for (QChar letter : {u'P', u'O', u'R', u'U'})
            if (!QFileInfo::exists(ClientDir(fnr) + BuildClientYearFileName(fnr, year, letter)))
                return false;
        return true;
    }
};

} // namespace

TEST_F(FmManStTest, TheFirstClientGets001ItsFirstYearAndNoCopyQuestion) {
    TFmManSt fm(0, Context());
    fm.Prepare();
    EXPECT_EQ(fm.windowTitle(), "Mandanten neu anlegen");
    EXPECT_EQ(fm.EdFNR->text(), "001");
    EXPECT_TRUE(fm.EdFNR->isEnabled());
    QStringList years;
    for (int i = 0; i < fm.CbLAST_YEAR->count(); ++i)
        years << fm.CbLAST_YEAR->itemText(i);
    // The newest year comes first, so index 1 chosen further down is 2023 and not the preset year.
    EXPECT_EQ(years, (QStringList{"2024", "2023", "2022", "2021"}));
    EXPECT_EQ(fm.RgCURR->Value(), "EUR");
    EXPECT_EQ(fm.RgEIN_UEB->Value(), "E");
    EXPECT_EQ(fm.RgSOLL_IST->Value(), "0");
    EXPECT_EQ(fm.RgBRU_NET->Value(), "N");
    EXPECT_FALSE(fm.BnOK->isEnabled()) << "no name yet";
    Type(fm.EdFIRMA, "Erste GmbH");
    EXPECT_TRUE(fm.BnOK->isEnabled());
    // Setting the index does not emit activated in Qt, so the signal is sent by hand as a user's
    // choice would.
    fm.CbLAST_YEAR->setCurrentIndex(1);
    emit fm.CbLAST_YEAR->activated(1);
    // Shown so that isVisible() turning false after the click proves that OK closed the form.
    fm.show();
    testsupport::SavePicture(fm, "FmManSt_Neu");
    fm.PgCtrl->setCurrentWidget(fm.tsZusatz);
    testsupport::SavePicture(fm, "FmManSt_Zusatz");
    fm.PgCtrl->setCurrentWidget(fm.tsDaten);
    testsupport::SavePicture(fm, "FmManSt_Daten");
    fm.BnOK->click();
    EXPECT_FALSE(fm.isVisible());
    EXPECT_EQ(fm.ResultFNr(), "001");
    EXPECT_EQ(Texts(), QStringList{}) << "no copy question for the first client";
    // The tables must be made for the year chosen in the list; the check on LAST_YEAR below
    // expects the same 2023 in the master row.
    EXPECT_TRUE(YearTablesExist("001", 2023));
    const QJsonArray rows = MasterRows();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject r = rows[0].toObject();
    EXPECT_EQ(r["FNR"].toString(), "001");
    EXPECT_EQ(r["FIRMA"].toString(), "Erste GmbH");
    EXPECT_EQ(r["LAST_YEAR"].toString(), "2023");
    // The month is stored right-aligned in two characters, hence the leading blank.
    EXPECT_EQ(r["BILAN_MON"].toString(), " 1");
    EXPECT_EQ(r["CURR"].toString(), "EUR");
    EXPECT_EQ(r["M_GAST"].toBool(), false);
}

TEST_F(FmManStTest, TheOkButtonAndTheNumbersItRefuses) {
    AddClient("001", "Alpha", {2024});
    AddClient("002", "Beta", {2024});
    AddClient("004", "Delta", {2024});
    TFmManSt fm(0, Context("001"));
    fm.Prepare();
    // With 001, 002 and 004 taken, the lowest free number is proposed and not the one after the
    // highest.
    EXPECT_EQ(fm.EdFNR->text(), "003") << "the gap";
    Type(fm.EdFIRMA, "Neu");
    struct Case {
        const char* fnr;
        bool okEnabled;
    };
    // The button looks at more than the length: "12" is too short and "000" has three characters
    // but is out of range. The name is filled in here, so the number alone decides.
    for (const Case& c : {Case{"12", false}, Case{"000", false}, Case{"", false}, Case{"003", true}}) {
        TypeFNr(fm, c.fnr);
        EXPECT_EQ(fm.BnOK->isEnabled(), c.okEnabled) << c.fnr;
    }
    // Blanks alone do not count as a name, although the number 003 is valid at this point.
    Type(fm.EdFIRMA, "  ");
    EXPECT_FALSE(fm.BnOK->isEnabled()) << "an empty name";
    Type(fm.EdFIRMA, "Neu");
    // Numbers that get past the button are refused when OK posts: nothing is created.
    struct Refused {
        const char* fnr;
        QString message;
    };
    // The first three have three characters but are not plain digits; "002" is well formed but
    // taken. The number also names the client's folder, so the check has to come before anything
    // is created on disk.
    const Refused refused[] = {
        {"abc", kInvalid},
        {"../", kInvalid},
        {"1a2", kInvalid},
        {"002", QString::fromUtf8("Die Mandantennummer '002' wurde bereits vergeben")},
    };
    fm.show();
    for (const Refused& c : refused) {
        TypeFNr(fm, c.fnr);
        fm.BnOK->click();
        // The form stays open after each refusal, so the next number can be tried in the same new
        // row.
        EXPECT_TRUE(fm.isVisible()) << c.fnr;
        EXPECT_EQ(Texts().last(), c.message) << c.fnr;
        EXPECT_EQ(fm.ResultFNr(), "");
        EXPECT_EQ(MasterRows().size(), 3);
    }
    EXPECT_FALSE(QFileInfo::exists(DataDir() + "abc"));
    EXPECT_FALSE(QFileInfo::exists(DataDir() + "1a2"));
    EXPECT_EQ(tinydbf::Read(Master())["count"].toInt(), 3);
    fm.reject();
}

TEST_F(FmManStTest, ASecondClientMayCopyTheChartOfAnother) {
    AddClient("001", "Quelle", {2023});
    // The source has only the year 2023, while the new client starts with 2024: the chart has to
    // be carried from one year's file to the other's.
    const QString srcO = ClientDir("001") + BuildClientYearFileName("001", 2023, 'O');
    // An account of its own with amounts of 100, 80 and 20 and a record count of 4. The copy must
    // bring the account along, but with KBR at 0.00 and SREC at 0.
    SqlInsertFile(srcO, "(knr,kbe,kart,kms,ksz,kvs,kea,gnr,kbr,kne,kst,srec) VALUES "
                        "('4711','Sonderkonto','E','1','U','2','1','  1',100,80,20,4)");
    messages_.Push(ui::BtnYes); // copy? - the only other client is chosen at once
    TFmManSt fm(0, Context("001"));
    fm.Prepare();
    Type(fm.EdFIRMA, "Kopie");
    // Posts without a click on the button. The form was never shown, so the result is judged by
    // ResultFNr() and the files.
    fm.accept();
    EXPECT_EQ(fm.ResultFNr(), "002");
    EXPECT_EQ(Texts(), QStringList{"Soll ein Kontorahmen kopiert werden"});
    const QString newO = ClientDir("002") + BuildClientYearFileName("002", 2024, 'O');
    // Searches by number because the position of the account in the new chart does not matter; the
    // flag makes the test fail if the account was not copied at all.
    bool found = false;
    for (const QJsonValue& v : tinydbf::Read(newO)["records"].toArray())
        if (v.toObject()["KNR"].toString() == "4711") {
            found = true;
            EXPECT_EQ(v.toObject()["KBR"].toString(), "0.00");
            EXPECT_EQ(v.toObject()["SREC"].toString().toInt(), 0);
        }
    EXPECT_TRUE(found);
}

TEST_F(FmManStTest, AFailedChartCopyIsReportedAndTheClientStillMade) {
    // A client without any year has no chart to offer, so the copy agreed to with Yes has to fail.
    AddClient("001", "Ohne Jahr", {});
    messages_.Push(ui::BtnYes);
    TFmManSt fm(0, Context("001"));
    fm.Prepare();
    Type(fm.EdFIRMA, "Neu");
    fm.accept();
    EXPECT_EQ(fm.ResultFNr(), "002");
    // The question comes first and the error second. ASSERT guards the access to Texts()[1] below.
    ASSERT_EQ(Texts().size(), 2);
    EXPECT_EQ(
        Texts()[1],
        QString::fromUtf8("Mandant 001 hat kein vollständiges Jahr\r\nder Kontenrahmen wurde nicht kopiert"));
    EXPECT_EQ(messages_.asked().back().type, ui::MsgType::Error);
    // The new client still gets its own four tables for 2024; only the copied chart is missing.
    EXPECT_TRUE(YearTablesExist("002", 2024));
}

TEST_F(FmManStTest, EditingTheCurrentClientAppliesTheRulesAndRenamesTheChooserItem) {
    // Starting values for the rules checked at the end: beverage tax on, 10 and 0.3 percent, and
    // an empty month that has to be stored as "12".
    AddClient("001", "Alpha", {2024},
              {{"M_GAST", true}, {"BED_PROZ", 10.0}, {"KUM_PROZ", 0.3}, {"BILAN_MON", ""}});
    AddClient("002", "Beta", {2024});
    // Loads client 001 into the shared data module, so that the check after the post can tell a
    // reloaded row from the old "Alpha".
    DmAZU().SelectMand("001");
    QStringList renamed;
    TManStContext context = Context("001");
    // Called with number and name once the edit is posted. The lambda refers to the local list,
    // which therefore has to live as long as the form.
    context.afterEditPost = [&](const QString& fnr, const QString& firma) { renamed << fnr + " " + firma; };
    TFmManSt fm(1, context);
    fm.Prepare();
    EXPECT_EQ(fm.windowTitle(), "Mandanten bearbeiten");
    // The number names the folder and the files of the client, so an edit leaves it fixed; year
    // and currency cannot be changed here either.
    EXPECT_FALSE(fm.EdFNR->isEnabled());
    EXPECT_TRUE(fm.CbLAST_YEAR->isHidden());
    EXPECT_FALSE(fm.RgCURR->isEnabled());
    EXPECT_EQ(fm.EdFIRMA->text(), "Alpha");
    EXPECT_EQ(fm.StBar->currentMessage(), "  1 von 2 (Nach \"Mandantennummer\" sortiert)");
    EXPECT_EQ(fm.PnTop->text(), "Alpha  ");
    fm.show();
    testsupport::SavePicture(fm, "FmManSt_Bearbeiten");
    // The beverage tax box hides and clears the service percentage, and brings it back.
    EXPECT_FALSE(fm.EdBED_PROZ->isHidden());
    // The first click switches the tax off, and the row holds 0 percent at once, not only after
    // the post. The second click has to bring back the 10, so the form keeps the old value in the
    // meantime.
    fm.ckbM_GAST->click();
    EXPECT_TRUE(fm.EdBED_PROZ->isHidden());
    EXPECT_EQ(fm.TbY().AsFloat("BED_PROZ"), 0);
    fm.ckbM_GAST->click();
    EXPECT_FALSE(fm.EdBED_PROZ->isHidden());
    EXPECT_EQ(fm.TbY().AsFloat("BED_PROZ"), 10);
    // A surplus statement hides the beverage tax and stores it off with both percentages 0.
    fm.RgEIN_UEB->Button(1)->click();
    EXPECT_TRUE(fm.ckbM_GAST->isHidden());
    EXPECT_TRUE(fm.EdKUM_PROZ->isHidden());
    // This number has ten characters and the row holds an empty one after the post; the eleven
    // characters of the width test further down are kept.
    Type(fm.EdUID_NR, "ATU1234567");
    Type(fm.EdFIRMA, "Alpha neu");
    fm.accept();
    EXPECT_EQ(fm.ResultFNr(), "001");
    EXPECT_EQ(renamed, QStringList{"001 Alpha neu"});
    EXPECT_EQ(DmAZU().Mand.FIRMA.trimmed(), "Alpha neu") << "the data module's row is reloaded";
    // Read from the file after the post: the surplus statement has set the tax flag to false and
    // both percentages to 0.00, although the client started with 10 and 0.3.
    const QJsonObject r = MasterRows()[0].toObject();
    EXPECT_EQ(r["EIN_UEB"].toString(), "U");
    EXPECT_EQ(r["M_GAST"].toBool(), false);
    EXPECT_EQ(r["BED_PROZ"].toString(), "0.00");
    EXPECT_EQ(r["KUM_PROZ"].toString(), "0.00");
    EXPECT_EQ(r["UID_NR"].toString(), "");
    EXPECT_EQ(r["BILAN_MON"].toString(), "12");
}

TEST_F(FmManStTest, TheNavigatorPostsTheRowLeftAndEditsTheRowReached) {
    AddClient("001", "Alpha", {2024});
    AddClient("002", "Beta", {2024});
    TFmManSt fm(1, Context("001"));
    fm.Prepare();
    EXPECT_TRUE(fm.DBNav->isEnabled());
    Type(fm.EdORT, "Wien");
    // Leaving the row posts it: "Wien" is in the file before OK is pressed, and the form now shows
    // the second client.
    fm.Navigate(2);
    EXPECT_EQ(fm.EdFIRMA->text(), "Beta");
    EXPECT_EQ(fm.StBar->currentMessage(), "  2 von 2 (Nach \"Mandantennummer\" sortiert)");
    EXPECT_EQ(MasterRows()[0].toObject()["ORT"].toString(), "Wien");
    // The tax office chosen shows its number and its account.
    fm.ckbFI_NR->setCurrentIndex(1);
    // The number and the account are filled in by the handler of activated, which setCurrentIndex
    // alone would not reach.
    emit fm.ckbFI_NR->activated(1);
    EXPECT_EQ(fm.EdFI_NR->text(), "02");
    EXPECT_EQ(fm.EdIBAN->text(), "AT610000000000000002");
    // Cancel concerns the row now being edited: the tax office chosen for the second client must
    // not reach the file.
    fm.reject();
    EXPECT_EQ(MasterRows()[1].toObject()["FI_NR"].toString(), "") << "cancel drops the row's changes";
}

TEST_F(FmManStTest, LeavingWithoutAnyClientAsksWhetherToReturn) {
    const QString question = QString::fromUtf8("Kein Mandant angelegt !\r\nZurück zum Hauptfenster ?");
    TFmManSt fm(0, Context());
    fm.Prepare();
    fm.show();
    // The master table is still empty, so closing the form brings up the question. Cancel keeps
    // the form open and the proposed 001 is there again, ready for input.
    messages_.Push(ui::BtnCancel);
    fm.BnCls->click();
    EXPECT_EQ(Texts(), QStringList{question});
    EXPECT_TRUE(fm.isVisible()) << "Cancel stays";
    EXPECT_EQ(fm.EdFNR->text(), "001") << "with a new row again";
    // The second answer is Yes: the form closes with an empty result, and the number that was only
    // proposed has left neither a row nor a folder.
    messages_.Push(ui::BtnYes);
    fm.BnCls->click();
    EXPECT_FALSE(fm.isVisible());
    EXPECT_EQ(fm.ResultFNr(), "");
    EXPECT_EQ(MasterRows().size(), 0);
    EXPECT_FALSE(QFileInfo::exists(ClientDir("001")));
}

// "&Ok" clicked with the mouse after typing, as F12 does: the click first takes the focus from the field.
TEST_F(FmManStTest, OkClickedWithTheMouseAfterTypingSavesOnceAndCloses) {
    AddClient("001", "Alpha", {2024});
    const struct {
        const char* name;
        bool numberLast; // the number field holds the focus when the button is clicked
        const char* fnr;
    } cases[] = {{"name typed last", false, "005"}, {"number typed last", true, "007"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // messages_ collects the texts of both rounds, so the count is kept to look only at those
        // of this round.
        const int asked = int(Texts().size());
        messages_.Push(ui::BtnNo); // no chart copied
        TFmManSt fm(0, Context("001"));
        fm.Prepare();
        testsupport::ActivateWindow(fm);
        // The number field already holds a proposal, so its text is selected first and the keys
        // replace it. The field typed last keeps the focus until the mouse click.
        const auto typeInto = [](QLineEdit* edit, const QString& text) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
        };
        if (c.numberLast) {
            typeInto(fm.EdFIRMA, "Maus");
            typeInto(fm.EdFNR, c.fnr);
        } else {
            typeInto(fm.EdFNR, c.fnr);
            typeInto(fm.EdFIRMA, "Maus");
        }
        // In the second case the number has not been left yet, so the click has to bring both the
        // last input into the row and the row into the table.
        QTest::mouseClick(fm.BnOK, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(fm.isVisible());
        EXPECT_EQ(fm.result(), QDialog::Accepted);
        EXPECT_EQ(fm.ResultFNr(), c.fnr);
        // One question per round: a click that posted twice would ask for the chart twice.
        EXPECT_EQ(Texts().mid(asked), QStringList{"Soll ein Kontorahmen kopiert werden"});
        EXPECT_TRUE(YearTablesExist(c.fnr, 2024));
    }
    QStringList numbers;
    for (const QJsonValue& v : MasterRows())
        numbers << v.toObject()["FNR"].toString() + " " + v.toObject()["FIRMA"].toString();
    // One row for each round beside "Alpha"; the proposed 002 must not turn up, since it was
    // replaced before the post.
    EXPECT_EQ(numbers, (QStringList{"001 Alpha", "005 Maus", "007 Maus"}));

    // an edit of the current client
    TFmManSt fm(1, Context("005"));
    fm.Prepare();
    testsupport::ActivateWindow(fm);
    fm.EdORT->setFocus();
    QTest::keyClicks(fm.EdORT, "Graz");
    QTest::mouseClick(fm.BnOK, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(fm.isVisible());
    EXPECT_EQ(fm.ResultFNr(), "005");
    // The rows stand as 001, 005, 007, so index 1 is client 005. The count of 3 below shows that
    // the edit added no row.
    EXPECT_EQ(MasterRows()[1].toObject()["ORT"].toString(), "Graz");
    EXPECT_EQ(MasterRows().size(), 3);
}

// A text typed beyond its column's width is not taken: the edit shows what the new client's row stores.
TEST_F(FmManStTest, TypingStopsAtTheColumnsWidth) {
    AddClient("001", "Alpha", {2024});
    messages_.Push(ui::BtnNo); // no chart copied
    TFmManSt fm(0, Context("001"));
    fm.Prepare();
    testsupport::ActivateWindow(fm);
    // The edits belong to this form, so the table can only be built once the form exists. "Neu" is
    // shorter than its column and serves as the case where nothing is cut.
    const struct {
        TClrDBEdit* edit;
        QWidget* page;
        const char* field; // and its width
        const char* typed;
        const char* kept;
    } cases[] = {
        {fm.EdFIRMA, fm.tsGrund, "FIRMA", "Neu", "Neu"},
        {fm.EdORT, fm.tsGrund, "ORT", "Sankt Johann im Pongau", "Sankt Johann im"},              // 15
        {fm.EdSTNR, fm.tsZusatz, "STNR", "12 345/6789", "12 345/6"},                             // 8
        {fm.EdUID_NR, fm.tsZusatz, "UID_NR", "ATU123456789", "ATU12345678"},                     // 11
        {fm.EdTELEFON, fm.tsDaten, "TELEFON", "+43 662 123456 789 012", "+43 662 123456 789 0"}, // 20
    };
    for (const auto& c : cases) {
        // A field on a hidden tab page cannot take the focus, so its page is brought to the front
        // first.
        fm.PgCtrl->setCurrentWidget(c.page);
        c.edit->setFocus();
        QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.kept)) << c.field;
    }
    QTest::mouseClick(fm.BnOK, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(fm.isVisible());
    const QJsonArray rows = MasterRows();
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject r = rows[1].toObject();
    // Compares the same texts with the stored row: what the edit showed is what was saved, with no
    // further cut during the post.
    for (const auto& c : cases)
        EXPECT_EQ(r[c.field].toString(), QString::fromLatin1(c.kept)) << c.field;
}

// Both bank accounts take the Austrian IBAN in its picture: "AT", two check digits and four groups of four
// digits, filled in with the blanks as typed; other characters are not taken.
TEST_F(FmManStTest, TheBankAccountsTakeTheIbanInItsPicture) {
    AddClient("001", "Alpha", {2024});
    // This task opens on the data page, where the bank fields are, so no page has to be chosen
    // before typing.
    TFmManSt fm(3, Context("001"));
    fm.Prepare();
    testsupport::ActivateWindow(fm);
    EXPECT_EQ(fm.PgCtrl->currentWidget(), fm.tsDaten);
    // In the first case the blanks are added and "at" becomes "AT". In the second the hyphen and
    // the x are dropped, and the last 9 finds no place because "AT" and 18 digits already fill the
    // picture.
    const struct {
        TClrDBEdit* edit;
        const char* typed;
        const char* shown;
    } cases[] = {
        {fm.EdE_IBAN, "at611904300234573201", "AT61 1904 3002 3457 3201"},
        {fm.EdF_IBAN, "AT12 3456-7890x 1234 5678 9", "AT12 3456 7890 1234 5678"},
        {fm.EdE_BIC, "bkauatww", "BKAUATWW"}, // upper case only, no picture
    };
    for (const auto& c : cases) {
        c.edit->setFocus();
        QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    // Takes the focus out of the last field typed in before the picture is saved and OK is
    // clicked.
    fm.EdF_BEZEICH->setFocus();
    testsupport::SavePicture(fm, "FmManSt_Daten_IBAN");
    QTest::mouseClick(fm.BnOK, Qt::LeftButton);
    EXPECT_FALSE(fm.isVisible());
    const QJsonObject r = MasterRows()[0].toObject();
    // The blanks of the picture belong to the stored value; they are not removed when the row is
    // posted.
    EXPECT_EQ(r["E_IBAN"].toString(), "AT61 1904 3002 3457 3201");
    EXPECT_EQ(r["F_IBAN"].toString(), "AT12 3456 7890 1234 5678");
    EXPECT_EQ(r["E_BIC"].toString(), "BKAUATWW");
}

TEST_F(FmManStTest, ShowManStAnswersThePostedNumber) {
    // ShowManSt would wait for a user, so a runner works the dialog in its place. The setter
    // returns the runner used before, which is put back at the end so that later tests are not
    // affected.
    const ManStDialogRunner before = SetManStDialogRunner([](TFmManSt& fm) {
        Type(fm.EdFIRMA, "Gezeigt");
        fm.BnOK->click();
    });
    EXPECT_EQ(ShowManSt(0, Context()), "001");
    // Closing without posting has to give an empty result, although client 001 exists by now and
    // is the current one.
    SetManStDialogRunner([](TFmManSt& fm) { fm.BnCls->click(); });
    EXPECT_EQ(ShowManSt(1, Context("001")), "");
    SetManStDialogRunner(before);
}

// --- deleting a client ----------------------------------------------------------------------------------

namespace {

// Clients 001 (current) and 002 with the password "GEHEIM"; the password dialog takes scripted answers.
class DeleteMandTest : public ManStFixture {
protected:
    // Makes only client 001; each test adds the client it wants to delete. The runner stands in
    // for the user at the password dialog: it counts the call, cancels if no password is queued,
    // and otherwise enters the next one. A wrong password leaves Result() false, and the dialog is
    // then cancelled, as it would otherwise stay unanswered.
    void SetUp() override {
        ManStFixture::SetUp();
        AddClient("001", "Alpha", {2024});
        previous_ = SetPasswDialogRunner([this](TFmPassw& dialog) {
            ++passwAsked_;
            if (passwords_.empty()) {
                dialog.reject();
                return;
            }
            dialog.EdPassCheck()->setText(passwords_.front());
            passwords_.pop_front();
            dialog.CheckOkClick();
            if (!dialog.Result())
                dialog.reject();
        });
    }
    // The runner holds a pointer to this fixture, so it has to be replaced before the object goes
    // away.
    void TearDown() override {
        SetPasswDialogRunner(previous_);
        ManStFixture::TearDown();
    }
    // The chooser as the main window holds it, on client 001.
    void Choose() {
        // Folder and default number are set before Fill() builds the list. A failing ASSERT leaves
        // only this helper, not the calling test.
        chooser_.SetPathDat(DataDir());
        chooser_.SetDefFNr("001");
        chooser_.Fill();
        ASSERT_EQ(chooser_.GetFNr(), "001");
    }
    // Asks for both the master row and the folder. A false result therefore does not tell which of
    // them is missing.
    bool ClientThere(const QString& fnr) {
        for (const QJsonValue& v : MasterRows())
            if (v.toObject()["FNR"].toString() == fnr)
                return QFileInfo::exists(ClientDir(fnr));
        return false;
    }

    TFrMANDAds chooser_;
    // Taken from the front, one for each time the dialog is opened; an empty queue means that the
    // user cancels.
    std::deque<QString> passwords_;
    int passwAsked_ = 0;
    PasswDialogRunner previous_;
};

} // namespace

TEST_F(DeleteMandTest, AClientWithAPasswordNeedsItAndBothAnswers) {
    // The row holds the hash, while the cases below supply the plain word that is typed into the
    // dialog.
    AddClient("002", "Beta", {2024}, {{"PASSW", HashPassword("GEHEIM")}});
    Choose();
    struct Case {
        const char* name;
        std::deque<QString> passwords;
        std::deque<ui::Button> answers;
        int questions;
        bool deleted;
    };
    // The case that really deletes has to be the last one, because the others need client 002 to
    // be still there.
    const Case cases[] = {
        {"password cancelled", {}, {}, 0, false},
        {"wrong password", {"FALSCH"}, {}, 0, false},
        {"No to the first question", {"GEHEIM"}, {ui::BtnNo}, 1, false},
        {"No to the last question", {"GEHEIM"}, {ui::BtnYes, ui::BtnNo}, 2, false},
        {"Yes to both", {"GEHEIM"}, {ui::BtnYes, ui::BtnYes}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        passwords_ = c.passwords;
        passwAsked_ = 0;
        const int before = int(messages_.asked().size());
        for (ui::Button b : c.answers)
            messages_.Push(b);
        EXPECT_EQ(ChooseAndDeleteMand(chooser_), c.deleted);
        EXPECT_EQ(passwAsked_, 1);
        // the questions of the deletion, beside what the password dialog says
        std::vector<ui::MessageRequest> asked;
        // Starts at the messages of this round and keeps only those with the caption of the
        // deletion, since the password dialog may add boxes of its own.
        for (size_t i = size_t(before); i < messages_.asked().size(); ++i)
            if (messages_.asked()[i].caption == QString::fromUtf8("Mandant löschen"))
                asked.push_back(messages_.asked()[i]);
        ASSERT_EQ(int(asked.size()), c.questions);
        // The texts are checked only as far as questions were expected: in the first two cases the
        // list is empty and asked[0] would not exist.
        if (c.questions > 0) {
            EXPECT_EQ(asked[0].caption, QString::fromUtf8("Mandant löschen"));
            EXPECT_EQ(
                asked[0].text,
                QString::fromUtf8("Wollen Sie den Mandanten\r\n\r\n002  Beta\r\n\r\nentgültig löschen?"));
            // No is preset, so pressing Enter without reading does not delete the client.
            EXPECT_EQ(asked[0].defaultButton, ui::BtnNo);
        }
        if (c.questions > 1) {
            EXPECT_EQ(asked[1].text,
                      QString::fromUtf8(
                          "Letzte Frage:\r\nWollen Sie den Mandanten\r\n\r\n002  Beta\r\n\r\nwirklich "
                          "löschen?"));
        }
        // Checked in every round: a refusal at any stage must leave row and folder, and the
        // current client 001 must remain in each case.
        EXPECT_EQ(ClientThere("002"), !c.deleted);
        EXPECT_TRUE(ClientThere("001"));
    }
}

TEST_F(DeleteMandTest, AClientWithoutPasswordIsNotAskedForOne) {
    AddClient("003", "Gamma", {2024});
    Choose();
    messages_.Push(ui::BtnYes);
    messages_.Push(ui::BtnYes);
    EXPECT_TRUE(ChooseAndDeleteMand(chooser_));
    // Both questions still come, but the password dialog must not open at all for this client.
    EXPECT_EQ(passwAsked_, 0);
    EXPECT_FALSE(ClientThere("003"));
    // Checked separately because ClientThere() is already false once the row is gone, even if the
    // folder were left behind.
    EXPECT_FALSE(QFileInfo::exists(ClientDir("003")));
    // Only the current client is left: nothing to offer.
    EXPECT_FALSE(ChooseAndDeleteMand(chooser_));
}

TEST_F(DeleteMandTest, ANumberThatNamesNoClientFolderIsRefusedBeforeAnything) {
    // A folder beside the data folder that "../" would reach.
    testsupport::WriteFile(DataDir() + "../wichtig.txt", "bleibt");
    // "1" and "12" are numbers but lack the three digits, and "000" is outside 001 to 999.
    for (const char* bad : {"../", "000", "abc", "1", "12"}) {
        SCOPED_TRACE(bad);
        db::Table t(Master());
        t.Open();
        // Removes the row of the round before. Next() is called only for the row that is kept: the
        // loop relies on Delete() moving on to the following row, and a further step would skip
        // one.
        for (t.First(); !t.Eof();) {
            if (t.AsString("FNR").trimmed() != "001")
                t.Delete();
            else
                t.Next();
        }
        // Closed before the next row is written to the same file and the chooser reads it.
        t.Close();
        AddMasterRow(Master(), bad, {{"FIRMA", "Falsch"}});
        Choose();
        const int before = int(messages_.asked().size());
        EXPECT_FALSE(ChooseAndDeleteMand(chooser_));
        // Exactly one new message, the error: the refusal comes before the password and before
        // both questions of the deletion.
        ASSERT_EQ(int(messages_.asked().size()), before + 1);
        EXPECT_EQ(messages_.asked().back().text, kInvalid);
        EXPECT_EQ(messages_.asked().back().type, ui::MsgType::Error);
    }
    // Looked at after all five numbers: the file outside the data folder, the master table and the
    // current client must have survived each attempt.
    EXPECT_TRUE(QFileInfo::exists(DataDir() + "../wichtig.txt"));
    EXPECT_TRUE(QFileInfo::exists(Master()));
    EXPECT_TRUE(ClientThere("001"));
}
