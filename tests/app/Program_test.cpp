#include "platform/system/InstanceLock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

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
