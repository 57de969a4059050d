/*
 * Drives the main window's commands for making, editing and deleting a client, and its VAT code
 * item, with no one at the screen. A runner set with SetManStDialogRunner gets the client editor's
 * form and fills, accepts or rejects it while the command's trigger() is still running, so the
 * checks after trigger() see the finished result. The VAT code editor is found and closed by a
 * timer instead. The delete test starts from two existing clients, and its passwords and box
 * answers are queued before the command that uses them.
 */
#include "support/DataFolderFixture.h"

#include "bookkeeping/masterdata/FmManSt.h"
#include "core/controls/ClrComboBox.h"
#include "core/controls/ClrDBEdit.h"
#include "core/controls/DBBtnEdit.h"
#include "core/frames/FrameMAND.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DmAZU.h"
#include "core/model/PathRec.h"
#include "core/model/VersionCheck.h"
#include "core/model/YContext.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"
#include "support/TinyDbfReader.h"
#include "vat/FUstCo.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The main window on a data folder without clients; the client editor and the VAT code editor answer
// instead of a person.
class MandNewTest : public DataFolderFixture {
protected:
    testsupport::ScriptedMessages messages_;
    // The base comes first because it provides the data folder in which MakeDmAZU then creates the
    // master table.
    void SetUp() override {
        DataFolderFixture::SetUp();
        MakeDmAZU(); // makes the empty client master table
        CreateYContext();
        SysRec.NewVersion = false;
        testsupport::WriteFile(PathRec.ListDir + "Finanz0.TXT", "Finanzamt Nord#01\r\n");
    }
    void TearDown() override {
        // The runner is set through a free function and not held by the fixture, so it would
        // outlive the test. The empty one keeps a later test from calling a lambda that refers to
        // locals already gone.
        SetManStDialogRunner({});
        DataFolderFixture::TearDown();
    }
};

} // namespace

TEST_F(MandNewTest, NewOnAnEmptyDataFolderMakesClient001WithItsFirstYear) {
    TFmMainAZU fm;
    fm.FormActivate();
    ASSERT_TRUE(fm.FNr().isEmpty());
    // Counts the runner's calls: if the editor never opened, the expectations inside the lambda
    // would be skipped without a failure.
    int shown = 0;
    SetManStDialogRunner([&](TFmManSt& form) {
        ++shown;
        EXPECT_EQ(form.Mode(), 0);
        EXPECT_EQ(form.EdFNR->text(), "001");
        form.EdFIRMA->setText("Erster Mandant");
        // Tells the field's binding of the text set by program before OK is clicked.
        form.EdFIRMA->Binding().TryModified();
        form.BnOK->click();
    });
    fm.Action("AcMandNew")->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(messages_.texts().filter(QString::fromUtf8("nicht verfügbar")), QStringList{});
    EXPECT_EQ(fm.FNr(), "001") << "the new client is selected";
    EXPECT_EQ(fm.FrMAND()->CbMand()->currentText().trimmed(), "[001] Erster Mandant");
    // The first year consists of one file per letter, each in the client's own folder and named
    // from client, year and letter.
    for (QChar letter : {u'P', u'O', u'R', u'U'})
        EXPECT_TRUE(QFileInfo::exists(DataDir() + "001/" + BuildClientYearFileName("001", 2024, letter)))
            << letter.toLatin1();
    EXPECT_EQ(fm.ActYear(), 2024);
    EXPECT_TRUE(fm.Action("AcBuch")->isEnabled());
}

