#include "platform/base/PrivateOwner.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

using testsupport::TempFolder;

namespace {

// The owner a name is read to have; "-" for none.
std::string OwnerText(const QString& name) {
    const std::optional<store::PrivateOwner> owner = store::OwnerOfPrivateName(name);
    return owner ? QStringLiteral("%1@%2").arg(owner->pid).arg(owner->workstation).toStdString() : "-";
}

} // namespace

// Each private name the program makes names its maker, the last owner part of a nested one counting; a
// host name cut to a tag (as older runs wrote) names none.
TEST(PrivateOwner, ANameTellsItsMaker) {
    const std::string me = QStringLiteral("%1@%2").arg(::getpid()).arg(store::WorkstationTag()).toStdString();
    EXPECT_EQ(OwnerText(".A001Y24U.DBF.replace-" + store::PrivateTag()), me);
    EXPECT_EQ(OwnerText("$$REST_" + store::ProcessTag() + "_A001Y24P.DBF"), me);
    EXPECT_EQ(
        OwnerText("$$$$REST_" + store::ProcessTag() + "_A001Y24P.DBF." + store::PrivateTag() + ".copy~"), me);
    EXPECT_EQ(OwnerText(store::HoldName({store::WorkstationTag(), ::getpid()})), me);
    const struct {
        const char* name;
        const char* owner;
    } cases[] = {
        {"$$.A001Y24U.DBF.old-7-1@00000000000000aa.812-2@0123456789abcdef.keep~", "812@0123456789abcdef"},
        {"$$REST_31@0123456789ABCDEF_A001Y24P.DBF", "31@0123456789abcdef"},
        {".A001Y24U.DBF.replace-812-0@BUCHHALTUNG-ARBEITSP", "-"},
        {"$$REST_A001Y24P.DBF", "-"},
        {"$$LAX26W.DBF", "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OwnerText(QString::fromUtf8(c.name)), c.owner) << c.name;
}

// A hold (nested ones as one) keeps a cleanup from its owner's names, in this process as in any other;
// once the last one ends, or its process dies, the cleanup takes them, and the owner file goes with it.
TEST(PrivateOwner, AHoldKeepsACleanupAwayUntilItEnds) {
    TempFolder tmp;
    const store::PrivateOwner me{store::WorkstationTag(), ::getpid()};
    const QString holdFile = tmp.file(store::HoldName(me));
    {
        const store::PrivateHold outer(tmp.path());
        { const store::PrivateHold inner(tmp.path()); }
        EXPECT_FALSE(store::AbandonedOwner(tmp.path(), me).taken());
        EXPECT_TRUE(QFileInfo::exists(holdFile));
        // its owner file removed from under it, the next hold makes it anew
        ASSERT_TRUE(QFile::remove(holdFile));
        const store::PrivateHold again(tmp.path());
        EXPECT_TRUE(QFileInfo::exists(holdFile));
        EXPECT_FALSE(store::AbandonedOwner(tmp.path(), me).taken());
    }
    EXPECT_FALSE(QFileInfo::exists(holdFile));
    EXPECT_TRUE(store::AbandonedOwner(tmp.path(), me).taken());
    EXPECT_FALSE(QFileInfo::exists(holdFile));

    pid_t holder = 0;
    {
        testsupport::Child child([&](int fd) {
            const store::PrivateHold hold(tmp.path());
            testsupport::Report(fd, int(::getpid()));
            ::pause();
        });
        int pid = 0;
        ASSERT_TRUE(child.Read(pid));
        holder = pid_t(pid);
        EXPECT_FALSE(store::AbandonedOwner(tmp.path(), {me.workstation, holder}).taken());
        child.Kill();
        child.Wait();
    }
    const QString left = tmp.file(store::HoldName({me.workstation, holder}));
    EXPECT_TRUE(QFileInfo::exists(left));
    EXPECT_TRUE(store::AbandonedOwner(tmp.path(), {me.workstation, holder}).taken());
    EXPECT_FALSE(QFileInfo::exists(left));
}
