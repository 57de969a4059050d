#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using db::DbfFile;
using db::FieldDef;
using db::OpenMode;
using testsupport::TempFolder;

namespace {

TEST(DbfWriterLock, OneWriterAtATimeAcrossOpensAndReadersAreNotHeldUp) {
    TempFolder tmp;
    const QString path = tmp.file("w.dbf");
    DbfFile::Create(path, {FieldDef::Numeric("N", 6, 0)});
    auto first = DbfFile::Open(path);
    auto second = DbfFile::Open(path);
    ASSERT_TRUE(first->LockWriters(0));
    EXPECT_FALSE(second->LockWriters(0));
    EXPECT_FALSE(second->LockWriters(30)) << "gives up after its wait";
    // reading and the short change locks go on meanwhile
    first->Append({1});
    QByteArray raw;
    EXPECT_EQ(second->RecordCount(), 1u);
    EXPECT_TRUE(second->ReadRecord(1, raw));
    second->Append({2});
    first->UnlockWriters();
    EXPECT_TRUE(second->LockWriters(0));
    second->UnlockWriters();
}

TEST(DbfWriterLock, ClosingTheFileReleasesTheLock) {
    TempFolder tmp;
    const QString path = tmp.file("w.dbf");
    DbfFile::Create(path, {FieldDef::Numeric("N", 6, 0)});
    auto holder = DbfFile::Open(path);
    ASSERT_TRUE(holder->LockWriters(0));
    auto other = DbfFile::Open(path);
    EXPECT_FALSE(other->LockWriters(0));
    holder.reset();
    EXPECT_TRUE(other->LockWriters(0));
}

TEST(DbfWriterLock, ReadOnlyOpensCannotTakeItAndExclusiveOpensHaveItAlready) {
    TempFolder tmp;
    const QString path = tmp.file("w.dbf");
    DbfFile::Create(path, {FieldDef::Numeric("N", 6, 0)});
    {
        auto reader = DbfFile::Open(path, OpenMode::Shared, true);
        EXPECT_THROW(reader->LockWriters(0), AppException);
    }
    auto exclusive = DbfFile::Open(path, OpenMode::Exclusive);
    EXPECT_TRUE(exclusive->LockWriters(0));
    exclusive->UnlockWriters();
}

} // namespace
