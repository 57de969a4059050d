#include "platform/settings/RegistryStore.h"
#include "platform/system/InstanceLock.h"
#include "support/TestSupport.h"
#include "support/XDisplay.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using testsupport::StartedProgram;
using testsupport::TempFolder;

TEST(Program, SecondStartSaysTheProgramRunsAndEnds) {
    TempFolder tmp;
    StartedProgram first(AZU_EXE_PATH, tmp.path(), "first");
    ASSERT_TRUE(first.Ready()) << first.Log().toStdString();
    EXPECT_TRUE(sys::InstanceLock::IsHeld("zarnWERK_AZU", tmp.file("run")));
    for (const char* dir : {"PARAM", "TEMP", "ACRO/UVA"})
        EXPECT_TRUE(QDir(tmp.file("home/") + dir).exists()) << dir;

    StartedProgram second(AZU_EXE_PATH, tmp.path(), "second");
    EXPECT_FALSE(second.Ready()) << "it ends instead";
    second.process().waitForFinished(-1);
    ASSERT_EQ(second.process().state(), QProcess::NotRunning);
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    // A fresh installation finds the help that came with the program: no warning; the second start only
    // says that the program runs.
    EXPECT_EQ(first.Log(), "");
    EXPECT_EQ(second.Log(), QString::fromUtf8("Error\tAZUw\tProgramm \"AZUw\" läuft bereits\n"));
    EXPECT_EQ(first.process().state(), QProcess::Running) << "the first keeps running";
}

namespace {

// A folder for a program whose path holds no "AZU", so the program does not take its own folder for the
// data folder.
std::unique_ptr<QTemporaryDir> NewUsersFolder() {
    std::unique_ptr<QTemporaryDir> dir;
    do
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/neu-XXXXXX");
    while (dir->path().toUpper().contains("AZU"));
    return dir;
}

} // namespace

// A new user starts the program on an empty program folder: the search for the client master table comes
// up, "  &Neu anlegen  " makes the data folder with its client master table, and the main window offers
// "Neu" for the first client.
TEST(Program, FirstStartOnAnEmptyFolderMakesADataFolder) {
    const auto dir = NewUsersFolder();
    const QString folder = dir->path() + "/";
    StartedProgram program(AZU_EXE_PATH, folder, "first", false);
    ASSERT_TRUE(program.Ready()) << program.Log().toStdString();
    EXPECT_EQ(program.Command("modal"), "modal FmSearchFileY");
    EXPECT_EQ(program.Command("state AcNew"), "state AcNew enabled visible");
    EXPECT_EQ(program.Command("state AcMandNew"), "state AcMandNew disabled visible");
    EXPECT_EQ(program.Command("click AcNew"), "clicked AcNew");
    EXPECT_EQ(program.AwaitAnswer("state AcMandNew", "state AcMandNew enabled visible"),
              "state AcMandNew enabled visible");
    EXPECT_EQ(program.Command("modal"), "modal -");
    const QString data = folder + "home/AZU/";
    EXPECT_TRUE(QFileInfo(data + "EAFSTAXY.DBF").isFile());
    const auto recorded = settings::RegistryStore(folder + "config/registry.ini")
                              .ReadValue("HKEY_CURRENT_USER\\Software\\zarnWERK\\AZUW", "Path_Dat");
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->text, data);
    // "Neu" opens the client editor for the first client.
    EXPECT_EQ(program.Command("click AcMandNew"), "clicked AcMandNew");
    EXPECT_EQ(program.AwaitAnswer("modal", "modal FmManSt"), "modal FmManSt");
    EXPECT_EQ(program.Log(), "") << "the first start says nothing";
    EXPECT_EQ(program.process().state(), QProcess::Running);
}

// Closing the search without a folder ends the program: it says why and ends normally.
TEST(Program, FirstStartEndsWhenTheSearchIsClosedWithoutAFolder) {
    const auto dir = NewUsersFolder();
    const QString folder = dir->path() + "/";
    StartedProgram program(AZU_EXE_PATH, folder, "first", false);
    ASSERT_TRUE(program.Ready()) << program.Log().toStdString();
    EXPECT_EQ(program.Command("modal"), "modal FmSearchFileY");
    EXPECT_EQ(program.Command("click AcClose"), "clicked AcClose");
    ASSERT_TRUE(program.process().waitForFinished(20000)) << "the program ends";
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);
    EXPECT_EQ(program.Log(), "Error\tEinnahmen/Ausgaben-Rechnung\tKein Pfad vorhanden\n");
    EXPECT_FALSE(QFileInfo::exists(folder + "home/AZU"));
}

// On a display without a window manager nothing ever activates the main window, as when the window manager
// starts after the program: the first start offers the search all the same, and closing it ends the
// program as on a desktop.
TEST(Program, FirstStartWithoutAWindowManagerOffersTheSearch) {
    const testsupport::XDisplay display(false);
    if (display.Display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    const auto dir = NewUsersFolder();
    const QString folder = dir->path() + "/";
    StartedProgram program(AZU_EXE_PATH, folder, "first", false, display.Display());
    ASSERT_TRUE(program.Ready()) << program.Log().toStdString();
    EXPECT_EQ(program.AwaitAnswer("modal", "modal FmSearchFileY"), "modal FmSearchFileY");
    EXPECT_EQ(program.Command("state AcNew"), "state AcNew enabled visible");
    EXPECT_EQ(program.Command("click AcClose"), "clicked AcClose");
    ASSERT_TRUE(program.process().waitForFinished(20000)) << "the program ends";
    EXPECT_EQ(program.process().exitCode(), 0);
    EXPECT_EQ(program.Log(), "Error\tEinnahmen/Ausgaben-Rechnung\tKein Pfad vorhanden\n");
}
