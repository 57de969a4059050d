#include "../SplitFixture.h"

#include "bookkeeping/booking/BuchMaint.h"
#include "bookkeeping/booking/BuchPost.h"
#include "bookkeeping/booking/BuchSplit.h"
#include "bookkeeping/booking/BuchStorno.h"
#include "bookkeeping/exchange/BuchExport.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "platform/db/CdxIndex.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "support/ChildProcess.h"
#include "support/DataFolderFixture.h"
#include "support/IndexDump.h"
#include "support/TestWorker.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <csignal>
#include <functional>
#include <map>
#include <random>
#include <sys/resource.h>

namespace {

using testsupport::ScriptedMessages;

class SumsMarkTest : public SplitFixture {
protected:
    TBuchPoster Poster() { return TBuchPoster(files_, Money::FromDouble(tax_.MaxRate)); }

    // The account sums and the booking type's balance equal those of the stored bookings.
    void ExpectSumsOfBookings() { ExpectSumsOf(StoredRows(), {"1000", "1100", "4000"}); }

    // Every record of the year's three tables reads.
    void ExpectTablesReadable() {
        for (const QString& path : {files_.buch, files_.konto, files_.beleg}) {
            SCOPED_TRACE(path.toStdString());
            try {
                auto file = db::DbfFile::Open(path, db::OpenMode::Shared, true);
                db::RecordScan scan(*file);
                for (scan.Start(); scan.Next();)
                    for (int f = 0; f < int(file->fields().size()); ++f)
                        scan.Value(f);
            } catch (const AppException& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }

    // Every tag of the bookings' index file, as another xBase tool reads it, holds the table's keys in
    // order.
    void ExpectIndexSorted() {
        testsupport::ExpectIndexDumpsMatchTable(files_.buch, {"CHRON", "KNR", "BBA", "REC_NO"});
    }

#ifdef AZU_TEST_WORKER
    // Runs the test workstation on the year with `arguments` after the work's name, killed at the moment
    // `killAt` names; answers whether it died there (and not by an error of its own).
    bool RunKilledWorker(const QString& work, const QStringList& arguments, const char* killAt) {
        QProcess worker;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("AZU_TEST_KILL_AT"), QString::fromLatin1(killAt));
        worker.setProcessEnvironment(environment);
        worker.start(QStringLiteral(AZU_TEST_WORKER),
                     QStringList{work, QFileInfo(files_.buch).path()} + arguments);
        if (!worker.waitForStarted(-1))
            return false;
        worker.write("\n");
        worker.waitForFinished(-1);
        const bool killed = worker.exitStatus() == QProcess::CrashExit;
        EXPECT_TRUE(killed) << worker.readAllStandardError().constData();
        return killed;
    }
#endif

    // Three bookings out of date order, with the running balances of type 01 from 1 000.00.
    void PostThreeAndTheirBalances() {
        PostOrdinary("4000", "200.00", "Einkauf", QDate(2024, 4, 2));
        PostOrdinary("1000", "500.00", "Verkauf", QDate(2024, 2, 1));
        PostOrdinary("1100", "9.00", "Zinsen", QDate(2024, 3, 1));
        RecalcBelegRunningBalance(files_, "01", true, M("1000.00"));
    }

    // Sums of account 1000 and booking type 01 as a killed writer leaves them: out of step with the rows.
    void SpoilSums() {
        SqlUpdateFile(files_.konto, "kbr = 1, kne = 2, kst = 3, srec = 4", "knr = '1000'");
        SqlUpdateFile(files_.beleg, "abr = 5, srec = 6", "bba = '01'");
    }
};

// Every writer stops where a killed one would: its rows written, its sums not yet.
class Interrupted {
public:
    Interrupted() {
        SetSumsWriterInterruption([] { RaiseError(QStringLiteral("unterbrochen")); });
    }
    ~Interrupted() { SetSumsWriterInterruption({}); }
    Interrupted(const Interrupted&) = delete;
    Interrupted& operator=(const Interrupted&) = delete;
};

// The mark is what makes the sums be recomputed: without it a year is trusted as it is, with it the next
// writer and the next opening recompute before anything else, and remove it.
TEST_F(SumsMarkTest, AMarkedYearIsRecomputedByTheNextWriterOrOpening) {
    auto poster = Poster();
    auto a = Start("1000", QDate(2024, 3, 1), "Erlös");
    a.SetGross(M("120.00"), true);
    poster.PostNew(a.RowToPost());
    auto b = Start("4000", QDate(2024, 3, 2), "Einkauf");
    b.SetGross(M("60.00"), true);
    poster.PostNew(b.RowToPost());
    EXPECT_FALSE(SumsMarked(files_.buch)); // a whole posting leaves no mark
    ExpectSumsOfBookings();

    SpoilSums();
    EXPECT_FALSE(RepairMarkedYear(files_));
    EXPECT_EQ(Sums("1000").kbr, M("1.00")); // unmarked: left alone

    // the next opening
    MarkSumsOpen(files_.buch);
    EXPECT_TRUE(QFileInfo::exists(SumsMarkPath(files_.buch)));
    EXPECT_TRUE(RepairMarkedYear(files_));
    EXPECT_FALSE(SumsMarked(files_.buch));
    ExpectSumsOfBookings();

    // the next writer: its own account is another, yet every sum of the year comes right
    SpoilSums();
    MarkSumsOpen(files_.buch);
    auto c = Start("1100", QDate(2024, 3, 3), "Zinsen");
    c.SetGross(M("7.00"), true);
    poster.PostNew(c.RowToPost());
    EXPECT_FALSE(SumsMarked(files_.buch));
    ExpectSumsOfBookings();

    // and a correction
    SpoilSums();
    MarkSumsOpen(files_.buch);
    const auto rows = StoredRows();
    TBuchEntry fix = NewEntry();
    fix.StartCorrection(rows[2], LoadKontoRec(files_.konto, "1100"));
    fix.SetGross(M("8.00"), true);
    poster.Correct(fix.RowToPost());
    EXPECT_FALSE(SumsMarked(files_.buch));
    ExpectSumsOfBookings();
}

// Each writer of rows and sums, stopped between its rows and its sums, leaves the year marked, and the
// next opening brings every sum and balance back in step with the rows. Whole, from a marked year with
// spoilt sums, the same writer first repairs the year and leaves no mark.
TEST_F(SumsMarkTest, EveryWriterStoppedBeforeItsSumsLeavesAMarkThatTheNextOpeningRepairs) {
    ScriptedMessages quiet;
    SqlInsertFile(files_.beleg, "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                                "VALUES ('02','Bank',True,True,False,'',0.00,0.00,50.00,0.00,'EUR','0',0)");
    testsupport::TempFolder exportFolder;
    const QString exportFile = exportFolder.file(BuildClientYearFileName("001", 2024, 'E'));
    TBuchRec target; // what the writer works on, from the case's preparation

    const struct {
        const char* writer;
        std::function<void()> prepare, write;
    } cases[] = {
        {"posting", [] {}, [&] { PostOrdinary("1000", "120.00", "Erlös", QDate(2024, 2, 1)); }},
        {"correction", [&] { target = PostOrdinary("4000", "60.00", "Einkauf"); },
         [&] {
             TBuchEntry fix = NewEntry();
             fix.StartCorrection(target, LoadKontoRec(files_.konto, "4000"));
             fix.SetGross(M("70.00"), true);
             Poster().Correct(fix.RowToPost());
         }},
        {"reversal", [&] { target = PostOrdinary("1100", "7.00", "Zinsen", QDate(2024, 1, 9)); },
         [&] { ReverseBooking(files_, target); }},
        {"reversal of a split",
         [&] {
             target = PostHead(kBmmExpense, "300.00");
             PostPart("4000", "100.00", target);
             PostPart("4300", "200.00", target);
             ClearOpenSplitMarks(files_.buch, target.REC);
         },
         [&] { ReverseBooking(files_, target); }},
        {"split head copied to its parts",
         [&] {
             target = PostHead(kBmmExpense, "500.00");
             PostPart("4000", "500.00", target);
             ClearOpenSplitMarks(files_.buch, target.REC);
             target.BBA = "02";
             target.BDA = QDate(2024, 5, 6);
             TBuchPoster(files_, M("20")).Correct(target);
         },
         [&] { CopySplitHeadToParts(files_, target.REC); }},
        {"split cancelled",
         [&] {
             target = PostHead(kBmmExpense, "80.00");
             PostPart("4000", "30.00", target);
         },
         [&] { CancelSplit(files_, target.REC); }},
        {"customer booking taken over", [&] { target = PostOrdinary("1100", "40.00", "Kunde"); },
         [&] { EXPECT_TRUE(DeleteCustomerBooking(files_, target)); }},
        {"import",
         [&] {
             PostOrdinary("4300", "25.00", "Tanken", QDate(2024, 6, 1));
             ASSERT_GT(ExportBookings(files_.buch, "01", exportFile), 0);
         },
         [&] { ImportBookings(files_, exportFile); }},
        {"all bookings deleted", [&] { PostOrdinary("1000", "9.00", "Rest"); },
         [&] {
             quiet.Push(ui::BtnYes);
             DeleteAllBookings(files_);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        c.prepare();
        ASSERT_FALSE(SumsMarked(files_.buch));
        {
            Interrupted stop;
            EXPECT_EQ(testsupport::ErrorOf(c.write), "unterbrochen");
        }
        EXPECT_TRUE(SumsMarked(files_.buch));
        EXPECT_NE(SumsOutOfStep(false), std::vector<std::string>()) << "the rows are written, the sums not";
        // the next opening
        EXPECT_TRUE(RepairMarkedYear(files_));
        EXPECT_FALSE(SumsMarked(files_.buch));
        EXPECT_EQ(SumsOutOfStep(), std::vector<std::string>());

        // whole, as the next writer of a year left marked
        c.prepare();
        SpoilSums();
        SqlUpdateFile(files_.konto, "kbr = 8", "knr = '5000'"); // an account no writer here touches
        MarkSumsOpen(files_.buch);
        EXPECT_EQ(testsupport::ErrorOf(c.write), "");
        EXPECT_FALSE(SumsMarked(files_.buch));
        EXPECT_EQ(SumsOutOfStep(false), std::vector<std::string>());
        if (HasFailure())
            break;
    }
}

// How a writer's syncs went, from the storage's trace of the year's folder with the mark watched: "" when
// the mark reached the disk (its folder synced) before the first write, every write happened under it,
// and each file written was synced after its last write and before the mark went, with no other sync;
// else what was wrong. `files` gets the files written.
QString SyncRuleBroken(const testsupport::StoreTrace& trace, QStringList* files = nullptr) {
    const auto& events = trace.events();
    QStringList written, synced;
    qsizetype lastWrite = -1;
    for (qsizetype i = 0; i < qsizetype(events.size()); ++i) {
        const QString name = events[size_t(i)].what.section(u' ', 1);
        if (!events[size_t(i)].what.startsWith("write"))
            continue;
        if (!events[size_t(i)].watchedThere)
            return "written without the mark: " + name;
        if (!written.contains(name))
            written << name;
        lastWrite = i;
    }
    if (files)
        *files = written;
    if (written.isEmpty())
        return QStringLiteral("nothing written");
    qsizetype firstWrite = 0;
    while (!events[size_t(firstWrite)].what.startsWith("write"))
        ++firstWrite;
    QStringList before, after;
    for (qsizetype i = 0; i < qsizetype(events.size()); ++i) {
        const auto& e = events[size_t(i)];
        if (!e.what.startsWith("sync"))
            continue;
        if (!e.watchedThere)
            return "synced without the mark: " + e.what;
        (i < firstWrite ? before : i > lastWrite ? after : synced) << e.what.section(u' ', 1);
    }
    if (before != QStringList{"."})
        return "before the first write: " + before.join(' ');
    if (!synced.isEmpty())
        return "synced between the writes: " + synced.join(' ');
    QStringList wanted = written, got = after;
    wanted.sort();
    got.sort();
    if (got != wanted)
        return "synced after the writes: " + after.join(' ') + "; written: " + written.join(' ');
    return {};
}

// One posting: its mark reaches the disk before its first row, its rows and sums before the mark goes,
// with one sync for the mark and one for each file it wrote, nothing more.
TEST_F(SumsMarkTest, APostingsMarkIsOnTheDiskBeforeItsRowsAndGoesOnlyOnceTheyAre) {
    PostOrdinary("4000", "10.00", "Einkauf"); // the index files made
    QStringList written;
    {
        testsupport::StoreTrace trace(QFileInfo(files_.buch).path(), SumsMarkPath(files_.buch));
        PostOrdinary("1000", "120.00", "Erlös", QDate(2024, 2, 1));
        EXPECT_EQ(SyncRuleBroken(trace, &written).toStdString(), "")
            << trace.texts().join('\n').toStdString();
    }
    EXPECT_FALSE(SumsMarked(files_.buch));
    for (const QString& table : {files_.buch, files_.konto, files_.beleg})
        EXPECT_TRUE(written.contains(QFileInfo(table).fileName())) << written.join(' ').toStdString();
    ExpectSumsOfBookings();
}

// Writers of many rows sync once per run: an import of forty rows syncs as often as one of a single row,
// by the same rule as a posting.
TEST_F(SumsMarkTest, AnImportSyncsOncePerRunHoweverManyRows) {
    testsupport::TempFolder exportFolder;
    const QString exportFile = exportFolder.file(BuildClientYearFileName("001", 2024, 'E'));
    PostOrdinary("4300", "25.00", "Tanken", QDate(2024, 6, 1));
    ASSERT_EQ(ExportBookings(files_.buch, "01", exportFile), 1);
    std::vector<qsizetype> syncs;
    for (const int rows : {1, 40}) {
        SCOPED_TRACE(rows);
        if (rows > 1) {
            for (int i = 1; i < rows; ++i)
                PostOrdinary("4300", "1.00", "Tanken", QDate(2024, 6, 2));
            ASSERT_GE(ExportBookings(files_.buch, "01", exportFile), rows);
        }
        testsupport::StoreTrace trace(QFileInfo(files_.buch).path(), SumsMarkPath(files_.buch));
        ASSERT_GT(ImportBookings(files_, exportFile), 0);
        EXPECT_EQ(SyncRuleBroken(trace).toStdString(), "") << trace.texts().join('\n').toStdString();
        syncs.push_back(std::count_if(trace.events().begin(), trace.events().end(),
                                      [](const auto& e) { return e.what.startsWith("sync"); }));
    }
    EXPECT_EQ(syncs[0], syncs[1]);
}

// The running balances BSA of the types that keep one are part of what a marked year gets recomputed,
// also when nothing else is out of step; the booking type's view writes them as a writer and leaves no
// mark.
TEST_F(SumsMarkTest, RunningBalancesLeftWrongAreRecomputedWithTheMark) {
    ScriptedMessages quiet;
    PostThreeAndTheirBalances();
    EXPECT_FALSE(SumsMarked(files_.buch));
    ASSERT_EQ(SumsOutOfStep(), std::vector<std::string>());

    SqlUpdateFile(files_.buch, "bsa = 77", "bte = 'Zinsen'");
    ASSERT_EQ(SumsOutOfStep(false), std::vector<std::string>()) << "only BSA is wrong";
    ASSERT_EQ(SumsOutOfStep().size(), 1u);
    EXPECT_FALSE(RepairMarkedYear(files_)) << "an unmarked year is trusted";
    MarkSumsOpen(files_.buch);
    EXPECT_TRUE(RepairMarkedYear(files_));
    EXPECT_FALSE(SumsMarked(files_.buch));
    EXPECT_EQ(SumsOutOfStep(), std::vector<std::string>());
}

// A mark of the sums alone (a writer that never touches BSA) has the sums recomputed and every running
// balance left as it stands; it never narrows a mark that is there, and a wider mark widens it.
TEST_F(SumsMarkTest, AMarkOfTheSumsAloneLeavesTheRunningBalancesAsTheyStand) {
    ScriptedMessages quiet;
    PostThreeAndTheirBalances();
    using enum TSumsMarkScope;
    const struct {
        const char* name;
        std::vector<TSumsMarkScope> marks; // set one after the other
        bool balancesRecomputed;
    } cases[] = {
        {"sums alone", {SumsOnly}, false},
        {"sums alone twice", {SumsOnly, SumsOnly}, false},
        {"balances too", {SumsAndBalances}, true},
        {"sums alone, then balances too", {SumsOnly, SumsAndBalances}, true},
        {"balances too, then sums alone", {SumsAndBalances, SumsOnly}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SqlUpdateFile(files_.buch, "bsa = 77", "bte = 'Zinsen'");
        SpoilSums();
        for (const TSumsMarkScope scope : c.marks)
            MarkSumsOpen(files_.buch, scope);
        EXPECT_TRUE(RepairMarkedYear(files_));
        EXPECT_FALSE(SumsMarked(files_.buch));
        EXPECT_EQ(SumsOutOfStep(false), std::vector<std::string>()) << "the sums are recomputed either way";
        EXPECT_EQ(SumsOutOfStep().size(), c.balancesRecomputed ? 0u : 1u);
        std::vector<Money> zinsen;
        for (const TBuchRec& r : StoredRows())
            if (r.BTE == "Zinsen")
                zinsen.push_back(r.BSA);
        ASSERT_EQ(zinsen.size(), 1u);
        EXPECT_EQ(zinsen[0] == M("77.00"), !c.balancesRecomputed) << zinsen[0].ToDecimalText(2).toStdString();
    }
}

// A writer of the sums alone stopped between making its mark and writing the mark's bytes (here: no byte
// may go into any file, and the mark's are the first it writes) leaves no mark that covers the balances:
// the next opening keeps every running balance as it stands, and no half-made mark lies about.
TEST_F(SumsMarkTest, AMarkOfTheSumsAloneStoppedBeforeItsBytesNeverCoversTheBalances) {
    ScriptedMessages quiet;
    PostThreeAndTheirBalances();
    SqlUpdateFile(files_.buch, "bsa = 77", "bte = 'Zinsen'");
    testsupport::Child child([this](int fd) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit size{};
        ::getrlimit(RLIMIT_FSIZE, &size);
        size.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &size);
        try {
            MarkSumsOpen(files_.buch, TSumsMarkScope::SumsOnly);
            testsupport::Report(fd, 0);
        } catch (const AppException&) {
            testsupport::Report(fd, 1);
        }
    });
    int refused = -1;
    ASSERT_TRUE(child.Read(refused));
    child.Wait();
    EXPECT_EQ(refused, 1) << "the mark's bytes cannot be written";
    RepairMarkedYear(files_);
    EXPECT_FALSE(SumsMarked(files_.buch));
    std::vector<Money> zinsen;
    for (const TBuchRec& r : StoredRows())
        if (r.BTE == "Zinsen")
            zinsen.push_back(r.BSA);
    ASSERT_EQ(zinsen.size(), 1u);
    EXPECT_EQ(zinsen[0], M("77.00")) << zinsen[0].ToDecimalText(2).toStdString();
    EXPECT_EQ(QDir(QFileInfo(files_.buch).path()).entryList({"*.SUM*"}, QDir::Files), QStringList());
}

// An index file behind its rows although its stamp matches the table (put back from a copy, say): the
// repair of a marked year rebuilds it before it takes any sum, so an account read before the stale entry
// would be met gets its sums from the rows too.
TEST_F(SumsMarkTest, AnIndexBehindItsRowsIsRebuiltBeforeTheRepairTakesAnySum) {
    ScriptedMessages quiet;
    PostOrdinary("1000", "120.00", "Erlös", QDate(2024, 3, 5));
    const TBuchRec moved = PostOrdinary("1100", "9.00", "Zinsen", QDate(2024, 4, 7));
    PostOrdinary("1100", "5.00", "Zinsen", QDate(2024, 5, 7));
    const QString cdx = db::cdx::PathFor(files_.buch);
    const QByteArray stale = testsupport::ReadFile(cdx);
    // to an account the repair reads before the old one
    TBuchEntry fix = NewEntry();
    fix.StartCorrection(moved, LoadKontoRec(files_.konto, "1100"));
    fix.ChangeAccount("1000", LoadKontoRec(files_.konto, "1000"));
    Poster().Correct(fix.RowToPost());
    ASSERT_EQ(SumsOutOfStep(false), std::vector<std::string>());
    testsupport::WriteFile(cdx, stale);
    SpoilSums();
    MarkSumsOpen(files_.buch);

    EXPECT_TRUE(RepairMarkedYear(files_));
    EXPECT_FALSE(SumsMarked(files_.buch));
    EXPECT_EQ(SumsOutOfStep(), std::vector<std::string>());
    ExpectIndexSorted();
}

#ifdef AZU_TEST_WORKER
// A correction killed after its row is rewritten and before its index follows: the index is known to be
// out of date, and the next opening brings every tag and every sum of the year back in step with the
// rows, whether the booking went to an account the repair reads later or earlier, or to another date.
TEST_F(SumsMarkTest, ACorrectionKilledBeforeItsIndexIsPutRightByTheNextOpening) {
    ScriptedMessages quiet;
    const TBuchRec income = PostOrdinary("1000", "120.00", "Erlös", QDate(2024, 3, 5));
    const TBuchRec interest = PostOrdinary("1100", "9.00", "Zinsen", QDate(2024, 4, 7));
    const TBuchRec purchase = PostOrdinary("4000", "60.00", "Einkauf", QDate(2024, 2, 1));
    PostOrdinary("1000", "240.00", "Erlös", QDate(2024, 5, 9));
    PostOrdinary("1100", "7.00", "Zinsen", QDate(2024, 6, 10));
    PostOrdinary("4000", "30.00", "Einkauf", QDate(2024, 1, 20));
    ASSERT_EQ(SumsOutOfStep(false), std::vector<std::string>());

    // the accounts in the order the repair reads them: as the chart stores them
    const struct {
        const char* what;
        TBuchRec booking;
        const char* change; // an account or a date
        bool sumsMove;
    } cases[] = {
        {"moved to an account read later", income, "1100", true},
        {"moved to an account read earlier", interest, "1000", true},
        {"date changed", purchase, "2024-07-01", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(RunKilledWorker("correct", {QString::number(c.booking.REC_NO), c.change}, "update-row"));
        bool rewritten = false;
        for (const TBuchRec& r : StoredRows())
            if (r.REC_NO == c.booking.REC_NO)
                rewritten = r.KNR == c.change || r.BDA == QDate::fromString(c.change, Qt::ISODate);
        EXPECT_TRUE(rewritten) << "killed before the row was written";
        EXPECT_TRUE(SumsMarked(files_.buch));
        if (c.sumsMove) {
            EXPECT_NE(SumsOutOfStep(false), std::vector<std::string>());
        }

        // the next opening
        EXPECT_TRUE(RepairMarkedYear(files_));
        EXPECT_FALSE(SumsMarked(files_.buch));
        EXPECT_EQ(SumsOutOfStep(), std::vector<std::string>());
        ExpectIndexSorted();
        if (HasFailure())
            break;
    }
}

// A posting killed after its row and end mark and before the record count: the program never counts the
// row, and once the next opening or the next writer has repaired the year, other programs do not read it
// either; the sums are those of the rows both read.
TEST_F(SumsMarkTest, APostingKilledBeforeItsRecordCountLeavesNoRowForOtherReaders) {
    if (!dbfprobe::Available())
        GTEST_SKIP() << "python3-dbfread is not installed";
    ScriptedMessages quiet;
    PostOrdinary("1000", "120.00", "Erlös");
    const TBuchRec purchase = PostOrdinary("4000", "60.00", "Einkauf");
    // the rows as dbfread reads them: text, account and gross
    const auto readByOthers = [this] {
        const QJsonObject table = dbfprobe::Read(files_.buch);
        EXPECT_FALSE(table.contains("error")) << table["error"].toString().toStdString();
        QStringList rows;
        for (const QJsonValue& v : table["records"].toArray()) {
            const QJsonObject r = v.toObject();
            rows << QString("%1 %2 %3")
                        .arg(r["BTE"].toString(), r["KNR"].toString(),
                             Money::FromDouble(r["BBR"].toDouble()).ToDecimalText(2));
        }
        return rows;
    };
    const auto readByProgram = [this] {
        QStringList rows;
        for (const TBuchRec& r : StoredRows())
            rows << QString("%1 %2 %3").arg(r.BTE, r.KNR, r.BBR.ToDecimalText(2));
        return rows;
    };
    const struct {
        const char* next;
        std::function<void()> open;
    } cases[] = {
        {"the next opening", [&] { EXPECT_TRUE(RepairMarkedYear(files_)); }},
        {"the next writer, a correction",
         [&] {
             TBuchEntry fix = NewEntry();
             fix.StartCorrection(purchase, LoadKontoRec(files_.konto, "4000"));
             fix.SetGross(M("70.00"), true);
             Poster().Correct(fix.RowToPost());
         }},
    };
    int worker = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        ASSERT_TRUE(RunKilledWorker("post", {QString::number(worker), "1"}, "append-row"));
        EXPECT_TRUE(SumsMarked(files_.buch));
        const QStringList counted = readByProgram();
        EXPECT_EQ(readByOthers(), counted + QStringList{QString("%1 1000 %2")
                                                            .arg(WorkerText(worker, 0),
                                                                 WorkerGross(worker, 0).ToDecimalText(2))})
            << "the killed posting's row, beyond the count";
        ++worker;

        c.open();
        EXPECT_FALSE(SumsMarked(files_.buch));
        EXPECT_EQ(readByOthers(), readByProgram());
        // (a correction leaves the running balances to the booking type's view)
        EXPECT_EQ(SumsOutOfStep(false), std::vector<std::string>());
        if (HasFailure())
            break;
    }
}

// A writer killed at random moments of its postings and corrections: every booking it reported is there,
// every table reads, and after the next opening the sums are those of the bookings.
TEST_F(SumsMarkTest, AWriterKilledAtRandomMomentsLeavesAYearThatComesRight) {
    constexpr int kTrials = 100;
    constexpr int kCount = 4;
    // A kill between two tags of the index file leaves it out of date: it is rebuilt with a message,
    // which nobody here could answer on screen.
    ScriptedMessages messages;
    std::mt19937 random(19);
    int marked = 0;
    QSet<QString> reported;
    for (int trial = 1; trial <= kTrials; ++trial) {
        SCOPED_TRACE(trial);
        QProcess worker;
        worker.start(QStringLiteral(AZU_TEST_WORKER), {"post", QFileInfo(files_.buch).path(),
                                                       QString::number(trial), QString::number(kCount)});
        ASSERT_TRUE(worker.waitForStarted(-1));
        const int lines = int(random() % kCount); // kill after this many reported bookings
        worker.write("\n");
        int seen = 0;
        while (seen < lines && worker.state() == QProcess::Running) {
            if (!worker.canReadLine() && !worker.waitForReadyRead(-1))
                break;
            while (worker.canReadLine()) {
                reported.insert(QString::fromUtf8(worker.readLine()).trimmed());
                ++seen;
            }
        }
        if (trial % 2 == 0) {
            // half of the kills fall on the moment a row is written and its sums are not yet
            const QString mark = SumsMarkPath(files_.buch);
            while (!QFileInfo::exists(mark) && worker.state() == QProcess::Running &&
                   !worker.waitForFinished(0)) {
            }
        }
        worker.kill();
        worker.waitForFinished(-1);
        while (worker.canReadLine())
            reported.insert(QString::fromUtf8(worker.readLine()).trimmed());
        if (SumsMarked(files_.buch))
            ++marked;
        ExpectTablesReadable();
        // the next opening
        RepairMarkedYear(files_);
        EXPECT_FALSE(SumsMarked(files_.buch));
        ExpectSumsOfBookings();
        if (HasFailure())
            break;
    }
    QSet<QString> stored;
    for (const auto& r : StoredRows())
        stored.insert(r.BTE);
    for (const QString& text : reported)
        EXPECT_TRUE(stored.contains(text)) << text.toStdString();
    // how often the kill fell between a row and its sums (timing decides; shown, not required)
    std::printf("killed between row and sums: %d of %d\n", marked, kTrials);
    for (const QString& text : messages.texts())
        EXPECT_TRUE(text.startsWith("Der Index '")) << text.toStdString();
}
#endif

} // namespace

// Either mark is on the disk before anything is written under it, so a power cut never leaves rows
// written without the mark that stands for them: the mark of the sums alone with its bytes before it has
// its name and its folder after, the empty one (which has no bytes) by its folder once it is named. A disk
// that cannot sync it refuses the mark (and with it the writing it stands for) and leaves no file.
TEST(SumsMarkSync, AMarkIsSyncedBeforeItIsNamedAndAFailedSyncRefusesIt) {
    testsupport::TempFolder tmp;
    const QString buch = tmp.file("A001Y24U.DBF");
    testsupport::WriteFile(buch, "rows");
    for (TSumsMarkScope scope : {TSumsMarkScope::SumsOnly, TSumsMarkScope::SumsAndBalances}) {
        SCOPED_TRACE(int(scope));
        if (scope == TSumsMarkScope::SumsOnly) {
            EXPECT_EQ(testsupport::SyncOrderOf({SumsMarkPath(buch)}, [&] { MarkSumsOpen(buch, scope); }),
                      QStringList{"durable"});
        } else {
            testsupport::StoreTrace trace(tmp.path(), SumsMarkPath(buch));
            MarkSumsOpen(buch, scope);
            EXPECT_EQ(trace.texts(), QStringList{"+sync ."});
        }
        MarkSumsWritten(buch);
        QString error;
        {
            testsupport::FailingSync failing(tmp.path());
            error = testsupport::ErrorOf([&] { MarkSumsOpen(buch, scope); });
        }
        const QString named = scope == TSumsMarkScope::SumsOnly
                                  ? QStringLiteral("A001Y24U.SUM'")
                                  : QDir::toNativeSeparators(QDir::cleanPath(tmp.path())) + "'";
        EXPECT_TRUE(
            error.contains(named + QStringLiteral(" kann nicht auf den Datenträger geschrieben werden")))
            << error.toStdString();
        EXPECT_FALSE(SumsMarked(buch));
        EXPECT_EQ(testsupport::FolderEntries(tmp.path()), QStringList{"A001Y24U.DBF"});
    }
}
