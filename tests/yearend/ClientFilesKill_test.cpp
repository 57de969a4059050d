#include "core/frames/FrameYEAR.h"
#include "core/model/MandRec.h"
#include "core/model/RestoreJournal.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/FileStore.h"
#include "platform/db/TableReplace.h"
#include "support/ChildProcess.h"
#include "yearend/ClientFiles.h"
#include "yearend/ClientInsert.h"
#include "yearend/ClientMove.h"
#include "yearend/TaggedYears.h"
#include "yearend/YearEndFixture.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <functional>
#include <iostream>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <random>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <vector>

using namespace taggedyears;
using testsupport::ReadFile;

// Whole runs of a backup, a restore and a move, each in a child process killed at a step chosen at random
// among all the steps the run takes (file copies, renames, the restore's journal, record writes).

namespace {

bool g_counting = false;         // between CountSteps and StopCounting
int g_killAt = 0;                // the step that kills the process; 0 never
int g_steps = 0;                 // steps taken so far
std::vector<int> g_journalSteps; // the steps of a restore's journal, counted when not killing

void CountStep() {
    if (++g_steps == g_killAt)
        ::raise(SIGKILL);
}
void OnCopyStep(store::CopyStep) {
    if (g_counting)
        CountStep();
}
void OnMoveStep(TMoveStep) {
    if (g_counting)
        CountStep();
}
void OnInsertStep(TInsertStep) {
    if (g_counting)
        CountStep();
}
void OnJournalStep(TJournalStep) {
    if (!g_counting)
        return;
    CountStep();
    if (g_killAt == 0)
        g_journalSteps.push_back(g_steps);
}
void OnChange(db::ChangeStep, const QString&) {
    CountStep();
}

void OnBackupStep(TBackupStep, int) {
    if (g_counting)
        CountStep();
}

// In a child process: every rename from now on fails with EIO, as on a disk that no longer writes. False
// where the system allows no filter of system calls.
bool FailRenames() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef SYS_rename
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rename, 3, 0),
#else
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat, 3, 0),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

void CountSteps(int killAt) {
    g_killAt = killAt;
    g_steps = 0;
    g_journalSteps.clear();
    g_counting = true;
    db::SetChangeStepHook(OnChange);
}
void StopCounting() {
    g_counting = false;
    db::SetChangeStepHook(nullptr);
}

class ClientFilesKillTest : public YearEndFixture {
protected:
    void SetUp() override {
        YearEndFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(Backup()));
        // AZU_TEST_SEED replays a failed run
        seed_ = testsupport::KillSeed();
        rng_.seed(seed_);
    }
    void TearDown() override {
        StopCounting();
        YearEndFixture::TearDown();
    }

    QString Backup() const { return Root() + "sicherung/"; }

    static void Empty(const QString& folder) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }

    static std::map<QString, QByteArray> Snapshot(const QString& folder) {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            files[name] = ReadFile(folder + name);
        return files;
    }

    // Runs `work` once to count its steps, then `rounds` times in a child killed at a random one of them
    // (every second time one of the journal's steps, where there are any), `reset` before each run and
    // `check` after each kill.
    void KillRuns(int rounds, const std::function<void()>& reset, const std::function<void()>& work,
                  const std::function<void(int step)>& check) {
        reset();
        CountSteps(0);
        work();
        const int total = g_steps;
        const std::vector<int> journalSteps = g_journalSteps;
        StopCounting();
        ASSERT_GT(total, 3);
        for (int round = 0; round < rounds; ++round) {
            int step = std::uniform_int_distribution<int>(1, total)(rng_);
            if (round % 2 == 1 && !journalSteps.empty())
                step = journalSteps[std::uniform_int_distribution<size_t>(0, journalSteps.size() - 1)(rng_)];
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed_ << ", killed at step " << step << " of " << total);
            reset();
            int status = 0;
            {
                testsupport::Child child([&](int) {
                    CountSteps(step);
                    work();
                });
                status = child.Wait();
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
            check(step);
        }
    }

    unsigned seed_ = 0;
    std::mt19937 rng_;
};

} // namespace

