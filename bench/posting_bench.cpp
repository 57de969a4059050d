// Posting one booking into a full year against the raw sequential read of that year's bookings file.
//
//   posting_bench [--benchmark_repetitions=5]
//
// The year is generated into a temporary folder at start with 99 000 bookings, a little below the most a
// year holds (99 999: the group number is N(5,0)); each iteration posts one booking with everything a
// posting does: checks, derived columns, the highest running number read and the row appended under the
// writers' lock, the booking type's balance and the account's sums recomputed, the account's last text
// written. Between iterations, with the clock stopped, another writer (a poster of its own, with its own
// table objects) posts a booking, as another workstation on a shared data folder does: every timed posting
// meets a table, an index file and sums tables changed by someone else a moment ago, the index grown by
// one row through the index, not rebuilt. When the year nears its end it is cut back to 99 000 records
// (the index rebuilt), and the other writer posts before the next timed posting.

#include "BenchReport.h"
#include "BookGenerator.h"
#include "bookkeeping/booking/BuchEntry.h"
#include "bookkeeping/booking/BuchPost.h"
#include "bookkeeping/booking/KontoChoice.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DateUtils.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/Parts.h"
#include "platform/db/DbfFile.h"
#include "platform/db/KeyIndex.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

struct Year {
    QTemporaryDir dir;
    bench::GeneratedYear year;
    TYearFiles files;
    QString account;   // the account with the most bookings
    QString type;      // the booking type with the most bookings
    QString quietType; // the booking type with the fewest
    QString unindexed; // a copy of the bookings without index file
    int recordLength = 0;
    uint32_t records = 0; // as generated; every benchmark leaves the year so
};

// The records the year is generated with: room for the postings of the benchmark and its other writer.
constexpr uint32_t kGenerated = 99000;
// The postings of the benchmark go to one account and booking type: the year is cut back to its generated
// records after this many, so the account keeps about the bookings it was generated with.
constexpr uint32_t kPostingsBeforeCutBack = 64;

Year* theYear = nullptr;

TBuchRec EntryRow(const Year& y, const TY& tax) {
    TBuchEntry e(Money::FromDouble(tax.MaxRate),
                 [&](const QString& code) { return Money::FromDouble(tax.GetUStRate(code)); });
    TBuchRec row;
    row.JAHR = QString::number(y.year.year);
    row.BBA = y.type;
    row.BBN = "   1";
    row.BDA = QDate(y.year.year, 6, 15);
    row.BMO = MakeBmo(6);
    row.BFWC = "EUR";
    e.StartNew(row);
    e.ChangeAccount(y.account, LoadKontoRec(y.files.konto, y.account));
    e.row.BTE = "Buchung im Benchmark";
    e.row.UID = "ATU12345678";
    e.SetDirection(kBmmExpense);
    e.SetGross(Money::FromDecimalText("123.45"), true);
    return e.RowToPost();
}

// The posting of one booking on the busiest account (about 2 000 bookings) and, with argument 0, the
// busiest booking type (a third of the year), with argument 1 the quietest one. The counters give the
// bytes the posting reads against the bytes of its account's and booking type's rows, and the syncs it
// makes to be durable. Before each
// posting, with the clock stopped, another writer posts the same booking.
void PostOneBooking(benchmark::State& state) {
    Year& y = *theYear;
    TY tax;
    TBuchRec row = EntryRow(y, tax);
    if (state.range(0) == 1)
        row.BBA = y.quietType;
    TBuchPoster poster(y.files, Money::FromDouble(tax.MaxRate));
    TBuchPoster other(y.files, Money::FromDouble(tax.MaxRate));
    const auto countNow = [&] { return db::DbfFile::Open(y.files.buch)->RecordCount(); };
    bool numbered = true;
    qint64 rchar = 0, readBytes = 0;
    // The syncs of the timed postings alone, counted by the storage as it makes them.
    int64_t syncs = 0;
    bool counting = false;
    store::SetSyncHookForTest([&](const QString&) { syncs += counting ? 1 : 0; });
    for (auto _ : state) {
        state.PauseTiming();
        if (countNow() >= y.records + kPostingsBeforeCutBack)
            bench::CutBack(y.files.buch, y.records);
        const qint32 before = other.PostNew(row).REC_NO;
        state.ResumeTiming();
        const qint64 r0 = bench::ProcIo("rchar"), b0 = bench::ProcIo("read_bytes");
        counting = true;
        const TBuchRec written = poster.PostNew(row);
        counting = false;
        rchar += bench::ProcIo("rchar") - r0;
        readBytes += bench::ProcIo("read_bytes") - b0;
        numbered = numbered && written.REC_NO == before + 1;
    }
    store::SetSyncHookForTest({});
    bench::CutBack(y.files.buch, y.records);
    if (!numbered)
        state.SkipWithError("the posting got the wrong running number");
    const int rows = y.year.bookingsPerAccount.value(y.account) + y.year.bookingsPerType.value(row.BBA);
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["rchar_KB"] = double(rchar) / n / 1024;
    state.counters["read_KB"] = double(readBytes) / n / 1024;
    state.counters["rows_KB"] = double(rows) * y.recordLength / 1024;
    state.counters["syncs"] = double(syncs) / n;
    state.counters["year_KB"] = double(QFileInfo(y.files.buch).size()) / 1024;
}

