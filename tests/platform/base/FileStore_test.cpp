#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/db/DbfFile.h"
#include "platform/db/TableReplace.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

using testsupport::ErrorOf;
using testsupport::FailingSync;
using testsupport::FolderEntries;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

QByteArray Bytes(int size, char seed) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

// A source older than now, so a copy that keeps its time can be told from one that does not.
void MakeOld(const QString& path) {
    struct utimbuf times {
        1'600'000'000, 1'600'000'000
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

TEST(FileStore, SyncFolderRaisesWhereItCannotSync) {
    TempFolder tmp;
    EXPECT_EQ(ErrorOf([&] { store::SyncFolder(tmp.path()); }), QString());
    EXPECT_NE(ErrorOf([&] { store::SyncFolder(tmp.file("missing")); }), QString());
    FailingSync failing(tmp.path());
    const QString error = ErrorOf([&] { store::SyncFolder(tmp.path()); });
    EXPECT_TRUE(error.contains("kann nicht auf den Datenträger geschrieben werden")) << error.toStdString();
    EXPECT_TRUE(error.contains("Ein-/Ausgabefehler")) << error.toStdString();
}

TEST(FileStore, WriteFileWholePublishesTheWholeContentAndKeepsTheMode) {
    TempFolder tmp;
    const QString path = tmp.file("INFO.TXT");
    // new, then over a larger file, then over a smaller one, then empty
    for (const QByteArray& bytes : {Bytes(10, 'a'), Bytes(3, 'b'), Bytes(200'000, 'c'), QByteArray()}) {
        store::WriteFileWhole(path, bytes);
        EXPECT_EQ(ReadFile(path), bytes);
        EXPECT_EQ(FolderEntries(tmp.path()), QStringList{"INFO.TXT"});
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    store::WriteFileWhole(path, "x");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FileStore, CopyFileCheckedCopiesBytesAndTimeStepByStep) {
    TempFolder tmp;
    // empty, smaller than a read, and over two reads
    for (const int size : {0, 1000, (1 << 20) * 2 + 17}) {
        const QString from = tmp.file("SRC.DBF"), to = tmp.file("sub/DST.DBF");
        WriteFile(from, Bytes(size, 'k'));
        WriteFile(to, "older copy");
        MakeOld(from);
        std::vector<int> steps;
        store::CopyFileChecked(from, to, [&](store::CopyStep copyStep) {
            const int step = int(copyStep);
            steps.push_back(step);
            // before the rename the target is the old one; after it the new one
            EXPECT_EQ(ReadFile(to), step < 3 ? QByteArray("older copy") : Bytes(size, 'k'));
        });
        EXPECT_EQ(steps, (std::vector<int>{1, 2, 3})) << size;
        EXPECT_EQ(ReadFile(to), Bytes(size, 'k')) << size;
        EXPECT_EQ(QFileInfo(to).lastModified(), QFileInfo(from).lastModified()) << size;
        EXPECT_EQ(FolderEntries(tmp.file("sub")), QStringList{"DST.DBF"}) << size;
    }
}

TEST(FileStore, PublishFilePutsABuiltFileInPlace) {
    TempFolder tmp;
    const QString path = tmp.file("EXPORT.TXT");
    WriteFile(path, "old");
    const QString built = store::PrivateNameBeside(path, "export");
    EXPECT_EQ(QFileInfo(built).absolutePath(), QFileInfo(path).absolutePath());
    EXPECT_TRUE(QFileInfo(built).fileName().startsWith("$$EXPORT.TXT.")) << built.toStdString();
    EXPECT_NE(store::PrivateNameBeside(path, "export"), built);
    WriteFile(built, "new");
    store::PublishFile(built, path);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(FolderEntries(tmp.path()), QStringList{"EXPORT.TXT"});
}

// A kept copy replaces an older one; it is the same file where the file system has hard links, a copy
// of its bytes where it has none.
TEST(FileStore, KeepAsKeepsTheFileUnderASecondName) {
    for (const bool links : {true, false}) {
        TempFolder tmp;
        const QString path = tmp.file("T.DBF"), keep = tmp.file("T.OLD");
        WriteFile(path, "current");
        WriteFile(keep, "older copy");
        store::SetHardLinksForTest(links);
        store::KeepAs(path, keep);
        store::SetHardLinksForTest(true);
        EXPECT_EQ(ReadFile(keep), "current") << links;
        struct stat a, b;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &a), 0);
        ASSERT_EQ(::stat(QFile::encodeName(keep).constData(), &b), 0);
        EXPECT_EQ(a.st_ino == b.st_ino, links);
        EXPECT_EQ(FolderEntries(tmp.path()), (QStringList{"T.DBF", "T.OLD"})) << links;
    }
}

// Every way of putting a file in place, each over an existing file whose folder cannot be synced: the
// failure is raised, the old file stays and no private file is left (a kept copy is in place before the
// folder's sync fails).
TEST(FileStore, AFailedSyncIsRaisedByEveryWayOfWriting) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&, const QString& target)> write;
        QStringList left = {"FILE.DAT"}; // the folder's files afterwards
    };
    const std::vector<Case> cases = {
        {"write whole", [](const TempFolder&, const QString& t) { store::WriteFileWhole(t, "new bytes"); }},
        {"copy checked",
         [](const TempFolder& tmp, const QString& t) { store::CopyFileChecked(tmp.file("other/SRC"), t); }},
        {"publish",
         [](const TempFolder&, const QString& t) {
             const QString built = store::PrivateNameBeside(t, "test");
             WriteFile(built, "new bytes");
             store::PublishFile(built, t);
         }},
        {"sync file", [](const TempFolder&, const QString& t) { store::SyncFile(t); }},
        {"keep as",
         [](const TempFolder&, const QString& t) { store::KeepAs(t, t + ".OLD"); },
         {"FILE.DAT", "FILE.DAT.OLD"}},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        WriteFile(tmp.file("other/SRC"), "new bytes");
        const QString target = tmp.file("data/FILE.DAT");
        WriteFile(target, "old bytes");
        FailingSync failing(tmp.file("data/"));
        const QString error = ErrorOf([&] { c.write(tmp, target); });
        EXPECT_TRUE(error.contains("Ein-/Ausgabefehler")) << c.name << ": " << error.toStdString();
        EXPECT_EQ(ReadFile(target), "old bytes") << c.name;
        EXPECT_EQ(FolderEntries(tmp.file("data")), c.left) << c.name;
    }
}

