#include "support/DataFolderFixture.h"

#include "bookkeeping/masterdata/FmManSt.h"
#include "core/controls/ClrComboBox.h"
#include "core/controls/ClrDBEdit.h"
#include "core/controls/DBBtnEdit.h"
#include "core/dialogs/FmSearchFileY.h"
#include "core/dialogs/FmSearchR.h"
#include "core/frames/FrameMAND.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/OlderUtils.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "platform/system/Drives.h"
#include "platform/system/ScopedEnv.h"
#include "shell/FmMainAZU.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Answers every modal dialog that shows while it lives: a T with `answer`, anything else is a failure and
// is closed, so a test never hangs on a dialog it did not expect. Counts the T's it answered.
template <class T> class ModalAnswers {
public:
    explicit ModalAnswers(std::function<void(T&)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == last_)
                return;
            last_ = modal;
            auto* dialog = qobject_cast<T*>(modal);
            if (!dialog) {
                ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className() << " "
                              << modal->windowTitle().toStdString();
                if (auto* other = qobject_cast<QDialog*>(modal))
                    other->reject();
                return;
            }
            ++answered_;
            answer_(*dialog);
        });
        timer_.start();
    }
    int answered() const { return answered_; }

private:
    std::function<void(T&)> answer_;
    QTimer timer_;
    QPointer<QWidget> last_;
    int answered_ = 0;
};

// Shows the window as the program does and lets its first activation run; answers once the window is
// active, or closed.
void StartWindow(TFmMainAZU& fm) {
    fm.show();
    QElapsedTimer waited;
    waited.start();
    while (!fm.isActiveWindow() && fm.isVisible() && waited.elapsed() < 20000) {
        fm.activateWindow();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// A new user's machine: the program in a folder of its own whose path holds no "AZU", no data folder
// recorded anywhere. The data module starts without a data folder.
class FirstStartTest : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        programHome_.emplace("AZU_HOME", Root() + "programm");
        // the built program, which finds the help that came with it
        InitPathRec(AZU_EXE_PATH);
        ASSERT_EQ(PathRec.ProgDir, Root() + "programm/");
        CreateDmAZU();
        ASSERT_TRUE(DmAZU().PathDat.isEmpty());
        CreateYContext();
        SysRec.NewVersion = false;
        UseOwnListFolder();
        testsupport::WriteFile(PathRec.ListDir + "Finanz0.TXT", "Finanzamt Nord#01\r\n");
    }
    void TearDown() override {
        SetManStDialogRunner({});
        DataFolderFixture::TearDown();
        programHome_.reset();
    }

    testsupport::ScriptedMessages messages_;
    std::optional<ScopedEnv> programHome_;
};

TEST_F(FirstStartTest, TheSearchDialogMakesANewDataFolderAndNeuIsAvailable) {
    TFmMainAZU fm;
    ModalAnswers<TFmSearchFileY> search([&fm](TFmSearchFileY& dlg) {
        // the window's choosers stay away until a data folder is known
        EXPECT_TRUE(fm.FrMAND()->isHidden());
        EXPECT_FALSE(fm.Action("AcMandNew")->isEnabled());
        EXPECT_EQ(dlg.windowTitle(), "Stammdatei AZU suchen [EAFSTAXY.DBF]");
        EXPECT_TRUE(dlg.AcNew->isVisible());
        EXPECT_TRUE(dlg.AcNew->isEnabled());
        testsupport::SavePicture(dlg, "first-start-search");
        dlg.AcNew->trigger();
    });
    StartWindow(fm);
    EXPECT_EQ(search.answered(), 1);
    const QString folder = Root() + "programm/AZU/";
    EXPECT_EQ(DmAZU().PathDat, folder);
    EXPECT_TRUE(QFileInfo::exists(folder + "EAFSTAXY.DBF")) << "the client master table is made";
    EXPECT_EQ(ReadRegValue(RegCurrentUser, GetRegKey(), "Path_Dat", QString()).toString(), folder);
    EXPECT_EQ(fm.StatusPanel(1)->text(), folder);
    EXPECT_TRUE(fm.isVisible());
    EXPECT_TRUE(fm.Action("AcMandNew")->isEnabled());
    EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join(" | ").toStdString();
    testsupport::SavePicture(fm, "first-start-main");

    // "Neu" makes the first client.
    SetManStDialogRunner([](TFmManSt& form) {
        EXPECT_EQ(form.EdFNR->text(), "001");
        form.EdFIRMA->setText("Erster Mandant");
        form.EdFIRMA->Binding().TryModified();
        form.BnOK->click();
    });
    fm.Action("AcMandNew")->trigger();
    EXPECT_EQ(fm.FNr(), "001");
    EXPECT_EQ(fm.ActYear(), 2024);
    EXPECT_TRUE(fm.Action("AcBuch")->isEnabled());

    // The next start opens that folder without a search.
    FreeYContext();
    CreateDmAZU();
    EXPECT_EQ(DmAZU().PathDat, folder);
}

TEST_F(FirstStartTest, ClosingTheSearchWithoutAFolderEndsTheProgram) {
    TFmMainAZU fm;
    ModalAnswers<TFmSearchFileY> search([](TFmSearchFileY& dlg) { dlg.AcClose->trigger(); });
    StartWindow(fm);
    EXPECT_EQ(search.answered(), 1);
    EXPECT_EQ(messages_.texts(), QStringList{"Kein Pfad vorhanden"});
    EXPECT_FALSE(fm.isVisible()) << "the main window closed";
    QApplication::processEvents();
    EXPECT_EQ(search.answered(), 1) << "no second search";
    EXPECT_TRUE(DmAZU().PathDat.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Root() + "programm/AZU"));
}

