// Posting one booking into a full year against the raw sequential read of that year's bookings file.
//
//   posting_bench [--benchmark_repetitions=5]
//
// The year is generated into a temporary folder at start (a few seconds) with 99 998 bookings; each
// iteration posts the 99 999th (the most a year holds: the group number is N(5,0)) with everything a
// posting does: checks, derived columns, the highest running number read and the row appended under the
// writers' lock, the booking type's balance and the account's sums recomputed, the account's last text
// written. Between iterations, with the clock stopped, the file is cut back to 99 998 records, so every
// posting meets a file that was changed a moment ago, as one posting after another does.

#include "BenchReport.h"
#include "BookGenerator.h"
#include "bookkeeping/BuchEntry.h"
#include "bookkeeping/BuchPost.h"
#include "bookkeeping/KontoChoice.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DateUtils.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

struct Year {
    QTemporaryDir dir;
    bench::GeneratedYear year;
    TYearFiles files;
    QString account; // the account with the most bookings
    QString type;    // the booking type with the most bookings
    uint32_t records = 0;
};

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

void PostOneBooking(benchmark::State& state) {
    Year& y = *theYear;
    TY tax;
    const TBuchRec row = EntryRow(y, tax);
    TBuchPoster poster(y.files, Money::FromDouble(tax.MaxRate));
    qint32 recNo = 0;
    for (auto _ : state) {
        const TBuchRec written = poster.PostNew(row);
        recNo = written.REC_NO;
        state.PauseTiming();
        bench::CutBack(y.files.buch, y.records);
        state.ResumeTiming();
    }
    if (recNo != int(y.records) + 1)
        state.SkipWithError("the posting got the wrong running number");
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
BENCHMARK(PostOneBooking)->Unit(benchmark::kMillisecond);
BENCHMARK(RecomputeBelegAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(RecomputeKontoAfterChange)->Unit(benchmark::kMillisecond);
// The floor once more after the postings: cutting the file back and appending may leave its pages
// cached differently, and both readings should be seen.
BENCHMARK(RawRead)->Name("RawReadAfterPostings")->Unit(benchmark::kMillisecond);

// A posting within 2x the raw read.
bool IsPosting(const std::string& name) {
    return name == "PostOneBooking";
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
        plan.bookings = 99998;
        y.year = bench::GenerateYear(y.dir.filePath("year"), plan);
        y.files = bench::YearFilesOf(y.year);
        y.records = uint32_t(y.year.bookingCount);
        for (auto it = y.year.bookingsPerAccount.cbegin(); it != y.year.bookingsPerAccount.cend(); ++it)
            if (y.account.isEmpty() || it.value() > y.year.bookingsPerAccount.value(y.account))
                y.account = it.key();
        for (auto it = y.year.bookingsPerType.cbegin(); it != y.year.bookingsPerType.cend(); ++it)
            if (y.type.isEmpty() || it.value() > y.year.bookingsPerType.value(y.type))
                y.type = it.key();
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
    bench::RatioReporter reporter({{IsPosting, 2}}, {30, 12, 8});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    theYear = nullptr;
    return 0;
}
