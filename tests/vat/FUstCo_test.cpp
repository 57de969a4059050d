/*
 * Exercises the form that edits VAT and beverage tax rates, driven through its child widgets as a
 * user would. Constructing the form creates the missing table in the data folder and reports it
 * once; OK, or Yes on the save question, writes the rates, and the tests then read them back from
 * the tax context. The fixture builds the data module, then the context, then switches beverage
 * tax on, so a test that needs another client or folder changes it before constructing the form.
 * Scripted messages stand in for the dialogs.
 */
#include "support/DataFolderFixture.h"

#include "core/controls/SpinDblEdit.h"
#include "core/model/DmAZU.h"
#include "core/model/YContext.h"
#include "vat/FUstCo.h"

#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using testsupport::ReadFile;

namespace {

const QString kCreated = QStringLiteral("Datei 'AZUSTZ.DBF' wurde\r\nim Verzeichnis %1\r\nneu erstellt!");
const QString kSaveQuestion = QString::fromUtf8("Änderung in Umsatz- / Getränkesteuer-Code speichern?");

// A data folder without a VAT code table, the tax context with its built-in rates, a current client with
// beverage tax.
class FUstCoTest : public DataFolderFixture {
protected:
    testsupport::ScriptedMessages messages_;
    testsupport::GermanFormat german_;
    void SetUp() override {
        DataFolderFixture::SetUp();
        MakeDmAZU();
        CreateYContext();
        DmAZU().Mand.M_GAST = true;
        // Setup may already have recorded messages. Counting from here lets Texts() return just
        // what came later, so sizes such as 1 refer to the form's own messages.
        start_ = int(messages_.asked().size());
    }
    QString File() const { return DataDir() + "AZUSTZ.DBF"; }
    QStringList Texts() const { return messages_.texts().mid(start_); }
    static TSpinDblEdit* Ed(TFUstCo& fm, const QString& name) { return fm.findChild<TSpinDblEdit*>(name); }
    int start_ = 0;
};

} // namespace

TEST_F(FUstCoTest, OpeningCreatesTheMissingTableOnceAndShowsTheBuiltInRates) {
    TFUstCo fm;
    EXPECT_EQ(Texts(), QStringList{kCreated.arg(DataDir())});
    EXPECT_TRUE(QFile::exists(File()));
    const double vat[] = {0, 10, 20, 12, 0, 0, 13, 0, 0};
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(Ed(fm, QString("EdUSt%1").arg(i))->Value(), vat[i]) << i;
    const double getra[] = {0, 0, 5, 5, 0, 10, 10};
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(Ed(fm, QString("EdGet%1").arg(i))->Value(), getra[i]) << i;
    for (const char* off : {"EdUSt0", "EdGet0", "EdUSt8"})
        EXPECT_FALSE(Ed(fm, off)->isEnabled()) << off;
    EXPECT_EQ(fm.findChild<QObject*>("EdUSt9"), nullptr) << "code 9 has no rate";
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(Ed(fm, QString("EdUSt%1").arg(i))->MaxValue(), 50);
        EXPECT_EQ(Ed(fm, QString("EdUSt%1").arg(i))->Decimals(), 2);
    }
    fm.show();
    EXPECT_EQ(fm.PgCtrl->currentWidget(), fm.tsGetr);
    EXPECT_TRUE(fm.PgCtrl->isTabVisible(1));
    testsupport::SavePicture(fm, "FUstCo_Getraenke");
    fm.PgCtrl->setCurrentWidget(fm.tsUst);
    testsupport::SavePicture(fm, "FUstCo_Umsatz");
    fm.reject();
    // A second opening finds the table.
    TFUstCo again;
    // Still the one message from the first opening: the second form found the file and had nothing
    // to report.
    EXPECT_EQ(Texts().size(), 1);
}

TEST_F(FUstCoTest, WithoutBeverageTaxOnlyTheVatPageShowsButOkWritesTheHeldBeverageRates) {
    DmAZU().Mand.M_GAST = false;
    TFUstCo fm;
    fm.show();
    EXPECT_FALSE(fm.PgCtrl->isTabVisible(1));
    EXPECT_EQ(fm.PgCtrl->currentWidget(), fm.tsUst);
    Ed(fm, "EdUSt4")->SetValue(5);
    fm.BnOK->click();
    EXPECT_FALSE(fm.isVisible());
    EXPECT_EQ(YContext().GetUStRate("4"), 5) << "the context is reloaded";
    // Beverage code 5 keeps its built-in 10 after the reload, so the fields of the hidden page
    // were not saved as zero.
    EXPECT_EQ(YContext().GetGetraRate("5", "1"), 10);
}

TEST_F(FUstCoTest, CancelAfterAChangeAsksWhetherToSave) {
    TFUstCo fm;
    fm.show();
    // Without a change the form closes without a question.
    fm.BnClose->click();
    EXPECT_FALSE(fm.isVisible());
    EXPECT_EQ(Texts().size(), 1);
    // Taken after the table exists and before the edit, so a later byte comparison exposes a write
    // of any kind.
    const QByteArray before = ReadFile(File());

    fm.show();
    Ed(fm, "EdUSt4")->SetValue(5);
    // The answer has to be queued before the click, because the question is asked while the click
    // is being handled.
    messages_.Push(ui::BtnCancel);
    fm.BnClose->click();
    EXPECT_TRUE(fm.isVisible()) << "Cancel on the question keeps the form open";
    EXPECT_EQ(Texts().last(), kSaveQuestion);
    EXPECT_EQ(Ed(fm, "EdUSt4")->Value(), 5);
    messages_.Push(ui::BtnNo);
    // Closing the window takes the same path as the button: the change to 5 is still pending, so
    // the question comes again and this time gets No.
    fm.close();
    EXPECT_FALSE(fm.isVisible());
    EXPECT_EQ(ReadFile(File()), before) << "No writes nothing";

    TFUstCo yes;
    yes.show();
    Ed(yes, "EdGet1")->SetValue(12.5);
    messages_.Push(ui::BtnYes);
    yes.BnClose->click();
    EXPECT_FALSE(yes.isVisible());
    EXPECT_EQ(YContext().GetGetraRate("1", "1"), 12.5);
}

TEST_F(FUstCoTest, WithoutATableOnlyCancelRemains) {
    // The data folder is gone: nothing can be created, and nothing is said about it.
    DmAZU().PathDat = Root() + "fehlt/";
    TFUstCo fm;
    EXPECT_TRUE(Texts().isEmpty());
    EXPECT_FALSE(fm.PgCtrl->isTabVisible(0));
    EXPECT_FALSE(fm.PgCtrl->isTabVisible(1));
    EXPECT_FALSE(fm.BnOK->isEnabled());
    EXPECT_FALSE(QFile::exists(Root() + "fehlt/AZUSTZ.DBF"));
}