// A backup over an earlier one: every file of the backup folder is the earlier backup's or the client's,
// never cut; the client's files are not touched; a restore from it puts each year back wholly of one of
// the two backups.
TEST_F(ClientFilesKillTest, AKilledBackupLeavesEveryFileOldOrNew) {
    std::map<QString, QByteArray> earlier, client;
    const auto reset = [&] {
        Empty(ClientDir());
        Empty(Backup());
        for (int year : {2005, 2006})
            MakeYear(Backup(), "001", year, "alt");
        testsupport::WriteFile(Backup() + "DAT001.INI", "[AZU]\r\nsafe_Path=alt\r\n");
        earlier = Snapshot(Backup());
        for (int year : {2005, 2006})
            MakeYear(ClientDir(), "001", year, "neu");
        testsupport::WriteFile(ClientDir() + "DAT001.INI", "[AZU]\r\nsafe_Path=neu\r\n");
        client = Snapshot(ClientDir());
    };
    const auto backup = [&] {
        const std::vector<TListedFile> files = ListSetFiles(ClientDir(), "A001????.DBF");
        TSetHold hold(ClientDir(), files);
        QStringList names;
        for (const TListedFile& f : files)
            names << f.name;
        BackupFiles(ClientDir(), Backup(), names, {}, {OnCopyStep, OnBackupStep}); // as the form copies
    };
    const QString restored = Root() + "zurueck/";
    KillRuns(8, reset, backup, [&](int) {
        EXPECT_EQ(Snapshot(ClientDir()), client);
        const auto now = Snapshot(Backup());
        for (const auto& [name, bytes] : now) {
            if (name.startsWith("$$")) // a copy's private file, replaced by the next backup
                continue;
            if (name == "ZARNSAFE.LST") // the backup's list, whole (checked by the restore's tests)
                continue;
            const bool old = earlier.count(name) && earlier.at(name) == bytes;
            const bool fresh = client.count(name) && client.at(name) == bytes;
            EXPECT_TRUE(old || fresh) << name.toStdString();
        }
        for (const auto& [name, bytes] : earlier)
            EXPECT_TRUE(now.count(name)) << name.toStdString();
        Empty(restored);
        QStringList names, errors;
        for (const TListedFile& f : ListSetFiles(Backup(), "A001????.DBF"))
            names << f.name;
        RestoreFiles(Backup(), restored, names, &errors);
        EXPECT_EQ(errors, QStringList{});
        for (int year : {2005, 2006}) {
            const QString tags = Tags(restored, "001", year);
            EXPECT_TRUE(tags == Same("alt") || tags == Same("neu")) << year << ": " << tags.toStdString();
        }
    });
    // And run whole, the backup equals the client, and no private file of the killed runs is left.
    backup();
    for (const auto& [name, bytes] : client)
        EXPECT_EQ(ReadFile(Backup() + name), bytes) << name.toStdString();
    EXPECT_EQ(QDir(Backup()).entryList({"$$*"}, QDir::Files | QDir::Hidden), QStringList{})
        << QDir(Backup()).entryList({"$$*"}, QDir::Files | QDir::Hidden).join(' ').toStdString();
}

// How a backup is cut short at one step of its replacement.
enum class TCut {
    Killed,         // the process killed there
    FailingOnce,    // that step fails, and nothing after it
    FailingRenames, // every rename from there on fails with EIO, as on a disk that no longer writes
    FailingSyncs    // every sync from there on fails
};

struct TCutCase {
    bool listed; // the earlier backup made with a list, or before backups kept one
    TCut cut;
    const char* name;
};

// A backup of two years over an earlier one, cut short at each step of its replacement in turn (the list
// written, each file kept aside, each file renamed into place, the list without the replacement). A restore
// from what it left puts back each year wholly of one of the two backups; a backup that fails says so, and
// one that could put the earlier files back leaves the earlier backup as it was.
class BackupCutShortTest : public ClientFilesKillTest, public testing::WithParamInterface<TCutCase> {};

