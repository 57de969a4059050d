#include "platform/base/AppException.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/CdxIndex.h"
#include "platform/db/DbfFile.h"
#include "platform/system/Clock.h"
#include "support/ChildProcess.h"
#include "support/IndexDump.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using db::DbfFile;
using db::FieldDef;
using db::OpenMode;
using testsupport::Child;
using testsupport::FolderEntries;
using testsupport::ReadFile;
using testsupport::Report;
using testsupport::ScriptedMessages;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

std::vector<FieldDef> Fields() {
    return {FieldDef::Char("TEXT", 12), FieldDef::Numeric("NR", 8, 0)};
}

QString TextOf(int i) {
    return QStringLiteral("Satz Nr%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Makes a table of `count` records (text and number i); every third one deleted when asked.
void MakeTable(const QString& path, int count, bool deleteEveryThird) {
    DbfFile::Create(path, Fields());
    auto f = DbfFile::Open(path);
    for (int i = 1; i <= count; ++i) {
        f->Append({TextOf(i), i});
        if (deleteEveryThird && i % 3 == 0)
            f->SetDeleted(uint32_t(i), true);
    }
}

// The numbers of the live records, in record order.
std::vector<int> LiveNumbers(const QString& path) {
    auto f = DbfFile::Open(path, OpenMode::Shared, true);
    std::vector<int> out;
    QByteArray buf;
    const uint32_t count = f->RecordCount();
    for (uint32_t first = 1; first <= count;) {
        const uint32_t got = f->ReadRecords(first, 500, buf);
        if (got == 0)
            break;
        for (uint32_t i = 0; i < got; ++i) {
            const char* rec = buf.constData() + i * uint32_t(f->recordLength());
            if (DbfFile::IsDeleted(rec))
                continue;
            const int nr = f->Value(rec, 1).toInt();
            EXPECT_EQ(f->Value(rec, 0).toString(), TextOf(nr));
            out.push_back(nr);
        }
        first += got;
    }
    return out;
}

void ExpectInUse(const std::function<void()>& action, const QString& path) {
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (const AppException& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.what();
        EXPECT_TRUE(e.message().contains("verwendet")) << e.what();
    }
}

} // namespace

TEST(DbfSharing, SharedOpensCoexistAndExclusiveUseFailsAtOnce) {
    TempFolder tmp;
    const QString path = tmp.file("S.DBF");
    MakeTable(path, 5, true);
    const QByteArray before = ReadFile(path);
    {
        auto a = DbfFile::Open(path);
        auto b = DbfFile::Open(path, OpenMode::Shared, true);
        // Open-file-description locks: a second open in this process counts as another user.
        ExpectInUse([&] { DbfFile::Open(path, OpenMode::Exclusive); }, path);
        ExpectInUse([&] { DbfFile::Open(path, OpenMode::Exclusive, true); }, path);
        ExpectInUse([&] { DbfFile::Pack(path); }, path);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(FolderEntries(tmp.path()), QStringList{"S.DBF"});
    }
    {
        // Read-only exclusive use holds a shared lock (Linux wants write access for an exclusive one) but
        // still keeps maintenance out.
        auto r = DbfFile::Open(path, OpenMode::Exclusive, true);
        ExpectInUse([&] { DbfFile::Pack(path); }, path);
    }
    {
        auto x = DbfFile::Open(path, OpenMode::Exclusive);
        ExpectInUse([&] { DbfFile::Open(path); }, path);
        ExpectInUse([&] { DbfFile::Open(path, OpenMode::Shared, true); }, path);
        // The holder of the exclusive lock writes freely.
        x->Append({TextOf(6), 6});
        EXPECT_EQ(x->RecordCount(), 6u);
    }
    DbfFile::Pack(path);
    EXPECT_EQ(LiveNumbers(path), (std::vector<int>{1, 2, 4, 5, 6}));
}

TEST(DbfSharing, AnotherProcessHoldingTheTableMakesPackFailCleanly) {
    TempFolder tmp;
    const QString path = tmp.file("P.DBF");
    MakeTable(path, 30, true);
    const QByteArray before = ReadFile(path);
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    {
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
        ExpectInUse([&] { DbfFile::Pack(path); }, path);
        ExpectInUse([&] { DbfFile::Open(path, OpenMode::Exclusive); }, path);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(FolderEntries(tmp.path()), QStringList{"P.DBF"});
        ::close(release[1]); // the holder ends
        const int status = holder.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    DbfFile::Pack(path);
    std::vector<int> expected;
    for (int i = 1; i <= 30; ++i)
        if (i % 3 != 0)
            expected.push_back(i);
    EXPECT_EQ(LiveNumbers(path), expected);
}

TEST(DbfSharing, PackKeepsTheHeaderAndWritesOnlyLiveRecords) {
    TempFolder tmp;
    const QString path = tmp.file("K.DBF");
    // A Visual FoxPro header (263 bytes of backlink) and flags must come through unchanged.
    QByteArray bytes = ReadFile(AZU_TEST_DATA_DIR "/dbf/layout.dbf");
    bytes[0] = 0x30;
    bytes[28] = 0x04;
    bytes.insert(193, QByteArray(263, '\x11'));
    bytes[8] = char((193 + 263) & 0xFF);
    bytes[9] = char((193 + 263) >> 8);
    WriteFile(path, bytes);
    ::chmod(QFile::encodeName(path).constData(), 0640);
    WriteFile(tmp.file(".K.DBF.pack-ALT123"), "left by a killed pack");

    sys::SetToday(QDate(2031, 7, 9));
    DbfFile::Pack(path);
    sys::SetToday(std::nullopt);

    const QByteArray packed = ReadFile(path);
    const int head = 193 + 263;
    ASSERT_EQ(packed.size(), head + 2 * 33 + 1);
    EXPECT_EQ(packed.left(1), bytes.left(1));
    EXPECT_EQ(packed.mid(1, 3), QByteArray("\x83\x07\x09")); // date of the pack
    EXPECT_EQ(packed.mid(4, 4), QByteArray("\x02\x00\x00\x00", 4));
    EXPECT_EQ(packed.mid(8, head - 8), bytes.mid(8, head - 8));
    EXPECT_EQ(packed.mid(head, 33), bytes.mid(head, 33));           // record 1
    EXPECT_EQ(packed.mid(head + 33, 33), bytes.mid(head + 66, 33)); // record 3; record 2 was deleted
    EXPECT_EQ(packed.at(packed.size() - 1), 0x1A);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther),
              QFile::ReadGroup);
    EXPECT_EQ(FolderEntries(tmp.path()), QStringList{"K.DBF"});
}

