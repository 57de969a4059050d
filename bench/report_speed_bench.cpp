// The year's reports at 10 000 and 99 999 bookings: the balance list, the account statements of all
// accounts, the cash book of the busiest booking type, the goods-receipt book and the journal (to PDF,
// xlsx and text), each against the raw read of its bookings file and against painting its laid-out pages
// straight onto the PDF writer; then the peak memory of each export in a child process per size.
//
//   report_speed_bench [--benchmark_filter=...] [--no_rss | --rss_only] [--rss_exports=Konto,Beleg]
//
// The two years are generated into a temporary folder at start (about 15 s).

#include "BenchReport.h"
#include "BookGenerator.h"
#include "core/model/ClientYearTables.h"
#include "platform/base/AppException.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportSheet.h"
#include "reports/rbBeleg.h"
#include "reports/rbJourn.h"
#include "reports/rbKonto.h"
#include "reports/rbSalden.h"
#include "reports/rbWaren.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kSizes[] = {10000, 99999};

struct Year {
    QString folder; // client folder with '/'
    QString bookings;
    int year = 0;
    int count = 0;
    QString busiestType;
};
Year g_years[2];
QTemporaryDir* g_out = nullptr;

TAswOptions Options(const Year& y) {
    TAswOptions o;
    o.pathMand = y.folder;
    o.fnr = "001";
    o.clientCaption = "[001] Benchmark GmbH";
    o.selYear = y.year;
    return o;
}

// The reports measured, by name: each makes its form from the options.
struct ReportKind {
    const char* name;
    std::function<std::unique_ptr<TrbReportForm>(const Year&)> make;
};

const std::vector<ReportKind>& Reports() {
    static const std::vector<ReportKind> reports = {
        {"Salden", [](const Year& y) { return std::make_unique<TPSalde>(Options(y)); }},
        {"Konto", [](const Year& y) { return std::make_unique<TPKonto>(Options(y)); }},
        {"Beleg",
         [](const Year& y) {
             TAswOptions o = Options(y);
             o.bookTypeArt = y.busiestType;
             o.bookTypeSQL = QStringLiteral("(bba = '%1')").arg(y.busiestType);
             o.bookTypeTxt = y.busiestType;
             o.belegWithSaldo = true;
             return std::make_unique<TPBeleg>(o);
         }},
        {"Waren", [](const Year& y) { return std::make_unique<TPWaren>(Options(y)); }},
        {"Journal", [](const Year& y) { return std::make_unique<TPJourn>(Options(y)); }},
    };
    return reports;
}

const ReportKind* ReportNamed(const std::string& name) {
    for (const ReportKind& r : Reports())
        if (name == r.name)
            return &r;
    return nullptr;
}

void RawRead(benchmark::State& state) {
    const Year& y = g_years[state.range(0)];
    bench::RunRawRead(state, y.bookings, y.count);
}

// The data phase: what the report reads before it lays out anything. For the balance list the sums; for
// the others the form made (the goods-receipt book gathers its bookings there), the data source opened and
// every row's record fetched (its first field read).
void Query(benchmark::State& state, const ReportKind* kind) {
    const Year& y = g_years[state.range(0)];
    int rows = 0;
    for (auto _ : state) {
        if (std::strcmp(kind->name, "Salden") == 0) {
            rows = int(ReadSaldoRows(Options(y), false).size());
            continue;
        }
        std::unique_ptr<TrbReportForm> form;
        if (std::strcmp(kind->name, "Waren") == 0) {
            form = kind->make(y);
        } else {
            // the cash book writes its running balances on creation: beleg_bench measures that
            state.PauseTiming();
            form = kind->make(y);
            state.ResumeTiming();
        }
        rpt::DataSource* data = form->GetReport().main().dataSource();
        data->Open();
        rows = data->RecordCount();
        for (int row = 0; row < rows; ++row) {
            data->MoveTo(row);
            benchmark::DoNotOptimize(data->Value(row, 0));
        }
        data->Close();
    }
    state.counters["rows"] = rows;
}

// Form, data, layout and drawing into a PDF file: the export button's work.
void Pdf(benchmark::State& state, const ReportKind* kind) {
    const Year& y = g_years[state.range(0)];
    const QString out = g_out->filePath(QStringLiteral("%1.pdf").arg(kind->name));
    int pages = 0;
    for (auto _ : state) {
        auto form = kind->make(y);
        rpt::ExportPdf(form->GetReport(), out);
        pages = form->GetReport().Prepare().count();
    }
    state.counters["pages"] = pages;
    state.counters["MB"] = QFileInfo(out).size() / 1e6;
}