// A new user's first clients, made with "Neu" on an empty data folder: the list follows the order that is
// ticked ("nach Namen Sortieren", ticked at the first start), and so does the client editor.
TEST_F(MandNewTest, NewClientsAreListedInTheTickedOrderAndTheEditorSaysWhich) {
    TFmMainAZU fm;
    fm.FormActivate();
    ASSERT_TRUE(fm.Action("AcSort")->isChecked()) << "by name at the first start";
    // The names run against the numbers: Zeta becomes 001 and Alpha 002. Sorted by name the list
    // starts with 002, sorted by number it would start with 001, so the check below can tell the
    // two orders apart.
    for (const char* firma : {"Zeta KG", "Alpha GmbH"}) {
        SetManStDialogRunner([firma](TFmManSt& form) {
            form.EdFIRMA->setText(QString::fromLatin1(firma));
            form.EdFIRMA->Binding().TryModified();
            form.BnOK->click();
        });
        fm.Action("AcMandNew")->trigger();
    }
    QStringList items;
    for (int i = 0; i < fm.FrMAND()->CbMand()->count(); ++i)
        items << fm.FrMAND()->CbMand()->itemText(i).trimmed();
    EXPECT_EQ(items, (QStringList{"[002] Alpha GmbH", "[001] Zeta KG"}));
    QString status;
    SetManStDialogRunner([&status](TFmManSt& form) {
        // Read while the form still exists; reject() then leaves the client as it was.
        status = form.StBar->currentMessage();
        form.reject();
    });
    fm.Action("AcMandEdit")->trigger();
    // Alpha, made last and therefore selected, is first of two by name; by number it would be the
    // second.
    EXPECT_EQ(status, QString::fromUtf8("  1 von 2 (Nach \"Mandantenbezeichnung\" sortiert)"));
    EXPECT_EQ(messages_.texts().filter(QString::fromUtf8("Kontorahmen")).size(), 1)
        << "the copy question once";
}

TEST_F(MandNewTest, TheVatCodeItemOpensTheEditor) {
    TFmMainAZU fm;
    fm.FormActivate();
    QString title;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Runs from the event loop while the editor is open. The title is taken before the click
        // closes it, and it stays empty if no visible editor is found, which fails the check
        // below.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TFUstCo*>(w); editor && editor->isVisible()) {
                title = editor->windowTitle();
                editor->BnClose->click();
            }
    });
    closer.start(20);
    fm.Action("M_UstCode")->trigger();
    closer.stop();
    EXPECT_EQ(title, QString::fromUtf8("Umsatz- / Getränkesteuer-Code"));
    EXPECT_TRUE(QFileInfo::exists(DataDir() + "AZUSTZ.DBF"));
}

namespace {

class MandDelTest : public MainWindowFixture {};

} // namespace

TEST_F(MandDelTest, DeletingAnotherClientAsksItsPasswordAndPacksTheMasterTable) {
    TFmMainAZU fm;
    fm.FormActivate();
    ASSERT_EQ(fm.FNr(), "001");
    // The wrong password: nothing is deleted and nothing asked.
    passwAnswers_.push_back(Enter("FALSCH"));
    fm.Action("AcMandDel")->trigger();
    EXPECT_EQ(passwAsked_, 1);
    EXPECT_TRUE(QFileInfo::exists(ClientDir("002")));
    EXPECT_EQ(fm.FrMAND()->CbMand()->count(), 2);
    // The right one and Yes to both questions.
    passwAnswers_.push_back(Enter("GEHEIM"));
    // Both answers must be queued now, since the questions come up inside trigger().
    boxes_.Push(ui::BtnYes);
    boxes_.Push(ui::BtnYes);
    fm.Action("AcMandDel")->trigger();
    EXPECT_EQ(passwAsked_, 2);
    EXPECT_FALSE(QFileInfo::exists(ClientDir("002")));
    EXPECT_EQ(fm.FrMAND()->CbMand()->count(), 1);
    EXPECT_EQ(fm.FNr(), "001");
    // Reads the file itself and not the window's list: deleting a DBF row only marks it, and the
    // record count drops only when the table is packed.
    const QJsonObject master = tinydbf::Read(DataDir() + "EAFSTAXY.DBF");
    EXPECT_EQ(master["count"].toInt(), 1) << "the deleted row is packed away";
    EXPECT_EQ(master["records"].toArray()[0].toObject()["FNR"].toString(), "001");
}
