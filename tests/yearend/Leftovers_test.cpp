#include "core/frames/FrameYEAR.h"
#include "core/model/Leftovers.h"
#include "platform/base/FileStore.h"
#include "platform/db/TableReplace.h"
#include "support/ChildProcess.h"
#include "yearend/ClientFiles.h"
#include "yearend/NewYear.h"
#include "yearend/Renumber.h"
#include "yearend/YearCopy.h"
#include "yearend/YearEndFixture.h"

#include <QRandomGenerator>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using testsupport::FolderEntries;
using testsupport::ReadFile;

namespace {

class LeftoversTest : public YearEndFixture {
protected:
    QString Year(int year, QChar letter) const { return File(BuildClientYearFileName("001", year, letter)); }

    void MakeYear(int year, int bookings) {
        MakeTable(Year(year, 'P'), CurrentFields(TTableKind::Gliederung), {{"GNR=  1", "GART=1"}});
        MakeTable(Year(year, 'O'), CurrentFields(TTableKind::Konten),
                  {{"KNR=4000", "GNR=  1", "KART=E", "KEA=1", "KBR=12.34"}});
        MakeTable(Year(year, 'R'), CurrentFields(TTableKind::Belegart),
                  {{"BBA=01", "ABE_LANG=Kassa", "AART=T", "ASALDO=T", "ABR=10.00", "AFWC=EUR"}});
        std::vector<QStringList> rows;
        for (int i = 1; i <= bookings; ++i)
            rows.push_back({QStringLiteral("JAHR=%1").arg(year), "BDA=" + QString::number(year) + "0301",
                            "KNR=4000", "BBA=01", QStringLiteral("BBN=%1").arg(i, 4, 10, QLatin1Char('0')),
                            QStringLiteral("BTE=Buchung %1").arg(i), "BBR=1.00",
                            QStringLiteral("REC_NO=%1").arg(i)});
        MakeTable(Year(year, 'U'), CurrentFields(TTableKind::Buchungen), rows);
    }

    TNewYearJob Job(int year) const {
        TNewYearJob job;
        job.clientFolder = ClientDir();
        job.fnr = "001";
        job.year = year;
        job.currency = job.mandCurrency = "EUR";
        job.updateMand = [](const QString&) {};
        return job;
    }

    // The rows of the year's four tables; an empty list for a table that is not there.
    std::vector<QStringList> Rows(int year) const {
        std::vector<QStringList> rows;
        for (QChar letter : {u'P', u'O', u'R', u'U'}) {
            const QString path = Year(year, letter);
            rows.push_back(QFileInfo::exists(path) ? RowsOf(path, AllColumns(KindOfLetter(letter)))
                                                   : QStringList());
        }
        return rows;
    }

    // What the opening of the client's years must leave: no private name, and no file with a second name.
    void ExpectNothingLeft() const {
        for (const QString& name : FolderEntries(ClientDir())) {
            EXPECT_FALSE(name.startsWith("$$") || name.startsWith('.')) << name.toStdString();
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(ClientDir() + name).constData(), &st), 0);
            EXPECT_EQ(st.st_nlink, 1u) << name.toStdString();
        }
    }

    // How many syncs `run` makes.
    static int SyncsOf(const std::function<void()>& run) {
        int syncs = 0;
        store::SetSyncHookForTest([&syncs](const QString&) { ++syncs; });
        run();
        store::SetSyncHookForTest({});
        return syncs;
    }

    // Runs `run` in a child killed just before its `at`-th sync.
    static void KilledAtSync(int at, const std::function<void()>& run) {
        testsupport::Child child([&](int) {
            int syncs = 0;
            store::SetSyncHookForTest([&](const QString&) {
                if (++syncs == at)
                    ::raise(SIGKILL);
            });
            run();
        });
        child.Wait();
    }
};

// A process of this machine that runs no more.
pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

