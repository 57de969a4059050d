#include "platform/base/AppException.h"
#include "platform/base/SystemErrorText.h"
#include "platform/db/DbfFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using db::DbfFile;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

QStringList Entries(const TempFolder& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A table made elsewhere appears under its name whole, and only where that name (in any spelling) is free;
// the file it was made in goes either way.
TEST(DbfPublish, PutsAWholeFileUnderAFreeNameOnlyAndNeverReplacesOne) {
    TempFolder dir;
    const QString target = dir.file("T.DBF");
    struct Case {
        const char* name;
        const char* existing; // a file there already, or null
        bool published;
    };
    const Case cases[] = {
        {"free name", nullptr, true},
        {"taken", "T.DBF", false},
        {"taken in another spelling", "t.dbf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : Entries(dir))
            QFile::remove(dir.file(f));
        if (c.existing)
            WriteFile(dir.file(c.existing), "theirs");
        const QString built = dir.file(".T.DBF.new-1");
        WriteFile(built, "mine");
        EXPECT_EQ(DbfFile::Publish(built, target), c.published);
        EXPECT_FALSE(QFile::exists(built));
        EXPECT_EQ(ReadFile(c.existing ? dir.file(c.existing) : target), c.published ? "mine" : "theirs");
        EXPECT_EQ(Entries(dir), QStringList({c.existing ? c.existing : "T.DBF"}));
    }
}

TEST(DbfPublish, CreateLeavesOnlyTheTableAndRefusesATakenName) {
    TempFolder dir;
    const std::vector<db::FieldDef> fields = {db::FieldDef::Char("TEXT", 4)};
    DbfFile::Create(dir.file("T.DBF"), fields);
    EXPECT_EQ(Entries(dir), QStringList({"T.DBF"}));
    EXPECT_EQ(DbfFile::Open(dir.file("T.DBF"))->RecordCount(), 0u);
    const QByteArray made = ReadFile(dir.file("T.DBF"));
    EXPECT_THROW(DbfFile::Create(dir.file("T.DBF"), fields), AppException);
    EXPECT_EQ(ReadFile(dir.file("T.DBF")), made);
    EXPECT_EQ(Entries(dir), QStringList({"T.DBF"}));
}

} // namespace

// A new table's bytes reach the disk before it has its name, its folder after; where the disk cannot sync
// them, no table appears and the failure names the table.
TEST(DbfPublish, ANewTableIsSyncedBeforeItIsNamed) {
    TempFolder dir;
    const std::vector<db::FieldDef> fields = {db::FieldDef::Char("TEXT", 4)};
    EXPECT_EQ(
        testsupport::SyncOrderOf({dir.file("T.DBF")}, [&] { DbfFile::Create(dir.file("T.DBF"), fields); }),
        QStringList{"durable"});
    QString error;
    {
        testsupport::FailingSync failing(dir.path());
        error = testsupport::ErrorOf([&] { DbfFile::Create(dir.file("U.DBF"), fields); });
    }
    EXPECT_EQ(error, QStringLiteral("Die Datei '%1' kann nicht auf den Datenträger geschrieben werden: %2")
                         .arg(dir.file("U.DBF"), SystemErrorText(EIO)));
    EXPECT_EQ(Entries(dir), QStringList({"T.DBF"}));
}
