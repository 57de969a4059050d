#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/SystemErrorText.h"
#include "platform/db/CdxIndex.h"
#include "platform/db/DbfFile.h"
#include "platform/db/TableReplace.h"
#include "support/ChildProcess.h"
#include "support/IndexDump.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using db::DbfFile;
using db::FieldDef;
using db::OpenMode;
using testsupport::Child;
using testsupport::FolderEntries;
using testsupport::ReadFile;
using testsupport::Report;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Two layouts of one table: the replacement turns the one into the other and back.
std::vector<FieldDef> Narrow() {
    return {FieldDef::Char("TEXT", 12), FieldDef::Numeric("NR", 8, 0)};
}
std::vector<FieldDef> Wide() {
    return {FieldDef::Numeric("NR", 10, 0), FieldDef::Char("TEXT", 16), FieldDef::Char("NOTE", 3)};
}

QString TextOf(int i) {
    return QStringLiteral("Zeile Ä%1").arg(i, 4, 10, QLatin1Char('0'));
}

// A table of rows 1..count; its texts in the code page of `mark`.
void MakeTable(const QString& path, int count, char mark = 0x02) {
    DbfFile::Create(path, Narrow());
    QByteArray bytes = ReadFile(path);
    bytes[29] = mark;
    WriteFile(path, bytes);
    auto f = DbfFile::Open(path);
    for (int i = 1; i <= count; ++i)
        f->Append({TextOf(i), i});
}

// Copies every live row by field name into the other layout; answers the rows copied.
uint32_t CopyByName(DbfFile& old, DbfFile& built) {
    const int text = old.FieldIndex("TEXT"), nr = old.FieldIndex("NR");
    const int toText = built.FieldIndex("TEXT"), toNr = built.FieldIndex("NR");
    QByteArray buffer;
    uint32_t copied = 0;
    const uint32_t count = old.RecordCount();
    for (uint32_t first = 1; first <= count;) {
        const uint32_t got = old.ReadRecords(first, 500, buffer);
        for (uint32_t i = 0; i < got; ++i) {
            const char* rec = buffer.constData() + qsizetype(i) * old.recordLength();
            if (DbfFile::IsDeleted(rec))
                continue;
            std::vector<QVariant> row(built.fields().size());
            row[size_t(toText)] = old.Value(rec, text);
            row[size_t(toNr)] = old.Value(rec, nr);
            built.Append(row);
            ++copied;
        }
        first += got;
    }
    return copied;
}

std::vector<FieldDef> OtherLayout(const QString& path) {
    return DbfFile::Open(path, OpenMode::Shared, true)->fields().size() == Narrow().size() ? Wide()
                                                                                           : Narrow();
}

// The rows of the table in record order must be 1..count, each with its text.
void ExpectRows(const QString& path, int count) {
    auto f = DbfFile::Open(path, OpenMode::Shared, true);
    ASSERT_EQ(f->RecordCount(), uint32_t(count)) << path.toStdString();
    QByteArray rec;
    for (int i = 1; i <= count; ++i) {
        ASSERT_TRUE(f->ReadRecord(uint32_t(i), rec));
        ASSERT_EQ(f->Value(rec.constData(), f->FieldIndex("NR")).toInt(), i);
        ASSERT_EQ(f->Value(rec.constData(), f->FieldIndex("TEXT")).toString(), TextOf(i));
    }
}

class TableReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tables whose names begin with T are indexed on NR.
        db::cdx::SetTagResolver([](const QString& bare) {
            return bare.startsWith(u'T', Qt::CaseInsensitive) ? QStringList{QStringLiteral("NR")}
                                                              : QStringList();
        });
    }
    void TearDown() override {
        db::cdx::SetTagResolver({});
        store::SetHardLinksForTest(true);
    }
    TempFolder tmp_;
};

} // namespace

TEST_F(TableReplaceTest, NewLayoutTakesThePlaceWithItsIndexAndTheOldFileStaysAsOld) {
    const QString path = tmp_.file("T1.DBF");
    // Code page 1252 and the owner-only permissions must come through.
    MakeTable(path, 40, 0x03);
    {
        auto f = DbfFile::Open(path);
        f->SetDeleted(7, true); // a deleted row is not copied
    }
    ::chmod(QFile::encodeName(path).constData(), 0600);
    const QByteArray before = ReadFile(path);
    WriteFile(tmp_.file("t1.old"), "an older copy in another spelling");

    db::ReplaceTable(path, Wide(), CopyByName);

    auto f = DbfFile::Open(path, OpenMode::Shared, true);
    EXPECT_EQ(f->signature(), 3 + 30);
    EXPECT_EQ(f->codePageMark(), 0x03);
    EXPECT_EQ(f->RecordCount(), 39u);
    EXPECT_TRUE(f->tableFlags() & 0x01) << "index flag";
    QByteArray rec;
    ASSERT_TRUE(f->ReadRecord(7, rec));
    EXPECT_EQ(f->Value(rec.constData(), 0).toInt(), 8);
    EXPECT_EQ(f->Value(rec.constData(), 1).toString(), TextOf(8));
    // The text was written in the table's code page: "Ä" is 0xC4 in 1252, 0x8E in 850.
    EXPECT_TRUE(ReadFile(path).contains(QByteArray("Zeile \xC4"
                                                   "0008",
                                                   11)));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(ReadFile(tmp_.file("t1.old")), before) << "the old copy replaces the older one of its name";
    const QStringList dump = testsupport::IndexDump(tmp_.file("T1.CDX"), "NR", "num");
    ASSERT_EQ(dump.size(), 39);
    EXPECT_TRUE(dump.first().endsWith(" 1")) << dump.first().toStdString();
    EXPECT_EQ(FolderEntries(tmp_.path()), (QStringList{"T1.CDX", "T1.DBF", "t1.old"}));
}

