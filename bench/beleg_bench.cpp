// The booking-type book of a full year (99 999 bookings) against the raw sequential read of its bookings
// file.
//
//   beleg_bench [--benchmark_repetitions=3]
//
// The year is generated into a temporary folder at start. Each iteration of the first two benchmarks
// starts from other opening balances, so that every running balance and every ASA_H is written anew.

#include "BenchReport.h"
#include "BookGenerator.h"
#include "core/model/ClientYearTables.h"
#include "platform/base/AppException.h"
#include "reports/rbBeleg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

bench::GeneratedYear* theYear = nullptr;

// The cash book of the type with the most bookings, the whole year, from `start`.
TAswOptions CashBook(qint64 start) {
    TAswOptions o;
    o.pathMand = theYear->folder.endsWith('/') ? theYear->folder : theYear->folder + '/';
    o.fnr = "001";
    o.clientCaption = "[001] Benchmark GmbH";
    o.selYear = theYear->year;
    QString code;
    for (auto it = theYear->bookingsPerType.cbegin(); it != theYear->bookingsPerType.cend(); ++it)
        if (code.isEmpty() || it.value() > theYear->bookingsPerType.value(code))
            code = it.key();
    o.bookTypeArt = code;
    o.bookTypeSQL = QStringLiteral("(bba = '%1')").arg(code);
    o.bookTypeTxt = code;
    o.belegWithSaldo = true;
    o.asaH = Money::FromScaled(start * 10000);
    return o;
}

void RawRead(benchmark::State& state) {
    bench::RunRawRead(state, theYear->bookings, theYear->bookingCount);
}

// The work values alone: ASA_H of every type and BSA of the type's bookings, computed and written.
void WriteWorkValues(benchmark::State& state) {
    qint64 start = 0;
    int rows = 0;
    for (auto _ : state)
        rows = WriteBelegWorkValues(CashBook(++start));
    state.counters["rows"] = rows;
}

// What the preview does before page 1: the work values, the query and the layout of every page.
void CashBookLayout(benchmark::State& state) {
    qint64 start = 1000;
    int pages = 0;
    for (auto _ : state) {
        TPBeleg form(CashBook(++start));
        pages = form.GetReport().Prepare().count();
    }
    state.counters["pages"] = pages;
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteWorkValues)->Unit(benchmark::kMillisecond);
BENCHMARK(CashBookLayout)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    InstallIndexTags();
    QTemporaryDir dir;
    bench::GeneratedYear year;
    try {
        QElapsedTimer timer;
        timer.start();
        year = bench::GenerateYear(dir.filePath("daten/"), bench::YearPlan{});
        std::fprintf(stderr, "generated %d bookings in %.1f s\n", year.bookingCount,
                     timer.elapsed() / 1000.0);
    } catch (const AppException& e) {
        std::fprintf(stderr, "generating the year failed: %s\n", e.what());
        return 1;
    }
    QThread::sleep(3); // let the generated files settle
    theYear = &year;
    bench::RatioReporter reporter({}, {30, 12, 8});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    theYear = nullptr;
    return 0;
}
