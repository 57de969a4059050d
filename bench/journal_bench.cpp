// The journal of a full year (99 999 bookings) through the evaluation dialog's report form to PDF.
#include "BenchReport.h"
#include "BookGenerator.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/report/ReportOutput.h"
#include "reports/rbJourn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

QTemporaryDir* g_dir = nullptr;
bench::GeneratedYear g_year;
std::map<std::string, int> g_pages;

TAswOptions Options() {
    TAswOptions o;
    o.pathMand = g_year.folder;
    o.fnr = "001";
    o.clientCaption = "[001] Benchmark GmbH";
    o.selYear = g_year.year;
    return o;
}

bool CheckRows(benchmark::State& state, TPJourn& form) {
    if (form.GetReport().main().RecordCount() != g_year.bookingCount) {
        state.SkipWithError("the journal did not read every booking");
        return false;
    }
    return true;
}

// Query, layout and PDF writing: what the export button costs.
void JournalToPdf(benchmark::State& state) {
    int pages = 0;
    const QString out = g_dir->filePath("journal.pdf");
    for (auto _ : state) {
        TPJourn form(Options());
        rpt::ExportPdf(form.GetReport(), out);
        pages = form.GetReport().Prepare().count();
        if (!CheckRows(state, form))
            return;
    }
    g_pages["JournalToPdf"] = pages;
    state.counters["pages"] = pages;
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = QFileInfo(out).size() / 1e6;
}

// Query and layout (the preview's first step) without drawing.
void JournalLayoutOnly(benchmark::State& state) {
    int pages = 0;
    for (auto _ : state) {
        TPJourn form(Options());
        pages = form.GetReport().Prepare().count();
        if (!CheckRows(state, form))
            return;
    }
    g_pages["JournalLayoutOnly"] = pages;
    state.counters["pages"] = pages;
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}

// The journal's query alone (all rows of the year in booking order into memory).
void JournalQueryOnly(benchmark::State& state) {
    for (auto _ : state) {
        TPJourn form(Options());
        db::Connection co(g_year.folder);
        db::Query q(co, form.JournalSql());
        q.SetParam("von", form.FromDate());
        q.SetParam("bis", form.ToDate());
        q.Open();
        if (q.RecordCount() != g_year.bookingCount) {
            state.SkipWithError("wrong row count");
            return;
        }
    }
}

} // namespace

BENCHMARK(JournalQueryOnly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(JournalLayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(JournalToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    // The year may be generated once by a run of its own, so that the memory of a measured run is the
    // journal's alone: AZU_BENCH_GENERATE=folder writes it and ends, AZU_BENCH_DATA=folder reads it.
    const QString generate = qEnvironmentVariable("AZU_BENCH_GENERATE");
    const QString data = qEnvironmentVariable("AZU_BENCH_DATA");
    if (!data.isEmpty()) {
        QFile info(QDir(data).filePath("year.txt"));
        if (!info.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "no year.txt in %s: generate it with AZU_BENCH_GENERATE first\n",
                         qPrintable(data));
            return 1;
        }
        const QStringList fields = QString::fromUtf8(info.readAll()).split('\n');
        g_year.folder = fields.value(0);
        g_year.year = fields.value(1).toInt();
        g_year.bookingCount = fields.value(2).toInt();
    } else {
        g_year = bench::GenerateYear(QDir(generate.isEmpty() ? dir.path() : generate).filePath("daten/"),
                                     bench::YearPlan{});
        if (!generate.isEmpty()) {
            QFile info(QDir(generate).filePath("year.txt"));
            if (!info.open(QIODevice::WriteOnly))
                return 1;
            info.write(QStringLiteral("%1\n%2\n%3\n")
                           .arg(g_year.folder)
                           .arg(g_year.year)
                           .arg(g_year.bookingCount)
                           .toUtf8());
            return 0;
        }
        // The dbf module keeps a table in memory once it has been unchanged for 2 s.
        QThread::sleep(3);
    }
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (const double s = reporter.Seconds("JournalToPdf"); s > 0) {
        std::printf("\n%d bookings, %d pages\njournal to PDF: %.2f s, %.0f pages/s\n", g_year.bookingCount,
                    g_pages["JournalToPdf"], s, g_pages["JournalToPdf"] / s);
    }
    return 0;
}