TEST(FileStore, ATableReplacementRaisesAFailedSyncAndLeavesTheTable) {
    TempFolder tmp;
    const QString path = tmp.file("data/T.DBF");
    QDir().mkpath(tmp.file("data"));
    const std::vector<db::FieldDef> fields{db::FieldDef::Numeric("NR", 6, 0)};
    db::DbfFile::Create(path, fields);
    db::DbfFile::Open(path)->Append({1});
    const QByteArray before = ReadFile(path);
    FailingSync failing(tmp.file("data/"));
    const QString error = ErrorOf([&] {
        db::ReplaceTable(path, fields, [](db::DbfFile&, db::DbfFile& built) {
            built.Append({2});
            built.Append({3});
            return 2u;
        });
    });
    EXPECT_TRUE(error.contains("wurde nicht ersetzt")) << error.toStdString();
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FolderEntries(tmp.file("data")), QStringList{"T.DBF"});
}

} // namespace

// Messages name the file a private name stands for.
TEST(FileStoreNames, APrivateNameIsShownAsTheFileItStandsFor) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/d/001/A001Y24U.DBF", "/d/001/A001Y24U.DBF"},                  // a live table as it is
        {"/d/001/A001Y24U.OLD", "/d/001/A001Y24U.OLD"},                  // its old copy too
        {"/d/001/.A001Y24U.DBF.replace-11803-0", "/d/001/A001Y24U.DBF"}, // a replacement's new file
        {"/d/001/..A001Y24U.DBF.replace-11803-0.new-11803-4", "/d/001/A001Y24U.DBF"}, // its creation
        {"/d/001/.A001Y24U.DBF.old-11803-1", "/d/001/A001Y24U.DBF"},             // the copy kept on the way
        {"/d/001/$$.A001Y24U.DBF.old-7-1.11803-2.keep~", "/d/001/A001Y24U.DBF"}, // ... and its link
        {"/d/001/.$$REST_A001Y23P.DBF.new-31981-0", "/d/001/A001Y23P.DBF"}, // a staged restore in the making
        {"/d/001/$$REST_A001Y23P.DBF", "/d/001/A001Y23P.DBF"},              // a staged restore
        {"/d/001/$$REST_812@0123456789abcdef_A001Y23P.DBF", "/d/001/A001Y23P.DBF"}, // ... with its owner
        {"/d/001/.A001Y24U.CDX.new-5-0", "/d/001/A001Y24U.CDX"},                    // an index in the making
        {"/d/001/.A001Y24U.DBF.pack-Ab3xYz", "/d/001/A001Y24U.DBF"},                // a pack
        {"/d/ZARN.INI", "/d/ZARN.INI"},
        {"/d/$$ZARN.INI.812-3.write~", "/d/ZARN.INI"},                                 // a file written whole
        {"/d/$$ZARN.INI.812-3@ws-2.write~", "/d/ZARN.INI"},                            // ... with its host
        {"/d/001/.A001Y24U.DBF.replace-11803-0@ws-2", "/d/001/A001Y24U.DBF"},          // a host's replacement
        {"/d/001/$$.A001Y24U.DBF.old-7-1@ws.11803-2@ws.keep~", "/d/001/A001Y24U.DBF"}, // its kept link
    };
    for (const auto& c : cases)
        EXPECT_EQ(store::ShownPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.shown)) << c.path;
    // the names the store makes itself
    EXPECT_EQ(store::ShownPath(store::PrivateNameBeside("/d/001/A001Y24U.SUM", "write")),
              "/d/001/A001Y24U.SUM");
}