// The floor of the PDF: the same laid-out pages painted straight onto a PDF writer, set up as the export
// sets it up; the form, its data and the layout are made before the clock runs.
void PaintFloor(benchmark::State& state, const ReportKind* kind) {
    const Year& y = g_years[state.range(0)];
    const QString out = g_out->filePath(QStringLiteral("%1-floor.pdf").arg(kind->name));
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = kind->make(y);
        const rpt::PageList& laid = form->GetReport().Prepare();
        state.ResumeTiming();
        QPdfWriter writer(out);
        writer.setResolution(1200);
        writer.setPageLayout(
            QPageLayout(QPageSize(QSizeF(laid.paper.width / 1000.0, laid.paper.height / 1000.0),
                                  QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
        QPainter painter(&writer);
        pages = 0;
        for (const rpt::Page& page : laid.pages) {
            if (pages++ > 0)
                writer.newPage();
            rpt::SetUnitTransform(painter, writer.resolution());
            rpt::RenderPage(painter, page);
        }
        painter.end();
    }
    state.counters["pages"] = pages;
}

void Sheet(benchmark::State& state) {
    const Year& y = g_years[state.range(0)];
    const QString out = g_out->filePath("journal.xlsx");
    for (auto _ : state) {
        TPJourn form(Options(y));
        rpt::ExportSpreadsheet(form.GetReport(), out);
    }
    state.counters["MB"] = QFileInfo(out).size() / 1e6;
}

void Text(benchmark::State& state) {
    const Year& y = g_years[state.range(0)];
    const QString out = g_out->filePath("journal.txt");
    for (auto _ : state) {
        TPJourn form(Options(y));
        rpt::ExportText(form.GetReport(), out);
    }
    state.counters["MB"] = QFileInfo(out).size() / 1e6;
}

void Register() {
    auto sizes = [](benchmark::internal::Benchmark* b) {
        b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
    };
    benchmark::RegisterBenchmark("RawRead", RawRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
    for (const ReportKind& r : Reports())
        sizes(benchmark::RegisterBenchmark((std::string("Query/") + r.name).c_str(), Query, &r));
    for (const ReportKind& r : Reports()) {
        sizes(benchmark::RegisterBenchmark((std::string("Pdf/") + r.name).c_str(), Pdf, &r));
        sizes(benchmark::RegisterBenchmark((std::string("PaintFloor/") + r.name).c_str(), PaintFloor, &r));
    }
    sizes(benchmark::RegisterBenchmark("Xlsx/Journal", Sheet));
    sizes(benchmark::RegisterBenchmark("Text/Journal", Text));
}

// ---- peak memory, one child process per export and size ---------------------------------------------------

// In the child: the export named "<kind>" (a report to PDF, or "Xlsx"/"Text" of the journal) of the year
// of that size. Returns the exit code.
int RunChild(const std::string& what, int size) {
    const Year& y = g_years[size];
    const QString out = g_out->filePath("child.out");
    if (what == "Xlsx" || what == "Text") {
        TPJourn form(Options(y));
        if (what == "Xlsx")
            rpt::ExportSpreadsheet(form.GetReport(), out);
        else
            rpt::ExportText(form.GetReport(), out);
        return 0;
    }
    const ReportKind* kind = ReportNamed(what);
    if (kind == nullptr)
        return 2;
    auto form = kind->make(y);
    rpt::ExportPdf(form->GetReport(), out);
    return 0;
}

// This process's peak resident set in KB (VmHWM: of its own memory since its start, unlike the rusage of
// a spawned child, which also counts the parent's memory it started in).
long OwnPeakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The child's peak resident set in KB, as it writes it into a file; -1 when it failed.
long ChildPeakKb(const char* self, const std::string& what, int size, const Year& y) {
    const std::string arg = "--rss_child=" + what + ":" + std::to_string(size);
    const std::string folder = "--rss_folder=" + y.folder.toStdString();
    const std::string facts = "--rss_year=" + std::to_string(y.year) + ":" + std::to_string(y.count) + ":" +
                              y.busiestType.toStdString() + ":" + y.bookings.toStdString();
    const std::string peakFile = "--rss_peak=" + g_out->filePath("child.peak").toStdString();
    QFile::remove(g_out->filePath("child.peak"));
    const char* argv[] = {self, arg.c_str(), folder.c_str(), facts.c_str(), peakFile.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    QFile peak(g_out->filePath("child.peak"));
    if (!peak.open(QIODevice::ReadOnly))
        return -1;
    return peak.readAll().trimmed().toLong();
}

void PrintPeaks(const char* self, const std::string& only) {
    std::printf("\npeak memory (max RSS of a child process doing the export alone)\n");
    std::printf("%-10s %12s %12s %8s\n", "export", "10 000", "99 999", "ratio");
    std::vector<std::string> what;
    for (const ReportKind& r : Reports())
        what.push_back(r.name);
    what.push_back("Xlsx");
    what.push_back("Text");
    for (const std::string& w : what) {
        if (!only.empty() && only.find(w) == std::string::npos)
            continue;
        const long small = ChildPeakKb(self, w, 0, g_years[0]);
        const long large = ChildPeakKb(self, w, 1, g_years[1]);
        std::printf("%-10s %9.1f MB %9.1f MB %8.2f %s\n", w.c_str(), small / 1024.0, large / 1024.0,
                    small > 0 ? double(large) / double(small) : 0.0,
                    small > 0 && large > 0 && large <= 1.2 * small ? "<= 1.2: met" : "<= 1.2: missed");
        std::fflush(stdout);
    }
}

// After the table: each report's query phase against the raw read of its size and its PDF against its
// painting floor.
void PrintRatios(const bench::TimesReporter& reporter) {
    std::printf("\n%-10s %6s %10s %10s %10s\n", "report", "size", "query/raw", "pdf/floor", "pages");
    for (int size = 0; size < 2; ++size) {
        const std::string arg = "/" + std::to_string(size) + "/iterations:1";
        const double raw = reporter.Seconds("RawRead/" + std::to_string(size));
        for (const ReportKind& r : Reports()) {
            const double query = reporter.Seconds(std::string("Query/") + r.name + arg);
            const double pdf = reporter.Seconds(std::string("Pdf/") + r.name + arg);
            const double floor = reporter.Seconds(std::string("PaintFloor/") + r.name + arg);
            std::printf("%-10s %6d %10.2f %10.2f\n", r.name, kSizes[size], raw > 0 ? query / raw : 0,
                        floor > 0 ? pdf / floor : 0);
        }
        for (const char* e : {"Xlsx/Journal", "Text/Journal"}) {
            const double t = reporter.Seconds(std::string(e) + arg);
            std::printf("%-10s %6d %10.2f  (whole export / raw read)\n", e, kSizes[size],
                        raw > 0 ? t / raw : 0);
        }
    }
}

std::string ArgValue(int argc, char** argv, const char* name) {
    const std::string prefix = std::string(name) + "=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            return argv[i] + prefix.size();
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallIndexTags();
    QTemporaryDir out;
    g_out = &out;

    // A child: one export of a year the parent generated.
    if (const std::string child = ArgValue(argc, argv, "--rss_child"); !child.empty()) {
        const size_t colon = child.rfind(':');
        const int size = std::stoi(child.substr(colon + 1));
        Year& y = g_years[size];
        y.folder = QString::fromStdString(ArgValue(argc, argv, "--rss_folder"));
        const QStringList facts = QString::fromStdString(ArgValue(argc, argv, "--rss_year")).split(':');
        y.year = facts.value(0).toInt();
        y.count = facts.value(1).toInt();
        y.busiestType = facts.value(2);
        y.bookings = facts.mid(3).join(':');
        QFile::remove(QString::fromStdString(ArgValue(argc, argv, "--rss_peak")));
        const int code = RunChild(child.substr(0, colon), size);
        QFile peak(QString::fromStdString(ArgValue(argc, argv, "--rss_peak")));
        if (code != 0 || !peak.open(QIODevice::WriteOnly))
            return code != 0 ? code : 3;
        peak.write(QByteArray::number(qlonglong(OwnPeakKb())));
        return 0;
    }

    bool rss = true, benchmarks = true;
    std::string rssOnly = ArgValue(argc, argv, "--rss_exports"); // e.g. "Konto,Beleg"; all when empty
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no_rss") == 0)
            rss = false;
        else if (std::strcmp(argv[i], "--rss_only") == 0)
            benchmarks = false;
        else if (std::strncmp(argv[i], "--rss_exports=", 14) == 0)
            continue;
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    for (int size = 0; size < 2; ++size) {
        bench::YearPlan plan;
        plan.bookings = kSizes[size];
        bench::GeneratedYear generated;
        try {
            generated = bench::GenerateYear(out.filePath(QStringLiteral("daten%1/").arg(size)), plan);
        } catch (const AppException& e) {
            std::fprintf(stderr, "generating the year failed: %s\n", e.what());
            return 1;
        }
        Year& y = g_years[size];
        y.folder = generated.folder.endsWith('/') ? generated.folder : generated.folder + '/';
        y.bookings = generated.bookings;
        y.year = generated.year;
        y.count = generated.bookingCount;
        for (auto it = generated.bookingsPerType.cbegin(); it != generated.bookingsPerType.cend(); ++it)
            if (y.busiestType.isEmpty() || it.value() > generated.bookingsPerType.value(y.busiestType))
                y.busiestType = it.key();
        std::fprintf(stderr, "generated %d bookings (%lld bytes)\n", y.count, QFileInfo(y.bookings).size());
    }
    QThread::sleep(3); // let the generated files settle

    if (benchmarks) {
        Register();
        bench::TimesReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintRatios(reporter);
    }
    benchmark::Shutdown();
    if (rss)
        PrintPeaks("/proc/self/exe", rssOnly);
    return 0;
}