// A child appends and reports every append that returned; it is killed at a random moment. The table
// must open and hold every reported record, complete.
TEST(DbfSharing, KilledWhileAppendingKeepsEveryReportedRecord) {
    TempFolder tmp;
    const QString path = tmp.file("A.DBF");
    DbfFile::Create(path, Fields());
    const unsigned seed = testsupport::KillSeed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    int reported = 0;
    for (int round = 0; round < 5; ++round) {
        const int start = reported;
        Child child([&](int report) {
            auto f = DbfFile::Open(path);
            for (int i = start + 1;; ++i) {
                f->Append({TextOf(i), i});
                Report(report, i);
            }
        });
        const int wait = std::uniform_int_distribution<int>(1, 1500)(rng);
        int value = 0;
        for (int n = 0; n < wait && child.Read(value); ++n)
            reported = value;
        ::usleep(useconds_t(std::uniform_int_distribution<int>(0, 2000)(rng)));
        child.Kill();
        while (child.Read(value))
            reported = value;
        child.Wait();

        auto f = DbfFile::Open(path);
        const uint32_t count = f->RecordCount();
        ASSERT_GE(count, uint32_t(reported));
        ASSERT_LE(count, uint32_t(reported) + 1); // one append may have landed unreported
        const std::vector<int> live = LiveNumbers(path);
        ASSERT_EQ(live.size(), count);
        for (size_t i = 0; i < live.size(); ++i)
            ASSERT_EQ(live[i], int(i + 1));
        reported = int(count);
    }
    EXPECT_GT(reported, 0);
}

// A child packs again and again and is killed at a random moment: the table is the old or the new file,
// complete either way.
TEST(DbfSharing, KilledWhilePackingLeavesTheOldOrTheNewTable) {
    TempFolder tmp;
    const unsigned seed = testsupport::KillSeed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const int records = 3000;
    std::vector<int> expected;
    for (int i = 1; i <= records; ++i)
        if (i % 3 != 0)
            expected.push_back(i);
    for (int round = 0; round < 4; ++round) {
        const QString path = tmp.file(QStringLiteral("P%1.DBF").arg(round));
        MakeTable(path, records, true);
        Child child([&](int report) {
            for (int i = 1;; ++i) {
                DbfFile::Pack(path);
                Report(report, i);
            }
        });
        const int packs = std::uniform_int_distribution<int>(0, 2)(rng);
        int value = 0;
        for (int n = 0; n < packs && child.Read(value); ++n) {
        }
        ::usleep(useconds_t(std::uniform_int_distribution<int>(0, 3000)(rng)));
        child.Kill();
        child.Wait();

        const uint32_t count = DbfFile::Open(path)->RecordCount();
        EXPECT_TRUE(count == uint32_t(records) || count == expected.size()) << count;
        EXPECT_EQ(LiveNumbers(path), expected);
        // The next pack clears what a killed one left behind.
        DbfFile::Pack(path);
        EXPECT_EQ(DbfFile::Open(path)->RecordCount(), expected.size());
        EXPECT_EQ(LiveNumbers(path), expected);
        for (const QString& name : FolderEntries(tmp.path()))
            EXPECT_FALSE(name.contains(".pack-")) << name.toStdString();
    }
}