TEST_F(TableReplaceTest, WithoutOldCopyAndWithoutHardLinks) {
    // Without an old copy asked for, nothing but the table changes.
    const QString plain = tmp_.file("T2.DBF");
    MakeTable(plain, 5);
    db::ReplaceTable(plain, Wide(), CopyByName, {.keepOld = false});
    ExpectRows(plain, 5);
    EXPECT_FALSE(QFileInfo::exists(db::OldCopyPath(plain)));

    // A file system without hard links gets a copy of its own: the table's later changes do not reach it.
    store::SetHardLinksForTest(false);
    const QString path = tmp_.file("T3.DBF");
    MakeTable(path, 5);
    const QByteArray before = ReadFile(path);
    db::ReplaceTable(path, Wide(), CopyByName);
    DbfFile::Open(path)->Append({6, TextOf(6)});
    ExpectRows(path, 6);
    EXPECT_EQ(ReadFile(tmp_.file("T3.OLD")), before);
    EXPECT_EQ(FolderEntries(tmp_.path()), (QStringList{"T2.CDX", "T2.DBF", "T3.CDX", "T3.DBF", "T3.OLD"}));
}

// Every refusal leaves the table exactly as it was, leaves no file behind and names the table and the cause.
TEST_F(TableReplaceTest, RefusalsLeaveTheTableAsItWas) {
    struct Case {
        const char* name;
        std::function<uint32_t(DbfFile&, DbfFile&)> build;
        quint64 sizeLimit; // bytes a file may grow to, 0 for no limit
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"the builder refuses",
         [](DbfFile&, DbfFile&) -> uint32_t { RaiseError(QStringLiteral("Fehler in Datensatz-Nr.: 2")); }, 0,
         "Fehler in Datensatz-Nr.: 2"},
        {"fewer rows written than read",
         [](DbfFile& old, DbfFile& built) { return CopyByName(old, built) + 1; }, 0,
         "200 Datensätze statt 201"},
        {"the disk is full", CopyByName, 4096, "Schreibfehler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp_.file("T4.DBF");
        QFile::remove(path);
        MakeTable(path, 200);
        const QByteArray before = ReadFile(path);
        const QByteArray indexBefore = ReadFile(tmp_.file("T4.CDX"));
        QString error;
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (c.sizeLimit > 0)
                limit.emplace(c.sizeLimit);
            error = testsupport::ErrorOf([&] { db::ReplaceTable(path, Wide(), c.build); });
        }
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.cause))) << error.toStdString();
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(ReadFile(tmp_.file("T4.CDX")), indexBefore);
        EXPECT_EQ(FolderEntries(tmp_.path()), (QStringList{"T4.CDX", "T4.DBF"}));
    }
}

TEST_F(TableReplaceTest, ATableAnotherProcessHoldsIsRefusedAndUnchanged) {
    const QString path = tmp_.file("T5.DBF");
    MakeTable(path, 30);
    const QByteArray before = ReadFile(path);
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    Child holder([&](int report) {
        ::close(release[1]);
        auto f = DbfFile::Open(path);
        Report(report, 1);
        char c;
        (void)::read(release[0], &c, 1); // until the parent lets go
    });
    ::close(release[0]);
    int ready = 0;
    ASSERT_TRUE(holder.Read(ready));
    const auto kind = testsupport::ErrorKindOf([&] { db::ReplaceTable(path, Wide(), CopyByName); });
    EXPECT_EQ(kind, ErrorKind::InUse);
    const QString error = testsupport::ErrorOf([&] { db::ReplaceTable(path, Wide(), CopyByName); });
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
    EXPECT_TRUE(error.contains("verwendet")) << error.toStdString();
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FolderEntries(tmp_.path()), (QStringList{"T5.CDX", "T5.DBF"}));
    ::close(release[1]);
    holder.Wait();
    db::ReplaceTable(path, Wide(), CopyByName); // once it is free
    ExpectRows(path, 30);
}

