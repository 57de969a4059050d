/*
 * Checks that F6 and two menu items of the main window each open their own master data editor on
 * the client and year chosen there. Opened() runs a command while a timer waits for the modal
 * editor, notes four of its texts and closes it, which lets the command return. The test compares
 * these texts with the expected ones.
 */
#include "bookkeeping/masterdata/FmListEditor.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/PathRec.h"
#include "core/model/SqlHelpers.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class MasterDataCommandsTest : public MainWindowFixture {
protected:
    // Runs `command` and answers the name, top panel and row count of the modal editor it opens, which
    // is closed from inside its loop.
    QStringList Opened(const std::function<void()>& command) {
        // Stays empty if no such editor becomes modal, so the caller's comparison fails.
        QStringList seen;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* fm = qobject_cast<TFmListEditor*>(QApplication::activeModalWidget())) {
                seen =
                    QStringList{fm->objectName(), fm->windowTitle(), fm->PnFNr->text(), fm->LbCount->text()};
                fm->close();
            }
        });
        // Started before the command, which returns only once the editor is closed.
        closer.start(20);
        command();
        closer.stop();
        return seen;
    }
};

TEST_F(MasterDataCommandsTest, TheKeyAndTheMenuItemsOpenTheirEditorsOnTheChosenClientAndYear) {
    TFmMainAZU fm;
    fm.FormActivate();
    testsupport::ActivateWindow(fm);
    // One group gives the singular \" 1 Datensatz\" below, beside the plural for four accounts and
    // \" Kein Datensatz\" for no booking type.
    SqlInsertFile(fm.FrYEAR0()->GetGliedFilePath(),
                  "(gnr,gbe,gart,gaus,gein,gej,sdel,srec) VALUES (' 10','Handel','E',0,0,False,False,0)");
    // the client evaluates income-tax form codes (FM3) of form E 1b
    testsupport::WriteFile(PathRec.ListDir + "List_kkz1b.TXT", "Mieteinnahmen#9040\r\n");
    const QString client = fm.FullMandYear();

    EXPECT_EQ(
        Opened([&] { QTest::keyClick(&fm, Qt::Key_F6); }),
        (QStringList{"FmKonto", "Kontenstamm neu/bearbeiten", client, QString::fromUtf8(" 4 Datensätze")}));
    EXPECT_EQ(Opened([&] { fm.Action("M_Glied")->trigger(); }),
              (QStringList{"FmGlied", "Gruppe neu/bearbeiten", client, " 1 Datensatz"}));
    EXPECT_EQ(Opened([&] { fm.Action("M_Beleg")->trigger(); }),
              (QStringList{"FmBeleg", "Beleg neu/bearbeiten", client, " Kein Datensatz"}));
    EXPECT_TRUE(boxes_.texts().isEmpty()) << boxes_.texts().join("|").toStdString();
}

} // namespace
