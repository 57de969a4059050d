// Reversing one booking of a full year against the raw sequential read of that year's bookings file.
//
//   storno_bench [--benchmark_repetitions=5]
//
// The year is generated into a temporary folder at start with 99 999 bookings; each iteration reverses
// one booking in the middle of the year with everything a reversal does: the row and the highest running
// number found under the writers' lock, the counter row appended, the row marked, the sums of its account
// and booking type recomputed. Between iterations, with the clock stopped, the counter row is cut off and
// the row's marks are put back, so every reversal meets the same year.

#include "BenchReport.h"
#include "BookGenerator.h"
#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/BuchRec.h"
#include "bookkeeping/booking/BuchStorno.h"
#include "core/model/ClientYearTables.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

struct Year {
    QTemporaryDir dir;
    TYearFiles files;
    uint32_t records = 0;
    uint32_t target = 0; // the record reversed
    TBuchRec row;        // as generated
};

Year* theYear = nullptr;

// The reversed row as it was before.
void PutBack(const Year& y) {
    auto file = db::DbfFile::Open(y.files.buch, db::OpenMode::Shared);
    file->Update(y.target, {{file->FieldIndex("BTE"), y.row.BTE},
                            {file->FieldIndex("BM1"), qlonglong(y.row.BM1)},
                            {file->FieldIndex("BZZ"), y.row.BZZ}});
}

void ReverseOneBooking(benchmark::State& state) {
    Year& y = *theYear;
    for (auto _ : state) {
        ReverseBooking(y.files, y.row);
        state.PauseTiming();
        bench::CutBack(y.files.buch, y.records);
        PutBack(y);
        state.ResumeTiming();
    }
    auto file = db::DbfFile::Open(y.files.buch, db::OpenMode::Shared);
    QByteArray raw;
    TBuchRec after;
    if (!file->ReadRecord(y.target, raw))
        state.SkipWithError("the reversed row is gone");
    ReadBuchRecFromRecord(*file, raw.constData(), after);
    if (after != y.row)
        state.SkipWithError("the reversed row was not put back");
}

void RawRead(benchmark::State& state) {
    bench::RunRawRead(state, theYear->files.buch, int(theYear->records));
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ReverseOneBooking)->Unit(benchmark::kMillisecond);
BENCHMARK(RawRead)->Name("RawReadAfterReversals")->Unit(benchmark::kMillisecond);

bool IsReversal(const std::string& name) {
    return name == "ReverseOneBooking";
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
        const bench::GeneratedYear g = bench::GenerateYear(y.dir.filePath("year"), bench::YearPlan{});
        y.files = bench::YearFilesOf(g);
        y.records = uint32_t(g.bookingCount);
        y.target = y.records / 2;
        auto file = db::DbfFile::Open(y.files.buch, db::OpenMode::Shared);
        QByteArray raw;
        if (!file->ReadRecord(y.target, raw))
            throw AppException(QStringLiteral("no booking in the middle of the year"));
        ReadBuchRecFromRecord(*file, raw.constData(), y.row);
        std::fprintf(stderr,
                     "generated %d bookings (%lld bytes) in %.1f s; reversing record %u (account '%s')\n",
                     g.bookingCount, QFileInfo(g.bookings).size(), timer.elapsed() / 1000.0, y.target,
                     qPrintable(y.row.KNR));
    } catch (const AppException& e) {
        std::fprintf(stderr, "generating the year failed: %s\n", e.what());
        return 1;
    }
    QThread::sleep(3); // let the generated files settle, as a year does between working days
    theYear = &y;
    bench::RatioReporter reporter({{IsReversal, 3}}, {30, 12, 8});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    theYear = nullptr;
    return 0;
}