// A child replaces the table again and again, turning it from one layout into the other, and is killed at
// a random moment: the table is always the old or the complete new one, and so is its old copy.
TEST_F(TableReplaceTest, KilledAtARandomMomentLeavesTheOldOrTheCompleteNewTable) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const int rows = 2000;
    for (int round = 0; round < 6; ++round) {
        const QString path = tmp_.file(QStringLiteral("T%1.DBF").arg(10 + round));
        MakeTable(path, rows);
        Child child([&](int report) {
            for (int i = 1;; ++i) {
                db::ReplaceTable(path, OtherLayout(path), CopyByName);
                Report(report, i);
            }
        });
        const int replaced = std::uniform_int_distribution<int>(0, 2)(rng);
        int value = 0;
        for (int n = 0; n < replaced && child.Read(value); ++n) {
        }
        ::usleep(useconds_t(std::uniform_int_distribution<int>(0, 40000)(rng)));
        child.Kill();
        child.Wait();

        ExpectRows(path, rows);
        if (QFileInfo::exists(db::OldCopyPath(path)))
            ExpectRows(db::OldCopyPath(path), rows);
        // The next replacement clears what the killed one left behind.
        db::ReplaceTable(path, OtherLayout(path), CopyByName);
        ExpectRows(path, rows);
        for (const QString& name : FolderEntries(tmp_.path()))
            EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
    }
}

// The old file that cannot take the name ".OLD" (a folder of that name is in the way): the new table is in
// place, and the failure says so and that the old one was not kept.
TEST_F(TableReplaceTest, AnOldCopyThatCannotBeKeptIsNamedAfterTheTableIsReplaced) {
    const QString path = tmp_.file("T4.DBF");
    MakeTable(path, 5);
    WriteFile(tmp_.file("T4.OLD/inside"), "in the way");
    const QString error = testsupport::ErrorOf([&] { db::ReplaceTable(path, Wide(), CopyByName); });
    EXPECT_EQ(error, QStringLiteral("Die Tabelle '%1' ist ersetzt, die bisherige aber nicht als '%2' "
                                    "aufbewahrt: %3")
                         .arg(path, tmp_.file("T4.OLD"), SystemErrorText(EISDIR)));
    auto f = DbfFile::Open(path, OpenMode::Shared, true);
    EXPECT_EQ(f->signature(), 3 + 30) << "the new layout is in";
    EXPECT_EQ(f->RecordCount(), 5u);
    EXPECT_EQ(FolderEntries(tmp_.path()), (QStringList{"T4.CDX", "T4.DBF"})) << "no private file stays";
}

// The folder not synced once the new table is in its place: the message says the table is replaced, and
// it is, with its index.
TEST_F(TableReplaceTest, AFolderNotSyncedAfterTheRenameSaysTheTableIsReplaced) {
    const QString path = tmp_.file("T6.DBF");
    MakeTable(path, 20);
    store::SetFailingSyncForTest(QDir::cleanPath(tmp_.path()) + "//"); // the folder only, not the new file
    const QString error = testsupport::ErrorOf([&] { db::ReplaceTable(path, Wide(), CopyByName); });
    store::SetFailingSyncForTest({});
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Die Tabelle '%1' ist ersetzt.\nDer Ordner '").arg(QDir::toNativeSeparators(path))))
        << error.toStdString();
    auto f = DbfFile::Open(path, OpenMode::Shared, true);
    EXPECT_EQ(f->signature(), 3 + 30) << "the new layout is in";
    EXPECT_EQ(f->RecordCount(), 20u);
}

// A refusal names the table the user knows, never the private file it was being built in, in the one form
// "... 'path' ...: cause".
TEST_F(TableReplaceTest, ARefusalNamesTheLiveTableNotItsPrivateFile) {
    const QString path = tmp_.file("T5.DBF");
    const QString shown = QDir::toNativeSeparators(path);
    const QString refused =
        QStringLiteral("Die Tabelle '%1' wurde nicht ersetzt, sie bleibt, wie sie war:\n").arg(shown);
    const struct {
        const char* name;
        bool full;        // the disk full while the new file is written
        bool failingSync; // the new file's sync failing
        QString message;
    } cases[] = {
        {"the disk is full", true, false,
         refused + QStringLiteral("Schreibfehler in Tabelle '%1': %2").arg(shown, SystemErrorText(EFBIG))},
        {"the new file cannot be synced", false, true,
         refused + QStringLiteral("Die Datei '%1' kann nicht auf den Datenträger geschrieben werden: %2")
                       .arg(shown, SystemErrorText(EIO))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        MakeTable(path, 200);
        const QByteArray before = ReadFile(path);
        QString error;
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (c.full)
                limit.emplace(4096);
            if (c.failingSync)
                store::SetFailingSyncForTest(tmp_.path());
            error = testsupport::ErrorOf([&] { db::ReplaceTable(path, Wide(), CopyByName); });
            store::SetFailingSyncForTest({});
        }
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(ReadFile(path), before);
    }
}
