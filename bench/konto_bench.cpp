// The account statements of every account of a full year (99 999 bookings), against a raw read of the
// bookings file.
#include "BenchReport.h"
#include "BookGenerator.h"
#include "core/frames/FrameYEAR.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlDialect.h"
#include "reports/rbKonto.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

bench::GeneratedYear g_year;
int g_pages = 0;

// Every account, the whole year by its two dates.
TAswOptions Options() {
    TAswOptions o;
    o.pathMand = g_year.folder;
    o.fnr = "001";
    o.clientCaption = "[001] Benchmark GmbH";
    o.selYear = g_year.year;
    o.kontoChoice = 2;
    o.period = TPeriodKind::Datum;
    o.dateFrom = QDate(g_year.year, 1, 1);
    o.dateTo = QDate(g_year.year, 12, 31);
    return o;
}

void RawRead(benchmark::State& state) {
    bench::RunRawRead(state, g_year.bookings, g_year.bookingCount, true);
}

// What the report opens: the year read once, the bookings of every account selected and ordered by account
// and booking order, the chart of accounts beside them.
void KontoRecordsOpen(benchmark::State& state) {
    const TPKonto form(Options());
    for (auto _ : state) {
        TKontoRecords records(g_year.bookings, g_year.accounts, form.Selection());
        records.Open();
        if (records.RecordCount() != g_year.bookingCount) {
            state.SkipWithError("the statements did not select every booking");
            return;
        }
    }
}

// The same and every printed field of every booking decoded once, as the layout asks for them.
void KontoRecordsAllValues(benchmark::State& state) {
    const TPKonto form(Options());
    for (auto _ : state) {
        TKontoRecords records(g_year.bookings, g_year.accounts, form.Selection());
        records.Open();
        qint64 chars = 0;
        for (int row = 0; row < records.RecordCount(); ++row)
            for (int column = 0; column < 20; ++column)
                chars += records.Value(row, column).toString().size();
        benchmark::DoNotOptimize(chars);
    }
}

// For comparison: the statement the account statements were first written with, through the SQL engine.
void KontoSqlStatement(benchmark::State& state) {
    const TAswOptions o = Options();
    const QString sql =
        QStringLiteral(
            "SELECT u.knr, u.bda, u.bbn, u.bba+u.bzz+u.bbn AS beleg, u.bmo, u.proz, u.bm1, u.bte, "
            "u.bte_2, u.bst_1, u.bbr, u.bst, u.bne, u.uid, u.bbr_spl, u.bsz, o.kms, o.kbe, o.kea FROM "
            "%1 u LEFT OUTER JOIN %2 o ON (u.knr = o.knr) WHERE CONVERT(u.knr,SQL_NUMERIC) BETWEEN "
            ":MinKnr AND :MaxKnr AND u.bda BETWEEN :MinDate AND :MaxDate ORDER BY u.knr, u.chron;")
            .arg(db::QuoteSqlName(o.BuchTable()),
                 db::QuoteSqlName(YearTableName(QChar('A'), o.fnr, o.selYear, 'O')));
    for (auto _ : state) {
        db::Connection co(g_year.folder);
        db::Query q(co, sql);
        q.SetParam("MinKnr", 1);
        q.SetParam("MaxKnr", 9999);
        q.SetParam("MinDate", o.dateFrom);
        q.SetParam("MaxDate", o.dateTo);
        q.Open();
        if (q.RecordCount() != g_year.bookingCount) {
            state.SkipWithError("wrong row count");
            return;
        }
    }
}

// Form creation, reading and layout of all pages (what the preview does before showing page 1).
void KontoLayoutOnly(benchmark::State& state) {
    for (auto _ : state) {
        TPKonto form(Options());
        g_pages = form.GetReport().Prepare().count();
        if (form.GetReport().main().RecordCount() != g_year.bookingCount) {
            state.SkipWithError("the report did not read every booking");
            return;
        }
    }
    state.counters["pages"] = g_pages;
    state.counters["pages/s"] = benchmark::Counter(g_pages, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(KontoRecordsOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(KontoRecordsAllValues)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(KontoSqlStatement)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(KontoLayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    g_year = bench::GenerateYear(dir.filePath("daten/"), bench::YearPlan{});
    // The dbf module keeps a table in memory once it has been unchanged for 2 s.
    QThread::sleep(3);
    bench::RatioReporter reporter(
        {{[](const std::string& name) { return name.rfind("KontoRecordsOpen", 0) == 0; }, 5}}, {});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%d bookings, %d accounts, %d pages of statements\n", g_year.bookingCount,
                int(g_year.accountNumbers.size()), g_pages);
    return 0;
}