TEST_P(BackupCutShortTest, EachYearRestoresWholeFromOneOfTheTwoBackups) {
    const bool listed = GetParam().listed;
    const TCut cut = GetParam().cut;
    const auto makeClient = [&](const QString& tag) {
        Empty(ClientDir());
        for (int year : {2005, 2006})
            MakeYear(ClientDir(), "001", year, tag);
        testsupport::WriteFile(ClientDir() + "DAT001.INI", ("[AZU]\r\nx=" + tag + "\r\n").toUtf8());
    };
    const auto backup = [&](const TBackupSteps& steps) {
        const std::vector<TListedFile> files = ListSetFiles(ClientDir(), "A001????.DBF");
        TSetHold hold(ClientDir(), files);
        QStringList names;
        for (const TListedFile& f : files)
            names << f.name;
        BackupFiles(ClientDir(), Backup(), names, {}, steps);
    };
    // The folders each run starts from, made once: the earlier backup and the client as the new backup
    // finds it.
    const auto put = [](const QString& folder, const std::map<QString, QByteArray>& files) {
        Empty(folder);
        for (const auto& [name, bytes] : files)
            testsupport::WriteFile(folder + name, bytes);
    };
    Empty(Backup());
    if (listed) {
        makeClient("alt");
        backup({});
        ASSERT_TRUE(QFileInfo::exists(Backup() + "ZARNSAFE.LST"));
    } else {
        for (int year : {2005, 2006})
            MakeYear(Backup(), "001", year, "alt");
        testsupport::WriteFile(Backup() + "DAT001.INI", "[AZU]\r\nx=alt\r\n");
    }
    const std::map<QString, QByteArray> earlier = Snapshot(Backup());
    makeClient("neu");
    const auto fresh = Snapshot(ClientDir());
    const QString restored = Root() + "zurueck/";
    enum : int { Done = 0, Failed = 1, NoFilter = 2 };
    int steps = 0;
    put(Backup(), earlier);
    backup({{}, [&](TBackupStep, int) { ++steps; }});
    ASSERT_EQ(steps, 35); // the list, then 17 files (two years' tables and indexes, the settings) each
                          // kept and renamed
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE(testing::Message() << "cut at step " << at << " of " << steps);
        put(Backup(), earlier);
        put(ClientDir(), fresh);
        int outcome = -1, status = 0;
        {
            testsupport::Child child([&](int fd) {
                int step = 0;
                const auto cutThere = [&](TBackupStep, int) {
                    if (++step != at)
                        return;
                    if (cut == TCut::Killed)
                        ::raise(SIGKILL);
                    if (cut == TCut::FailingOnce)
                        throw AppException("gestört");
                    if (cut == TCut::FailingSyncs)
                        store::SetFailingSyncForTest(Backup());
                    else if (!FailRenames())
                        testsupport::Report(fd, NoFilter);
                };
                try {
                    backup({{}, cutThere});
                    testsupport::Report(fd, Done);
                } catch (const AppException&) {
                    testsupport::Report(fd, Failed);
                }
            });
            child.Read(outcome);
            status = child.Wait();
        }
        if (outcome == NoFilter)
            GTEST_SKIP() << "no system call filter can be set here";
        if (cut == TCut::Killed) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        } else {
            EXPECT_EQ(outcome, Failed);
        }
        if (cut == TCut::FailingOnce)
            for (const auto& [name, bytes] : earlier)
                if (name != "ZARNSAFE.LST") {
                    EXPECT_EQ(ReadFile(Backup() + name), bytes) << name.toStdString();
                }
        Empty(restored);
        QStringList names;
        for (const TListedFile& f : ListSetFiles(Backup(), "A001????.DBF", "AZUW"))
            names << f.name;
        QStringList errors;
        RestoreFiles(Backup(), restored, names, &errors);
        EXPECT_EQ(errors, QStringList{});
        for (int year : {2005, 2006}) {
            const QString tags = Tags(restored, "001", year);
            EXPECT_TRUE(tags == Same("alt") || tags == Same("neu")) << year << ": " << tags.toStdString();
            if (cut == TCut::FailingOnce) {
                EXPECT_EQ(tags, Same("alt")) << year;
            }
        }
        EXPECT_EQ(QDir(Backup()).entryList({"$$*"}, QDir::Files | QDir::Hidden), QStringList{});
    }
}

// Each way of cutting over an earlier backup with a list; a named step and a failing call also over one
// made before backups kept one.
INSTANTIATE_TEST_SUITE_P(EarlierBackup, BackupCutShortTest,
                         testing::Values(TCutCase{true, TCut::Killed, "ListedKilled"},
                                         TCutCase{true, TCut::FailingOnce, "ListedFailingOnce"},
                                         TCutCase{true, TCut::FailingRenames, "ListedFailingRenames"},
                                         TCutCase{true, TCut::FailingSyncs, "ListedFailingSyncs"},
                                         TCutCase{false, TCut::Killed, "UnlistedKilled"},
                                         TCutCase{false, TCut::FailingRenames, "UnlistedFailingRenames"}),
                         [](const testing::TestParamInfo<TCutCase>& info) {
                             return std::string(info.param.name);
                         });

