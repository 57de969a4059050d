// The income/expenditure statement of a full year (99 999 bookings) against the raw sequential read of
// its bookings file: the account sums, the statement's layout and its PDF.
#include "BenchReport.h"
#include "BookGenerator.h"
#include "platform/base/AppException.h"
#include "platform/report/ReportOutput.h"
#include "reports/rbEinAu.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

QTemporaryDir* g_dir = nullptr;
bench::GeneratedYear g_year;

TAswOptions Options(bool gross) {
    TAswOptions o;
    o.pathMand = g_year.folder.endsWith('/') ? g_year.folder : g_year.folder + '/';
    o.fnr = "001";
    o.clientCaption = "[001] Benchmark GmbH";
    o.selYear = g_year.year;
    o.bttoAZU = gross;
    o.withKNR = true;
    return o;
}

void RawRead(benchmark::State& state) {
    bench::RunRawRead(state, g_year.bookings, g_year.bookingCount);
}

// The sums per account: the one pass over the bookings.
void StatementSums(benchmark::State& state, bool gross) {
    size_t rows = 0;
    for (auto _ : state) {
        rows = EinAuAccountSums(g_year.bookings, Options(gross), 1.0).size();
        benchmark::DoNotOptimize(rows);
    }
    if (rows == 0)
        state.SkipWithError("no account sums");
    state.counters["accounts"] = double(rows);
}

void StatementSumsNet(benchmark::State& state) {
    StatementSums(state, false);
}

void StatementSumsGross(benchmark::State& state) {
    StatementSums(state, true);
}

// What the preview waits for: the form made (sums, chart and groups) and its pages laid out.
void StatementLayout(benchmark::State& state) {
    int pages = 0;
    for (auto _ : state) {
        TPEinAu form(Options(false));
        pages = form.GetReport().Prepare().count();
    }
    if (pages == 0)
        state.SkipWithError("no pages");
    state.counters["pages"] = pages;
}

// The same to a PDF file: what the export button costs.
void StatementToPdf(benchmark::State& state) {
    const QString out = g_dir->filePath("statement.pdf");
    for (auto _ : state) {
        TPEinAu form(Options(false));
        rpt::ExportPdf(form.GetReport(), out);
    }
    state.counters["KB"] = QFileInfo(out).size() / 1e3;
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(StatementSumsNet)->Unit(benchmark::kMillisecond);
BENCHMARK(StatementSumsGross)->Unit(benchmark::kMillisecond);
BENCHMARK(StatementLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(StatementToPdf)->Unit(benchmark::kMillisecond);

bool IsStatement(const std::string& name) {
    return name.rfind("Statement", 0) == 0 && name.rfind("StatementToPdf", 0) != 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QTemporaryDir dir;
    g_dir = &dir;
    if (!bench::GenerateBenchYear(dir.filePath("daten/"), g_year))
        return 1;
    bench::RatioReporter reporter({{IsStatement, 5}}, {30, 12, 8});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