// Packs replace the file under its name again and again while this process opens it and appends: every
// append must land in the table that stays under the name.
TEST(DbfSharing, AppendsWhilePacksReplaceTheFileAreNeverLost) {
    TempFolder tmp;
    const QString path = tmp.file("R.DBF");
    MakeTable(path, 2000, false);
    Child packer([&](int report) {
        for (int packs = 0;;) {
            try {
                DbfFile::Pack(path);
                Report(report, ++packs);
            } catch (const AppException&) {
                // in use: try again
            }
        }
    });
    std::vector<int> expected;
    for (int i = 1; i <= 2000; ++i)
        expected.push_back(i);
    // Append until the packer has replaced the file a few times.
    int packs = 0;
    for (int i = 2001; packs < 5 || i <= 2050; ++i) {
        for (;;) {
            try {
                DbfFile::Open(path)->Append({TextOf(i), i});
                break;
            } catch (const AppException&) {
                // the packer has it: try again
            }
        }
        expected.push_back(i);
        for (int p; packer.Poll(p);)
            packs = p;
    }
    packer.Kill();
    packer.Wait();
    EXPECT_EQ(LiveNumbers(path), expected);
}

// A writer killed after it rewrote a record and before the index followed leaves an index that is known
// to be out of date when a key moved: the next use rebuilds it with a message, and every tag then holds the
// table's keys in order. When no key moved, the index is current as it is.
TEST(DbfSharing, KilledBetweenAChangedRowAndItsIndexLeavesNoIndexThatOnlyLooksCurrent) {
    db::cdx::SetTagResolver([](const QString& bare) {
        return bare.startsWith(u'I', Qt::CaseInsensitive) ? QStringList{"TEXT", "NR"} : QStringList();
    });
    const ScopeGuard noTags([] { db::cdx::SetTagResolver({}); });
    TempFolder tmp;
    const struct {
        const char* what;
        int field;
        QVariant value;
        bool keyMoves;
    } cases[] = {
        {"a number key moves", 1, 999, true},
        {"a text key moves", 0, QStringLiteral("Aaa"), true},
        {"no key moves", 2, QStringLiteral("anders"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = tmp.file(QStringLiteral("I%1.DBF").arg(&c - cases));
        DbfFile::Create(
            path, {FieldDef::Char("TEXT", 12), FieldDef::Numeric("NR", 8, 0), FieldDef::Char("INFO", 10)});
        {
            auto f = DbfFile::Open(path);
            for (int i = 1; i <= 40; ++i)
                f->Append({TextOf(i), i, QStringLiteral("info")});
        }
        Child writer([&](int) {
            db::SetChangeStepHook([](db::ChangeStep step, const QString&) {
                if (step == db::ChangeStep::UpdateRowWritten)
                    ::raise(SIGKILL);
            });
            DbfFile::Open(path)->Update(7, {{c.field, c.value}});
        });
        const int status = writer.Wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        testsupport::StorageNotices notices;
        auto f = DbfFile::Open(path);
        QByteArray raw;
        ASSERT_TRUE(f->ReadRecord(7, raw));
        EXPECT_EQ(f->Value(raw.constData(), c.field), c.value) << "killed before the row was written";
        std::vector<uint32_t> found;
        ASSERT_TRUE(f->ForEachByTag(c.keyMoves ? f->fields()[size_t(c.field)].name : QStringLiteral("NR"),
                                    c.keyMoves ? c.value : QVariant(7), [&](uint32_t recno, const char*) {
                                        found.push_back(recno);
                                        return true;
                                    }));
        EXPECT_EQ(found, std::vector<uint32_t>{7});
        EXPECT_EQ(notices.texts().size(), c.keyMoves ? 1 : 0) << notices.texts().join('|').toStdString();
        for (const QString& text : notices.texts())
            EXPECT_TRUE(text.startsWith("Der Index '")) << text.toStdString();
        testsupport::ExpectIndexDumpsMatchTable(path, {"TEXT", "NR"});
    }
}

// A writer killed after it wrote a new record and its end mark and before the record count: the program
// does not count the record, and trimming the table (the repair after a killed writer) takes it away for
// every other reader too; the next append takes its place.
TEST(DbfSharing, KilledBetweenARowAndItsCountLeavesARowThatTrimmingTakesAway) {
    TempFolder tmp;
    const QString path = tmp.file("C.DBF");
    MakeTable(path, 5, false);
    const QByteArray before = ReadFile(path);
    Child writer([&](int) {
        db::SetChangeStepHook([](db::ChangeStep step, const QString&) {
            if (step == db::ChangeStep::AppendRowWritten)
                ::raise(SIGKILL);
        });
        DbfFile::Open(path)->Append({TextOf(6), 6});
    });
    const int status = writer.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    auto f = DbfFile::Open(path);
    EXPECT_EQ(f->RecordCount(), 5u);
    const QByteArray killed = ReadFile(path);
    ASSERT_EQ(killed.size(), before.size() + f->recordLength()) << "the row and its end mark are there";
    EXPECT_EQ(killed.mid(before.size() - 1, 1), " ") << "a live row where the end mark was";
    EXPECT_TRUE(f->TrimToRecordCount());
    EXPECT_EQ(ReadFile(path).mid(4), before.mid(4)) << "all but the date as before the killed append";
    EXPECT_EQ(LiveNumbers(path), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(f->Append({TextOf(6), 6}), 6u);
    EXPECT_EQ(LiveNumbers(path), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}