// A restore of two years and their recomputation: every table old or new, never cut; after the next
// opening of the client's years each year is wholly old or wholly new, a new one with its old tables as
// ".OLD"; run again, the restore completes with its sums.
TEST_F(ClientFilesKillTest, AKilledRestoreLeavesEachYearOldOrNewAfterTheNextOpening) {
    for (int year : {2005, 2006})
        MakeYear(Backup(), "001", year, "neu");
    testsupport::WriteFile(Backup() + "DAT001.INI", "[AZU]\r\nx=neu\r\n");
    QStringList names{"DAT001.INI"};
    for (int year : {2005, 2006})
        for (QChar letter : kLetters)
            names << BuildClientYearFileName("001", year, letter);
    const auto reset = [&] {
        Empty(ClientDir());
        for (int year : {2005, 2006})
            MakeYear(ClientDir(), "001", year, "alt");
        testsupport::WriteFile(ClientDir() + "DAT001.INI", "[AZU]\r\nx=alt\r\n");
    };
    const auto restore = [&] {
        RestoreFiles(Backup(), ClientDir(), names, nullptr, {OnCopyStep, OnJournalStep});
        RecomputeYears(ClientDir(), "001", {2005, 2006});
    };
    int mixedSeen = 0;
    KillRuns(8, reset, restore, [&](int) {
        for (int year : {2005, 2006}) {
            SCOPED_TRACE(year);
            const QString tags = Tags(ClientDir(), "001", year);
            EXPECT_FALSE(tags.contains("cut") || tags.contains("missing")) << tags.toStdString();
            mixedSeen += tags != Same("alt") && tags != Same("neu");
        }
        EXPECT_EQ(FindClientYears(ClientDir(), "001"), (QList<int>{2006, 2005}));
        for (int year : {2005, 2006}) {
            SCOPED_TRACE(year);
            const QString tags = Tags(ClientDir(), "001", year);
            EXPECT_TRUE(tags == Same("alt") || tags == Same("neu")) << tags.toStdString();
            if (tags == Same("neu"))
                for (QChar letter : kLetters) {
                    const QString table = File(BuildClientYearFileName("001", year, letter));
                    EXPECT_EQ(Tag(db::OldCopyPath(table), letter), "alt") << letter.toLatin1();
                }
        }
        EXPECT_EQ(QDir(ClientDir()).entryList({"*.JNL"}, QDir::Files | QDir::Hidden), QStringList{});
        EXPECT_EQ(RestoreFiles(Backup(), ClientDir(), names).size(), names.size());
        RecomputeYears(ClientDir(), "001", {2005, 2006});
        for (int year : {2005, 2006}) {
            EXPECT_EQ(Tags(ClientDir(), "001", year), Same("neu"));
            EXPECT_EQ(RowsOf(File(BuildClientYearFileName("001", year, 'O')), {"KBR"}),
                      QStringList{"200.00"});
            EXPECT_EQ(RowsOf(File(BuildClientYearFileName("001", year, 'R')), {"ABR"}),
                      QStringList{"1200.00"});
        }
        EXPECT_EQ(ReadFile(File("DAT001.INI")), "[AZU]\r\nx=neu\r\n");
    });
    std::cout << mixedSeen << " kills left a year mixed until its next opening" << std::endl;
}

// A move of client 007 to 012: after the next start the client is reachable under exactly one number, the
// number of its row, with its year whole under it; the other client's row stays.
TEST_F(ClientFilesKillTest, AKilledMoveLeavesTheClientUnderOneNumber) {
    const QString master = DataDir() + "EAFSTAXY.DBF";
    const QString from = DataDir() + "007/";
    const auto reset = [&] {
        for (const QString& folder : {QString("007"), QString("012")})
            QDir(DataDir() + folder).removeRecursively();
        QFile::remove(DataDir() + "MOVE012.JNL");
        QFile::remove(master);
        ASSERT_TRUE(CreateTableFmt(master, kCreateMandant, false));
        AddMasterRow(master, "003");
        AddMasterRow(master, "007");
        Empty(from);
        MakeYear(from, "007", 2005, "alt");
        testsupport::WriteFile(from + "DAT007.INI", "[AZU]\r\n");
    };
    KillRuns(
        12, reset, [&] { MoveClientFiles(DataDir(), "007", "012", OnMoveStep); },
        [&](int) {
            RollForwardMoves(DataDir()); // the next start
            const bool moved = SqlExistsFile(master, "FNR", "012");
            EXPECT_NE(moved, SqlExistsFile(master, "FNR", "007"));
            EXPECT_TRUE(SqlExistsFile(master, "FNR", "003"));
            const QString fnr = moved ? "012" : "007";
            const QString folder = DataDir() + fnr + "/";
            EXPECT_EQ(FindClientYears(folder, fnr), QList<int>{2005});
            EXPECT_EQ(Tags(folder, fnr, 2005), Same("alt"));
            EXPECT_TRUE(QFileInfo::exists(folder + "DAT" + fnr + ".INI"));
        });
}