void MakeOld(const QString& path) {
    struct utimbuf times {
        1'600'000'000, 1'600'000'000
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

constexpr int kNoNamespaces = 77; // the system gives a test no namespaces of its own
constexpr int kPaused = 1;        // the first workstation stopped at its pause point

// Runs `body` as another workstation: in a child with its own PID namespace, its own /proc (so the processes
// of this machine are not seen) and the host name `host`. Answers its exit code: 0 done, 2 raised.
int AsWorkstation(const QByteArray& host, const std::function<void()>& body) {
    testsupport::Child child([&](int) {
        if (!testsupport::EnterNamespaces(CLONE_NEWUTS | CLONE_NEWPID | CLONE_NEWNS) ||
            ::sethostname(host.constData(), size_t(host.size())) != 0)
            ::_exit(kNoNamespaces);
        const pid_t inner = ::fork();
        if (inner == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
                ::_exit(kNoNamespaces);
            int code = 0;
            try {
                body();
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(inner, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
    });
    const int status = child.Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The one rule: a private name whose owner holds the folder no more goes (its process ended, or its work
// is over), a second name of a live table too; one of a process at work there, or without an owner, stays
// while it may be in use.
TEST_F(LeftoversTest, TheOpeningRemovesWhatNobodyCanBeUsing) {
    MakeYear(2024, 3);
    const QString live = Year(2024, 'U');
    const QString host = store::WorkstationTag();
    const pid_t dead = DeadPid();
    const pid_t idle = ::getppid(); // runs, but holds nothing in the folder
    testsupport::Child working([&](int fd) {
        const store::PrivateHold hold(ClientDir());
        testsupport::Report(fd, int(::getpid()));
        ::pause();
    });
    int running = 0;
    ASSERT_TRUE(working.Read(running));
    struct Case {
        QString name;
        bool linked; // a second name of the live bookings table
        bool old;    // older than a minute
        bool stays;
    };
    const Case cases[] = {
        {QStringLiteral("$$%1-0@%2.DBF").arg(dead).arg(host), true, false, false},
        {QStringLiteral(".A001Y24U.DBF.old-%1-1@%2").arg(dead).arg(host), true, false, false},
        {QStringLiteral("$$.A001Y24U.DBF.old-%1-2@%2.%1-3@%2.keep~").arg(dead).arg(host), true, false, false},
        {QStringLiteral(".A001Y24U.DBF.replace-%1-4@%2").arg(dead).arg(host), false, false, false},
        {QStringLiteral(".A001Y24U.CDX.new-%1-5@%2").arg(dead).arg(host), false, false, false},
        {QStringLiteral("$$A001Y23P.OLD.%1-6@%2.keep~").arg(dead).arg(host), false, false, false},
        // this process's own, left by an operation that failed before
        {QStringLiteral("$$A001Y23P.OLD.%1-9@%2.keep~").arg(::getpid()).arg(host), false, false, false},
        {QStringLiteral(".A001Y24U.DBF.replace-%1-7@%2").arg(running).arg(host), false, false, true},
        {QStringLiteral("$$REST_%1@%2_A001Y24P.DBF").arg(running).arg(host), false, true, true},
        {QStringLiteral(".A001Y24U.DBF.replace-%1-10@%2").arg(idle).arg(host), false, false, false},
        {QStringLiteral("$$REST_%1@%2_A001Y24P.DBF").arg(dead).arg(host), false, true, false},
        {QStringLiteral("$$%1@%2.own").arg(dead).arg(host), false, false, false}, // a hold it left
        // an older run's name, without a workstation
        {QStringLiteral(".A001Y24U.DBF.replace-%1-8@anderer-PC").arg(dead), false, false, true},
        {QStringLiteral("$$LAX26V.DBF"), false, false, true},
        {QStringLiteral("$$LAX26W.DBF"), false, true, false},
        {QStringLiteral("$$REST_A001Y24O.DBF"), false, true, false},
    };
    for (const Case& c : cases) {
        const QString path = File(c.name);
        if (c.linked)
            ASSERT_EQ(::link(QFile::encodeName(live).constData(), QFile::encodeName(path).constData()), 0);
        else
            testsupport::WriteFile(path, "x");
        if (c.old)
            MakeOld(path);
    }
    const QByteArray table = ReadFile(live);
    const QList<int> years = FindClientYears(ClientDir(), "001");
    EXPECT_EQ(years, QList<int>{2024});
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(File(c.name)), c.stays) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(File(store::HoldName({host, running}))));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(live).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(ReadFile(live), table);
}

// A rollover into a new year killed before each of its syncs (inside the publishing of each new table, of
// its index and of the sums mark), then the client's years opened: each new table is there whole or not at
// all, no private file stays and no table has a second name.
TEST_F(LeftoversTest, ARolloverKilledAtEachSyncLeavesNothingAfterTheOpening) {
    MakeYear(2023, 5);
    RunNewYear(Job(2023));
    const std::vector<QStringList> complete = Rows(2024);
    ASSERT_FALSE(complete[1].isEmpty());
    const auto clear = [&] {
        for (const QString& name : FolderEntries(ClientDir()))
            if (!name.contains("Y23"))
                QFile::remove(File(name));
    };
    clear();
    const int syncs = SyncsOf([&] { RunNewYear(Job(2023)); });
    ASSERT_GE(syncs, 8) << "each new table synced before its name and its folder after";
    for (int at = 1; at <= syncs; ++at) {
        SCOPED_TRACE(testing::Message() << "killed before sync " << at << " of " << syncs);
        clear();
        KilledAtSync(at, [&] { RunNewYear(Job(2023)); });
        FindClientYears(ClientDir(), "001");
        ExpectNothingLeft();
        const std::vector<QStringList> rows = Rows(2024);
        for (size_t t = 0; t < rows.size(); ++t) {
            if (!rows[t].isEmpty()) {
                EXPECT_EQ(rows[t], complete[t]) << t;
            }
        }
        if (HasFailure())
            break;
    }
}

// A table replaced with its old file kept as ".OLD", killed before each sync and at random moments (the
// seed printed): after the opening the table holds every old row or every new one, no private file stays
// and no table has a second name.
TEST_F(LeftoversTest, AReplacementKilledAnywhereLeavesNothingAfterTheOpening) {
    const uint32_t seed = testsupport::KillSeed();
    QRandomGenerator random(seed);
    MakeYear(2024, 3000);
    const QString path = Year(2024, 'U');
    const QByteArray start = ReadFile(path);
    const QStringList columns = AllColumns(TTableKind::Buchungen);
    const QStringList before = RowsOf(path, columns);
    const auto replace = [&] {
        db::ReplaceTable(
            path, CurrentFields(TTableKind::Buchungen), [](db::DbfFile& old, db::DbfFile& built) {
                return db::CopyLiveRows(old, built) + db::CopyLiveRows(old, built); // every row twice
            });
    };
    const auto startAgain = [&] {
        for (const QString& name : FolderEntries(ClientDir()))
            if (name.contains("A001Y24U", Qt::CaseInsensitive))
                QFile::remove(File(name));
        testsupport::WriteFile(path, start);
    };
    const int syncs = SyncsOf(replace);
    const QStringList after = RowsOf(path, columns);
    ASSERT_EQ(after.size(), 2 * before.size());
    ASSERT_GE(syncs, 4);
    const auto check = [&] {
        FindClientYears(ClientDir(), "001");
        ExpectNothingLeft();
        const QStringList rows = RowsOf(path, columns);
        EXPECT_TRUE(rows == before || rows == after);
        const QString old = db::OldCopyPath(path);
        if (rows == after && QFileInfo::exists(old)) {
            EXPECT_EQ(ReadFile(old), start);
        }
    };
    for (int at = 1; at <= syncs; ++at) {
        SCOPED_TRACE(testing::Message() << "killed before sync " << at << " of " << syncs);
        startAgain();
        KilledAtSync(at, replace);
        check();
        if (HasFailure())
            return;
    }
    startAgain();
    QElapsedTimer clock;
    clock.start();
    replace();
    const qint64 wholeUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
    for (int trial = 0; trial < 6; ++trial) {
        const qint64 killAfterUs = qint64(random.bounded(quint32(wholeUs)));
        SCOPED_TRACE(testing::Message() << "killed after " << killAfterUs << " us");
        startAgain();
        {
            testsupport::Child child([&](int fd) {
                testsupport::Report(fd, 0);
                replace();
            });
            int started = 0;
            ASSERT_TRUE(child.Read(started));
            ::usleep(useconds_t(killAfterUs));
            child.Kill();
            child.Wait();
        }
        check();
        if (HasFailure())
            return;
    }
}

// One workstation stops in a renumbering (its new bookings table written beside the old one) or in a
// restore (a table's copy written, not yet in place), its private files left unwritten for minutes; another
// one, in a PID namespace of its own, opens the client. Their host names agree, agree after being cut to
// 20 characters, or differ. The first, let go on, finishes right; killed instead, what it left goes at
// the next opening.
TEST_F(LeftoversTest, AnOpeningElsewhereLeavesARunningOperationsFilesAndTakesADeadOnes) {
    const QString backup = Root() + "sicherung/";
    ASSERT_TRUE(QDir().mkpath(backup));
    const QStringList names = {"A001Y24P.DBF", "A001Y24O.DBF", "A001Y24R.DBF", "A001Y24U.DBF"};
    const TYearFiles files{Year(2024, 'U'), Year(2024, 'O'), Year(2024, 'R'), 2024, {}, {}};
    struct Operation {
        const char* name;
        // runs it, calling `pause` once at its pause point
        std::function<void(const std::function<void()>& pause)> run;
        // what it changes in the year, and what that is once it is done
        std::function<std::vector<QStringList>()> state, done;
    };
    std::vector<QStringList> backedUp;
    const Operation operations[] = {
        {"renumbering",
         [&](const std::function<void()>& pause) {
             store::SetSyncHookForTest([&](const QString& path) {
                 // the new table written whole beside the old one
                 if (QFileInfo(path).fileName().startsWith(".A001Y24U.DBF.replace-") &&
                     !path.contains(".new-"))
                     pause();
             });
             RenumberBookings(files, {"01", 2024, 1, 12, TNumbering::Continuous, 101});
         },
         [&] { return std::vector<QStringList>{RowsOf(Year(2024, 'U'), {"BBN"})}; },
         [&] {
             return std::vector<QStringList>{{"0101", "0102", "0103", "0104", "0105"}};
         }},
        {"restore",
         [&](const std::function<void()>& pause) {
             QStringList errors;
             TRestoreSteps steps;
             steps.copy = [&](store::CopyStep step) {
                 if (step == store::CopyStep::Written)
                     pause();
             };
             RestoreFiles(backup, ClientDir(), names, &errors, steps);
             if (!errors.isEmpty())
                 throw std::runtime_error(errors.join('\n').toStdString());
         },
         [&] { return Rows(2024); }, [&] { return backedUp; }},
    };
    const struct {
        QByteArray first, second;
    } hosts[] = {
        {"BUCHHALTUNG", "BUCHHALTUNG"},                               // cloned machines
        {"BUCHHALTUNG-ARBEITSPLATZ-1", "BUCHHALTUNG-ARBEITSPLATZ-2"}, // one name after the cut
        {"BUCHHALTUNG", "EMPFANG"},
    };
    const auto open = [&] { FindClientYears(ClientDir(), "001"); };
    for (const Operation& operation : operations) {
        for (const auto& h : hosts) {
            for (const bool killed : {false, true}) {
                SCOPED_TRACE(testing::Message() << operation.name << " on " << h.first.constData() << ", "
                                                << h.second.constData() << " opens; first "
                                                << (killed ? "killed" : "let go on"));
                for (const QString& name : FolderEntries(ClientDir()))
                    QFile::remove(File(name));
                MakeYear(2024, 3);
                for (const QString& name : names) {
                    QFile::remove(backup + name);
                    ASSERT_TRUE(QFile::copy(File(name), backup + name));
                    MakeOld(backup + name); // a copy keeps its source's time
                }
                backedUp = Rows(2024);
                for (const QString& name : FolderEntries(ClientDir()))
                    QFile::remove(File(name));
                MakeYear(2024, 5); // what the restore puts back the backup over
                const std::vector<QStringList> before = operation.state();
                int go[2];
                ASSERT_EQ(::pipe(go), 0);
                testsupport::Child first([&](int report) {
                    ::close(go[1]);
                    if (!testsupport::EnterNamespaces(CLONE_NEWUTS) ||
                        ::sethostname(h.first.constData(), size_t(h.first.size())) != 0) {
                        testsupport::Report(report, kNoNamespaces);
                        return;
                    }
                    bool paused = false;
                    operation.run([&] {
                        if (paused)
                            return;
                        paused = true;
                        testsupport::Report(report, kPaused);
                        char byte = 0;
                        if (::read(go[0], &byte, 1) != 1)
                            ::_exit(4);
                    });
                });
                ::close(go[0]);
                int said = 0;
                ASSERT_TRUE(first.Read(said));
                if (said == kNoNamespaces) {
                    ::close(go[1]);
                    GTEST_SKIP() << "no namespaces of its own for a test here";
                }
                ASSERT_EQ(said, kPaused);
                bool privateFiles = false;
                for (const QString& name : FolderEntries(ClientDir()))
                    if (name.startsWith("$$") || name.startsWith('.')) {
                        MakeOld(File(name)); // not written for minutes
                        privateFiles = true;
                    }
                EXPECT_TRUE(privateFiles);
                EXPECT_EQ(AsWorkstation(h.second, open), 0);
                if (!killed) {
                    EXPECT_EQ(::write(go[1], "g", 1), 1);
                    const int status = first.Wait();
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                    EXPECT_EQ(operation.state(), operation.done());
                } else {
                    first.Kill();
                    first.Wait();
                    EXPECT_EQ(AsWorkstation(h.second, open), 0);
                    EXPECT_EQ(operation.state(), before);
                }
                ::close(go[1]);
                ExpectNothingLeft();
                if (HasFailure())
                    return;
            }
        }
    }
}