// An earlier installation's data folder is found on the drives and taken; "Stammdatei &suchen..." later
// lists it again from the remembered finds.
TEST_F(FirstStartTest, TheSearchFindsAnEarlierDataFolder) {
    const QString earlier = Root() + "alt/AZU/";
    QDir().mkpath(earlier);
    CreateDmAZUOn(earlier);
    AddMasterRow(earlier + "EAFSTAXY.DBF", "007", {{"FIRMA", "Alter Mandant"}, {"BILAN_MON", "1"}});
    FreeYContext();
    CreateDmAZU();
    CreateYContext();
    ASSERT_TRUE(DmAZU().PathDat.isEmpty());
    const auto previous = sys::SetDriveLister([this] { return QStringList{Root()}; });
    TFmMainAZU fm;
    ModalAnswers<TFmSearchFileY> search([&](TFmSearchFileY& dlg) {
        if (search.answered() == 1) {
            dlg.AcStart->trigger();
            EXPECT_EQ(dlg.Finds(), QStringList{earlier + "EAFSTAXY.DBF"});
            EXPECT_EQ(dlg.PnCount->text(), "1 Datensatz");
            testsupport::SavePicture(dlg, "first-start-found");
            dlg.AcTake->trigger();
        } else {
            EXPECT_EQ(dlg.Finds(), QStringList{earlier + "EAFSTAXY.DBF"});
            dlg.reject();
        }
    });
    StartWindow(fm);
    EXPECT_EQ(DmAZU().PathDat, earlier);
    EXPECT_EQ(ReadRegValue(RegCurrentUser, GetRegKey(), "Path_Dat", QString()).toString(), earlier);
    EXPECT_EQ(fm.FNr(), "007");
    // the command of the menu, cancelled: the data folder stays
    fm.Action("M_StammSuchen")->trigger();
    EXPECT_EQ(search.answered(), 2);
    EXPECT_EQ(DmAZU().PathDat, earlier);
    EXPECT_TRUE(fm.isVisible());
    sys::SetDriveLister(previous);
}

// The client panel says that there is no client yet, whether the search made the data folder or the folder
// was there, empty, as a plain start makes it.
TEST_F(FirstStartTest, AnEmptyDataFolderSaysThatThereIsNoClient) {
    for (const bool bySearch : {true, false}) {
        SCOPED_TRACE(bySearch ? "made by the search" : "there, empty");
        const QString folder = Root() + (bySearch ? "programm/AZU/" : "leer/AZU/");
        if (!bySearch) {
            ASSERT_TRUE(QDir().mkpath(folder));
            WriteRegValue(RegCurrentUser, GetRegKey(), "Path_Dat", folder);
            FreeYContext();
            CreateDmAZU();
            CreateYContext();
            ASSERT_EQ(DmAZU().PathDat, folder);
        }
        TFmMainAZU fm;
        ModalAnswers<TFmSearchFileY> search([](TFmSearchFileY& dlg) { dlg.AcNew->trigger(); });
        StartWindow(fm);
        EXPECT_EQ(search.answered(), bySearch ? 1 : 0);
        EXPECT_EQ(DmAZU().PathDat, folder);
        EXPECT_EQ(fm.FrMAND()->PnMand()->text(), "Kein Mandant angelegt");
        EXPECT_TRUE(fm.FrMAND()->PnMand()->isVisible());
        EXPECT_TRUE(fm.FrMAND()->CbMand()->isHidden());
        EXPECT_TRUE(fm.Action("AcMandNew")->isEnabled());
        EXPECT_TRUE(messages_.texts().isEmpty()) << messages_.texts().join(" | ").toStdString();
        if (!bySearch) {
            QApplication::processEvents();
            testsupport::SavePicture(fm, "first-start-empty-folder");
        }
    }
}

// "Druckprogramm (Acrobat) &suchen..." records the chosen viewer for the official forms.
TEST_F(FirstStartTest, TheReaderSearchRecordsTheChosenViewer) {
    const QString viewer = Root() + "usr/bin/evince";
    testsupport::WriteFile(viewer, "#!/bin/sh\n");
    QFile::setPermissions(viewer, QFile::permissions(viewer) | QFileDevice::ExeOwner);
    const auto previous = sys::SetDriveLister([this] { return QStringList{Root()}; });
    CreateDmAZUOn(DataDir());
    TFmMainAZU fm;
    fm.FormActivate();
    for (bool take : {false, true}) {
        ModalAnswers<TFmSearchR> search([take](TFmSearchR& dlg) {
            dlg.AcStart->trigger();
            if (take)
                dlg.AcTake->trigger();
            else
                dlg.AcClose->trigger();
        });
        fm.Action("M_AcroSearch")->trigger();
        EXPECT_EQ(search.answered(), 1);
        EXPECT_EQ(ReadRegValue(RegCurrentUser, GetRegKey(), "Path_Acro", QString()).toString(),
                  take ? viewer : QString())
            << take;
    }
    EXPECT_EQ(fm.FindPdfReader(), viewer);
    sys::SetDriveLister(previous);
}

} // namespace