// An insert of client 007 from another data folder: after the next opening of the data folder, or after
// the insert is tried again, the client is either absent (no row, no folder, nothing of the insert left)
// and can be inserted, or present with both its years whole; nothing else of the data folder is touched.
TEST_F(ClientFilesKillTest, AKilledInsertEndsAbsentAndInsertableOrWhole) {
    const QString master = DataDir() + "EAFSTAXY.DBF";
    const QString source = Root() + "anderer/AZU/007/";
    Empty(source);
    for (int year : {2005, 2006})
        MakeYear(source, "007", year, "neu");
    testsupport::WriteFile(source + "A007AZUW.DBF", "[EAFSTAXY.007]\r\nFNR=007\r\nFIRMA=Beta KG\r\n");
    const AppendRestore restore = [](const QString& from, const QString& to, const QString&,
                                     const QString& fnr, const QString&) {
        QStringList names;
        for (const TListedFile& f : ListSetFiles(from, "A" + fnr + "????.DBF", "AZU"))
            if (!f.name.endsWith(".CDX")) // built anew
                names << f.name;
        if (RestoreFiles(from, to, names, nullptr, {OnCopyStep, OnJournalStep}).size() != names.size())
            return 0;
        RecomputeYears(to, fnr, {2005, 2006});
        return 9999;
    };
    const auto insert = [&] { InsertClient(DataDir(), source + "A007AZUW.DBF", restore, OnInsertStep); };
    std::map<QString, QByteArray> client001;
    const auto reset = [&] {
        for (const QString& name :
             QDir(DataDir()).entryList({".007*", "$$*"}, QDir::AllEntries | QDir::Hidden))
            QFileInfo(DataDir() + name).isDir() ? void(QDir(DataDir() + name).removeRecursively())
                                                : void(QFile::remove(DataDir() + name));
        QDir(DataDir() + "007").removeRecursively();
        QFile::remove(master);
        ASSERT_TRUE(CreateTableFmt(master, kCreateMandant, false));
        AddMasterRow(master, "003");
        Empty(ClientDir());
        MakeYear(ClientDir(), "001", 2005, "alt");
        testsupport::WriteFile(DataDir() + "NOTIZ.TXT", "not the insert's");
        client001 = Snapshot(ClientDir());
    };
    const auto whole = [&] {
        EXPECT_EQ(FindClientYears(DataDir() + "007/", "007"), (QList<int>{2006, 2005}));
        for (int year : {2005, 2006})
            EXPECT_EQ(Tags(DataDir() + "007/", "007", year), Same("neu")) << year;
    };
    int present = 0, absent = 0;
    KillRuns(16, reset, insert, [&](int step) {
        if (step % 2 == 0) {
            const QString error = testsupport::ErrorOf(insert);
            EXPECT_TRUE(error.isEmpty() || error.contains("existiert bereits")) << error.toStdString();
            EXPECT_TRUE(SqlExistsFile(master, "FNR", "007"));
        } else {
            FinishClientInserts(DataDir());
        }
        RollForwardMoves(DataDir()); // the opening's filling of the client list, which takes the leftovers
        EXPECT_EQ(QDir(DataDir()).entryList({".007*", "$$*"}, QDir::AllEntries | QDir::Hidden), QStringList{})
            << QDir(DataDir())
                   .entryList({".007*", "$$*"}, QDir::AllEntries | QDir::Hidden)
                   .join(' ')
                   .toStdString();
        EXPECT_TRUE(SqlExistsFile(master, "FNR", "003"));
        EXPECT_EQ(Snapshot(ClientDir()), client001);
        EXPECT_EQ(ReadFile(DataDir() + "NOTIZ.TXT"), "not the insert's");
        if (SqlExistsFile(master, "FNR", "007")) {
            ++present;
            whole();
        } else {
            ++absent;
            EXPECT_FALSE(QFileInfo::exists(DataDir() + "007"));
            EXPECT_EQ(testsupport::ErrorOf(insert), "");
            EXPECT_TRUE(SqlExistsFile(master, "FNR", "007"));
            whole();
        }
        EXPECT_EQ(SqlCountFile(master, "(fnr = '007')"), 1);
    });
    std::cout << present << " kills ended with the client present, " << absent << " absent" << std::endl;
}
