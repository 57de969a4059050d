#include "platform/system/InstanceLock.h"
#include "platform/system/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using sys::InstanceLock;
using testsupport::TempFolder;

namespace {

const QString kName = "zarnWERK_AZU";

} // namespace

TEST(InstanceLock, OneHolderAtATime) {
    TempFolder tmp;
    auto first = std::make_unique<InstanceLock>(kName, tmp.path());
    EXPECT_TRUE(first->Acquired());
    EXPECT_EQ(first->FilePath(), tmp.file("zarnWERK_AZU.lock"));
    EXPECT_TRUE(InstanceLock::IsHeld(kName, tmp.path()));
    {
        InstanceLock second(kName, tmp.path());
        EXPECT_FALSE(second.Acquired());
        InstanceLock other("zarnWERK_OBV", tmp.path());
        EXPECT_TRUE(other.Acquired()) << "another name is another lock";
    }
    EXPECT_TRUE(InstanceLock::IsHeld(kName, tmp.path())) << "the failed try did not release it";
    first.reset();
    EXPECT_FALSE(InstanceLock::IsHeld(kName, tmp.path()));
    EXPECT_TRUE(InstanceLock(kName, tmp.path()).Acquired());
}

TEST(InstanceLock, RuntimeFolderIsXdgElseAPrivateTmpFolder) {
    TempFolder tmp;
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path() + "run");
        EXPECT_NE(InstanceLock::RuntimeFolder(), tmp.path() + "run/") << "missing folder is not used";
        QDir().mkpath(tmp.path() + "run");
        QFile::setPermissions(tmp.path() + "run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(InstanceLock::RuntimeFolder(), tmp.path() + "run/");
        EXPECT_EQ(InstanceLock(kName).FilePath(), tmp.path() + "run/zarnWERK_AZU.lock");
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    const QString fallback = QString("/tmp/zarnWERK-%1/").arg(::getuid());
    EXPECT_EQ(InstanceLock::RuntimeFolder(), fallback);
    struct stat st {};
    ASSERT_EQ(::stat(fallback.toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A runtime folder that another user owns, or that others may enter, is passed over for the private folder
// in /tmp; one of the user's own with mode 0700 is taken.
TEST(InstanceLock, ARuntimeFolderOfAnotherOwnerOrOpenToOthersIsNotTaken) {
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
        bool taken;
    };
    const Case cases[] = {
        {"the user's own, 0700", 0700, false, true},  {"the user's own, 0777", 0777, false, false},
        {"the user's own, 0755", 0755, false, false}, {"the user's own, 0710", 0710, false, false},
        {"another user's, 0700", 0700, true, false},  {"another user's, 0777", 0777, true, false},
    };
    const QString fallback = QString("/tmp/zarnWERK-%1/").arg(::getuid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && ::getuid() != 0) {
            std::puts("another owner's folder needs root to be made: left out");
            continue;
        }
        TempFolder tmp;
        const QString run = testsupport::MakeRuntimeFolder(tmp, c.mode, c.otherOwner);
        ASSERT_FALSE(run.isEmpty());
        ScopedEnv runtime("XDG_RUNTIME_DIR", run);
        const QString taken = InstanceLock::RuntimeFolder();
        EXPECT_EQ(taken, c.taken ? run + "/" : fallback);
        EXPECT_EQ(InstanceLock(kName).FilePath(), taken + "zarnWERK_AZU.lock");
        EXPECT_EQ(testsupport::FolderEntries(run).isEmpty(), !c.taken) << "nothing made in a foreign folder";
    }
}

TEST(InstanceLock, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    TempFolder tmp;
    auto lock = std::make_unique<InstanceLock>(kName, tmp.path());
    ASSERT_TRUE(lock->Acquired());
    QProcess child;
    child.start("sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted(-1));
    lock.reset();
    EXPECT_FALSE(InstanceLock::IsHeld(kName, tmp.path()));
    EXPECT_TRUE(InstanceLock(kName, tmp.path()).Acquired());
    child.kill();
    child.waitForFinished(-1);
}

TEST(InstanceLock, ASecondProcessWaitsForTheFirstToDie) {
    TempFolder tmp;
    testsupport::StartedProgram started(AZU_EXE_PATH, tmp.path(), "messages");
    ASSERT_TRUE(started.Ready()) << started.Log().toStdString();
    QProcess& program = started.process();
    ASSERT_TRUE(InstanceLock::IsHeld(kName, tmp.file("run")));

    EXPECT_FALSE(InstanceLock(kName, tmp.file("run")).Acquired());
    EXPECT_EQ(program.state(), QProcess::Running);

    program.kill(); // SIGKILL: no clean-up of its own, the kernel drops the lock
    ASSERT_TRUE(program.waitForFinished(-1));
    EXPECT_FALSE(InstanceLock::IsHeld(kName, tmp.file("run")));
    EXPECT_TRUE(InstanceLock(kName, tmp.file("run")).Acquired());
}