// The posting of argument 1 on one core: the account's rows read in one part.
void PostingInOnePart(benchmark::State& state) {
    const par::ForcedParts onePart(1);
    PostOneBooking(state);
}

// The key order of CHRON as opening the year in that order builds it: from the index file, and from a
// copy of the bookings without index file (sorted after the read).
void OpenInChronOrder(benchmark::State& state) {
    Year& y = *theYear;
    const QString path = state.range(0) == 1 ? y.files.buch : y.unindexed;
    auto file = db::DbfFile::Open(path);
    const int field = file->FieldIndex(QStringLiteral("CHRON"));
    size_t rows = 0;
    for (auto _ : state) {
        const db::KeyIndex order(*file, field, false);
        rows = order.size();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != y.records)
        state.SkipWithError("the CHRON order has the wrong number of rows");
}

// The floor, as in the database benchmarks.
void RawRead(benchmark::State& state) {
    const Year& y = *theYear;
    bench::RunRawRead(state, y.files.buch, int(y.records));
}

// Parts of a posting, each right after a change of the file as after a posting.
void RecomputeBelegAfterChange(benchmark::State& state) {
    Year& y = *theYear;
    for (auto _ : state) {
        state.PauseTiming();
        bench::CutBack(y.files.buch, y.records);
        state.ResumeTiming();
        TY::UpdateBelegSaldo(y.files.beleg, y.files.buch, y.type);
    }
}

void RecomputeKontoAfterChange(benchmark::State& state) {
    Year& y = *theYear;
    for (auto _ : state) {
        state.PauseTiming();
        bench::CutBack(y.files.buch, y.records);
        state.ResumeTiming();
        TY::UpdateKontoSaldo(y.files.konto, y.files.buch, y.account);
    }
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(PostOneBooking)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PostingInOnePart)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenInChronOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RecomputeBelegAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(RecomputeKontoAfterChange)->Unit(benchmark::kMillisecond);
// The floor once more after the postings: cutting the file back and appending may leave its pages
// cached differently, and both readings should be seen.
BENCHMARK(RawRead)->Name("RawReadAfterPostings")->Unit(benchmark::kMillisecond);

// A posting within 0.5x the raw read.
bool IsPosting(const std::string& name) {
    return name.rfind("PostOneBooking", 0) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the hourglass of the recomputations wants an application
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    InstallIndexTags();
    Year y;
    try {
        QElapsedTimer timer;
        timer.start();
        bench::YearPlan plan;
        plan.bookings = int(kGenerated);
        y.year = bench::GenerateYear(y.dir.filePath("year"), plan);
        y.files = bench::YearFilesOf(y.year);
        y.records = uint32_t(y.year.bookingCount);
        for (auto it = y.year.bookingsPerAccount.cbegin(); it != y.year.bookingsPerAccount.cend(); ++it)
            if (y.account.isEmpty() || it.value() > y.year.bookingsPerAccount.value(y.account))
                y.account = it.key();
        for (auto it = y.year.bookingsPerType.cbegin(); it != y.year.bookingsPerType.cend(); ++it) {
            if (y.type.isEmpty() || it.value() > y.year.bookingsPerType.value(y.type))
                y.type = it.key();
            if (y.quietType.isEmpty() || it.value() < y.year.bookingsPerType.value(y.quietType))
                y.quietType = it.key();
        }
        y.recordLength = db::DbfFile::Open(y.files.buch)->recordLength();
        // The copy is named like no year table: it gets no index file.
        y.unindexed = y.dir.filePath(QStringLiteral("PLAIN.DBF"));
        QFile::copy(y.files.buch, y.unindexed);
        db::DbfFile::Open(y.unindexed)->SetTableFlags(0);
        std::fprintf(stderr,
                     "generated %d bookings (%lld bytes) in %.1f s; account '%s' (%d bookings), type '%s'\n",
                     y.year.bookingCount, QFileInfo(y.year.bookings).size(), timer.elapsed() / 1000.0,
                     qPrintable(y.account), y.year.bookingsPerAccount.value(y.account), qPrintable(y.type));
    } catch (const AppException& e) {
        std::fprintf(stderr, "generating the year failed: %s\n", e.what());
        return 1;
    }
    QThread::sleep(3); // let the generated files settle, as a year does between working days
    theYear = &y;
    bench::RatioReporter reporter({{IsPosting, 0.5}}, {30, 12, 8});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    theYear = nullptr;
    return 0;
}
