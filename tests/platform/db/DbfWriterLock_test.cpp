/*
 * Checks that WritersLock lets one open of a table hold it at a time, within a process and across
 * processes, while reads and appends through other opens go on. Its second argument is how long to
 * wait, and held() tells whether the lock was got.
 */
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using db::DbfFile;
using db::FieldDef;
using db::OpenMode;
using db::WritersLock;
using testsupport::TempFolder;

namespace {

TEST(DbfWriterLock, OneWriterAtATimeAcrossOpensAndReadersAreNotHeldUp) {
    TempFolder tmp;
    const QString path = tmp.file("w.dbf");
    DbfFile::Create(path, {FieldDef::Numeric("N", 6, 0)});
    auto first = DbfFile::Open(path);
    auto second = DbfFile::Open(path);
    // Optional, so the lock can be let go with reset() while its table stays open.
    std::optional<WritersLock> firstLock;
    ASSERT_TRUE(firstLock.emplace(*first, 0).held());
    EXPECT_FALSE(WritersLock(*second, 0).held());
    EXPECT_FALSE(WritersLock(*second, 30).held()) << "gives up after its wait";
    // reading and the short change locks go on meanwhile
    first->Append({1});
    QByteArray raw;
    EXPECT_EQ(second->RecordCount(), 1u);
    EXPECT_TRUE(second->ReadRecord(1, raw));
    second->Append({2});
    firstLock.reset();
    EXPECT_TRUE(WritersLock(*second, 0).held());
}

// A workstation that dies while it holds the lock: the kernel lets go of it with the process.
TEST(DbfWriterLock, AProcessThatEndsReleasesTheLock) {
    TempFolder tmp;
    const QString path = tmp.file("w.dbf");
    DbfFile::Create(path, {FieldDef::Numeric("N", 6, 0)});
    auto other = DbfFile::Open(path);
    // Two pipes fix the order: the child reports on locked once it has tried the lock, then waits
    // on finish, so the parent's probe runs while the child still holds it.
    int locked[2], finish[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Neither the file nor the lock is ever given back here: the process just ends.
        const auto* lock = new WritersLock(*DbfFile::Open(path).release(), 0);
        const char held = lock->held() ? 'y' : 'n';
        char c = 0;
        if (::write(locked[1], &held, 1) != 1 || ::read(finish[0], &c, 1) != 1)
            ::_exit(2);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(locked[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    EXPECT_FALSE(WritersLock(*other, 0).held());
    ASSERT_EQ(::write(finish[1], "x", 1), 1);
    int status = 0;
    // Reaping the child first makes sure its descriptors are closed before the lock is tried again
    // with no wait.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WritersLock(*other, 0).held());
    for (int fd : {locked[0], locked[1], finish[0], finish[1]})
        ::close(fd);
}

TEST(DbfWriterLock, ReadOnlyOpensCannotTakeItAndExclusiveOpensHaveItAlready) {
    TempFolder tmp;
    const QString path = tmp.file("w.dbf");
    DbfFile::Create(path, {FieldDef::Numeric("N", 6, 0)});
    {
        auto reader = DbfFile::Open(path, OpenMode::Shared, true);
        EXPECT_THROW(WritersLock(*reader, 0), AppException);
    }
    // The reader has to be closed by now, since an exclusive open fails while another open exists.
    auto exclusive = DbfFile::Open(path, OpenMode::Exclusive);
    EXPECT_TRUE(WritersLock(*exclusive, 0).held());
}

} // namespace
