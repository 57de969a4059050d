// The booking form's filtered journal over a full year (99 999 bookings) against the raw sequential read
// of that year's bookings file.
//
//   filter_bench [--benchmark_repetitions=5]
//
// Each iteration does what a filter result costs before the grid shows it: the form's filter result over the
// bookings file with the filter's condition (the records found, in order) and the footer's sums over every
// row it found; the grid reads the rows it shows later. Two filters: one that keeps the whole year, and one
// booking type's bookings.

#include "BenchReport.h"
#include "BookGenerator.h"
#include "bookkeeping/booking/BuchFilter.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlDialect.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

QTemporaryDir* g_dir = nullptr;
bench::GeneratedYear g_year;

// The filter result's columns as the booking form reads them.
constexpr const char* kColumns =
    "knr, bmo, bbr, bst, bne, proz,bbr_h1, bbr_h2, bart, bba, bzz, bbn, bda, bbd, "
    "bte,bte_2, bmm, bm1, bsz, rec_no";

// Runs the filter with `condition` as the booking form does and checks its rows and income sum against
// the generated figures.
void RunFilter(benchmark::State& state, const QString& condition, int rows, qint64 incomeCents) {
    const QString file = g_year.bookings;
    const QStringList sums = {"BBR", "BNE", "BST", "BBR_H1", "BBR_H2"};
    for (auto _ : state) {
        const TFilterResult result(file, QString::fromLatin1(kColumns), condition, sums);
        benchmark::DoNotOptimize(result.Sums());
        if (result.RowCount() != rows) {
            state.SkipWithError("the filter found another number of rows");
            return;
        }
        if (result.Sums()[3] != Money::FromDouble(double(incomeCents) / 100.0)) {
            state.SkipWithError("the income sum differs from the generated one");
            return;
        }
    }
}

void FilterWholeYear(benchmark::State& state) {
    qint64 income = 0;
    for (qint64 cents : g_year.incomePerType)
        income += cents;
    RunFilter(state, QStringLiteral("WHERE (bm1 < 98)"), g_year.bookingCount, income);
}

void FilterOneBookingType(benchmark::State& state) {
    const QString code = g_year.typeCodes.value(1);
    RunFilter(state, QStringLiteral("WHERE (bba = %1)").arg(SqlQuote(code)),
              g_year.bookingsPerType.value(code), g_year.incomePerType.value(code));
}

void RawRead(benchmark::State& state) {
    bench::RunRawRead(state, g_year.bookings, g_year.bookingCount);
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterWholeYear)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterOneBookingType)->Unit(benchmark::kMillisecond);

bool IsFilter(const std::string& name) {
    return name.rfind("Filter", 0) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QTemporaryDir dir;
    g_dir = &dir;
    if (!bench::GenerateBenchYear(dir.filePath("year"), g_year))
        return 1;
    bench::RatioReporter reporter({{IsFilter, 5}}, {30, 12, 8});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_dir = nullptr;
    return 0;
}
