#include "platform/system/ProgramFolders.h"
#include "platform/system/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(ProgramFolders, ProgDirIsAzuHomeElseTheWritableExeFolderElsePerUser) {
    TempFolder tmp;
    QDir().mkpath(tmp.file("bin"));
    ScopedEnv dataHome("XDG_DATA_HOME", tmp.path() + "data");
    const struct {
        const char* name;
        std::optional<QByteArray> azuHome;
        QString exeDir;
        QString expected;
    } cases[] = {
        {"AZU_HOME wins", (tmp.path() + "home").toUtf8(), tmp.file("bin"), tmp.path() + "home/"},
        {"AZU_HOME made clean", (tmp.path() + "home//x/../").toUtf8(), tmp.file("bin"), tmp.path() + "home/"},
        {"writable exe folder", std::nullopt, tmp.file("bin"), tmp.path() + "bin/"},
        {"exe folder missing", std::nullopt, tmp.file("gibtsnicht"), tmp.path() + "data/zarnWERK/AZUw/"},
        {"exe folder is a file", std::nullopt, tmp.file("bin/file"), tmp.path() + "data/zarnWERK/AZUw/"},
    };
    WriteFile(tmp.file("bin/file"), "x");
    for (const auto& c : cases) {
        ScopedEnv home("AZU_HOME", c.azuHome);
        EXPECT_EQ(sys::ResolveProgDir(c.exeDir, "AZUw"), c.expected) << c.name;
    }
}

TEST(ProgramFolders, RelativeAzuHomeIsTakenFromTheCurrentFolder) {
    ScopedEnv home("AZU_HOME", QString("relativ/AZU"));
    EXPECT_EQ(sys::ResolveProgDir("/nowhere", "AZUw"), QDir::currentPath() + "/relativ/AZU/");
}

TEST(ProgramFolders, UserFoldersFollowXdg) {
    TempFolder tmp;
    ScopedEnv home("HOME", tmp.path() + "home");
    {
        ScopedEnv data("XDG_DATA_HOME", tmp.path() + "data");
        EXPECT_EQ(sys::UserDataHome(), tmp.path() + "data");
        EXPECT_EQ(sys::ProgramsFolder(), tmp.path() + "data/applications");
    }
    ScopedEnv data("XDG_DATA_HOME", QString("nicht/absolut"));
    EXPECT_EQ(sys::ProgramsFolder(), tmp.path() + "home/.local/share/applications");

    ScopedEnv config("XDG_CONFIG_HOME", tmp.path() + "config");
    WriteFile(tmp.file("config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(sys::DesktopFolder(), tmp.path() + "home/Schreibtisch");
}

TEST(ProgramFolders, DriveIsTheMountPointHoldingThePath) {
    TempFolder tmp;
    const QString drive = sys::DriveOf(tmp.path());
    EXPECT_TRUE(drive.endsWith('/'));
    EXPECT_TRUE(tmp.path().startsWith(drive));
    EXPECT_EQ(sys::DriveOf(tmp.path() + "noch/nicht/da"), drive);
    EXPECT_EQ(sys::DriveOf("/"), "/");
    EXPECT_EQ(sys::DriveOf("/proc/self/status"), "/proc/") << "/proc is a file system of its own";
}

TEST(ProgramFolders, ExecutableNameCanBeReplacedForTests) {
    const QString real = QCoreApplication::applicationFilePath();
    {
        ScopedEnv name("AZU_EXE_NAME", std::nullopt);
        EXPECT_EQ(sys::ExecutablePath(), real);
    }
    ScopedEnv name("AZU_EXE_NAME", QString("WUTw"));
    EXPECT_EQ(sys::ExecutablePath(), QFileInfo(real).absolutePath() + "/WUTw");
    ScopedEnv escape("AZU_EXE_NAME", QString("../AZUw"));
    EXPECT_EQ(sys::ExecutablePath(), real) << "a name, not a path";
}
