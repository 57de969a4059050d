#include "platform/settings/RegistryStore.h"
#include "platform/system/InstanceLock.h"
#include "support/TestSupport.h"
#include "support/XDisplay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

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

namespace {

// What a tool of the X display `display` prints; nothing when it fails.
std::optional<QString> XTool(const QString& display, const QString& tool, const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(QStandardPaths::findExecutable(tool), arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Asks `check` again until it holds, for at most `milliseconds`.
bool WaitUntil(const std::function<bool()>& check, int milliseconds = 60000) {
    QElapsedTimer waited;
    waited.start();
    while (!check()) {
        if (waited.elapsed() > milliseconds)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The inside of the program's main window on the display, as the X server has it.
QRect MainWindowGeometry(const QString& display) {
    const QString found =
        XTool(display, "xdotool", {"search", "--onlyvisible", "--name", "^EINNAHMEN/AUSGABEN-RECHNUNG$"})
            .value_or(QString());
    const QString id = found.split(u'\n', Qt::SkipEmptyParts).value(0);
    if (id.isEmpty())
        return {};
    const QString info = XTool(display, "xwininfo", {"-id", id}).value_or(QString());
    const auto value = [&info](const char* label) {
        const int at = info.indexOf(QLatin1String(label));
        return at < 0 ? -1 : info.mid(at + int(qstrlen(label))).section(u'\n', 0, 0).trimmed().toInt();
    };
    return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
                 value("Height:"));
}

} // namespace

// Without a window manager, or with one that starts only after the program showed its first windows, the
// first start's search has the keyboard (Alt+N makes the data folder at once), and the main window stands
// in the middle of the screen.
TEST(Program, FirstStartWithoutOrBeforeTheWindowManagerTakesKeys) {
    for (const bool lateManager : {false, true}) {
        SCOPED_TRACE(lateManager ? "a window manager starting later" : "no window manager");
        const testsupport::XDisplay display(false);
        const QString openbox = QStandardPaths::findExecutable("openbox");
        if (display.Display().isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty() ||
            openbox.isEmpty())
            GTEST_SKIP() << "no Xvfb, openbox and xdotool here";
        // The pointer in a corner, over no window of the program: a display without a window manager gives
        // the keyboard to the window under the pointer.
        ASSERT_TRUE(XTool(display.Display(), "xdotool", {"mousemove", "1275", "795"}));
        const auto dir = NewUsersFolder();
        const QString folder = dir->path() + "/";
        StartedProgram program(AZU_EXE_PATH, folder, "first", false, display.Display());
        ASSERT_TRUE(program.Ready()) << program.Log().toStdString();
        ASSERT_EQ(program.AwaitAnswer("modal", "modal FmSearchFileY"), "modal FmSearchFileY");
        QRect inside;
        ASSERT_TRUE(WaitUntil([&] { return (inside = MainWindowGeometry(display.Display())).isValid(); }));
        const QPoint middle(640, 400); // of the display's 1280 x 800
        EXPECT_LE((inside.center() - middle).manhattanLength(), 40)
            << "the main window at " << inside.x() << "," << inside.y() << " " << inside.width() << "x"
            << inside.height();
        QProcess manager;
        if (lateManager) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", display.Display());
            manager.setProcessEnvironment(env);
            manager.start(openbox, {});
            // once it manages the program's two windows
            ASSERT_TRUE(WaitUntil([&] {
                return XTool(display.Display(), "xprop", {"-root", "_NET_CLIENT_LIST"})
                           .value_or(QString())
                           .count(u',') >= 1;
            }));
        }
        const auto keyboardAt = [&] {
            return XTool(display.Display(), "xdotool", {"getwindowfocus", "getwindowname"})
                .value_or(QString())
                .trimmed();
        };
        EXPECT_TRUE(WaitUntil([&] { return keyboardAt() == "Stammdatei AZU suchen [EAFSTAXY.DBF]"; }, 20000))
            << "the keyboard is at " << keyboardAt().toStdString();
        ASSERT_TRUE(XTool(display.Display(), "xdotool", {"key", "alt+n"}));
        EXPECT_EQ(program.AwaitAnswer("modal", "modal -"), "modal -") << "Alt+N reached the search";
        EXPECT_TRUE(QFileInfo(folder + "home/AZU/EAFSTAXY.DBF").isFile());
        if (manager.state() != QProcess::NotRunning) {
            manager.terminate();
            manager.waitForFinished(10000);
        }
    }
}
