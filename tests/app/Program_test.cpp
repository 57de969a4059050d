#include "platform/system/InstanceLock.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempFolder;

namespace {

// The built program on the offscreen platform, with its folders, store, lock and messages in `tmp`.
class Program {
public:
    explicit Program(const TempFolder& tmp) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", tmp.file("run"));
        env.insert("AZU_HOME", tmp.file("home"));
        env.insert("AZU_CONFIG_HOME", tmp.file("config"));
        env.insert("AZU_MESSAGE_LOG", tmp.file("messages.log"));
        env.remove("AZU_EXE_NAME");
        process_.setProcessEnvironment(env);
        process_.start(AZU_EXE_PATH, {});
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

} // namespace

TEST(Program, SecondStartSaysTheProgramRunsAndEnds) {
    TempFolder tmp;
    QDir().mkpath(tmp.file("run"));
    Program first(tmp);
    ASSERT_TRUE(first.process().waitForStarted());
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return sys::InstanceLock::IsHeld("zarnWERK_AZU", tmp.file("run")); }));
    for (const char* dir : {"PARAM", "TEMP", "ACRO/UVA"})
        EXPECT_TRUE(QDir(tmp.file("home/") + dir).exists()) << dir;

    Program second(tmp);
    ASSERT_TRUE(second.process().waitForFinished(30000));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    // Both starts find no help file in the fresh installation and say so before the instance check.
    const QString noHelp = QString::fromUtf8("Warning\tAZUw\tHilfedatei '%1' nicht gefunden\n")
                               .arg(tmp.file("home/HELP/AZUw.CHM"));
    EXPECT_EQ(QString::fromUtf8(ReadFile(tmp.file("messages.log"))),
              noHelp + noHelp + QString::fromUtf8("Error\tAZUw\tProgramm \"AZUw\" läuft bereits\n"));
    EXPECT_EQ(first.process().state(), QProcess::Running) << "the first keeps running";
}
