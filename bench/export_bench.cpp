// The two exports of a year's bookings at 10 000 and 99 999 bookings, side by side with the raw read of
// the same file: the delimited text export of every column and the booking export of the busiest booking
// type (its rows written into the export file and marked). The peak memory of each export is measured in a
// child process per size, so that one size's allocations never count for the other.
#include "BenchReport.h"
#include "BookGenerator.h"
#include "bookkeeping/exchange/AsciiExport.h"
#include "bookkeeping/exchange/BuchExport.h"
#include "core/model/ClientYearTables.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kSizes[] = {10000, 99999};

// One generated year with what the benchmarks check against.
struct Year {
    bench::GeneratedYear generated;
    QString busiestType;          // the booking type with the most rows
    std::vector<uint32_t> ofType; // its records
};

std::map<int, Year> g_years;
QTemporaryDir* g_dir = nullptr;

const Year& YearOf(const benchmark::State& state) {
    return g_years.at(int(state.range(0)));
}

QString Target(const char* name) {
    return g_dir->filePath(QString::fromLatin1(name));
}

TAsciiOptions AllColumns(const QString& bookings, const QString& target) {
    TAsciiOptions o;
    o.tableFile = bookings;
    for (const TAsciiField& f : AsciiFields(u'U'))
        o.columns << f.name;
    o.target = target;
    return o;
}

// The busiest type's rows unmarked again, as before its first export.
void Unmark(const Year& year) {
    auto file = db::DbfFile::Open(year.generated.bookings);
    file->UpdateRecords(year.ofType, {{file->FieldIndex(QStringLiteral("BMZ")), QString()}});
}

void RawRead(benchmark::State& state) {
    const Year& year = YearOf(state);
    bench::RunRawRead(state, year.generated.bookings, year.generated.bookingCount);
}

void AsciiExportAll(benchmark::State& state) {
    const Year& year = YearOf(state);
    const TAsciiOptions o = AllColumns(year.generated.bookings, Target("ascii.txt"));
    int rows = 0;
    for (auto _ : state) {
        rows = WriteAsciiExport(o);
        benchmark::DoNotOptimize(rows);
    }
    if (rows != year.generated.bookingCount)
        state.SkipWithError("the text export wrote the wrong number of rows");
    state.counters["MB"] = double(QFileInfo(o.target).size()) / 1e6;
}

void BookingExport(benchmark::State& state) {
    const Year& year = YearOf(state);
    const QString target = Target("export.dbf");
    int rows = 0;
    for (auto _ : state) {
        rows = ExportBookings(year.generated.bookings, year.busiestType, target);
        state.PauseTiming();
        Unmark(year);
        state.ResumeTiming();
    }
    if (rows != int(year.ofType.size()))
        state.SkipWithError("the booking export wrote the wrong number of rows");
    state.counters["rows"] = rows;
}

// The query phase of each export alone: the record scan picking its rows with the tests the export applies
// to every record, and nothing written. The text export of a whole year takes every live row; the booking
// export the active rows of the type that are not exported yet (BBA, an empty BMZ, BM1 below 98).
void AsciiSelect(benchmark::State& state) {
    const Year& year = YearOf(state);
    int rows = 0;
    for (auto _ : state) {
        auto file = db::DbfFile::Open(year.generated.bookings, db::OpenMode::Shared, true);
        db::RecordScan scan(*file);
        rows = 0;
        scan.Start();
        while (scan.Next())
            ++rows;
        benchmark::DoNotOptimize(rows);
    }
    if (rows != year.generated.bookingCount)
        state.SkipWithError("the selection took the wrong number of rows");
}

void BookingSelect(benchmark::State& state) {
    const Year& year = YearOf(state);
    std::vector<uint32_t> recnos;
    for (auto _ : state) {
        auto file = db::DbfFile::Open(year.generated.bookings, db::OpenMode::Shared, true);
        db::RecordScan scan(*file);
        scan.WhereText(scan.Field("BBA"), db::RecordScan::Op::Eq, year.busiestType);
        scan.WhereText(scan.Field("BMZ"), db::RecordScan::Op::Eq, QString());
        scan.WhereAmount(scan.Field("BM1"), db::RecordScan::Op::Lt, Money::FromScaled(98 * Money::kScale));
        recnos.clear();
        scan.Start();
        while (scan.Next())
            recnos.push_back(scan.recno());
        benchmark::DoNotOptimize(recnos.data());
    }
    if (recnos != year.ofType)
        state.SkipWithError("the selection took other rows than the export");
}

BENCHMARK(RawRead)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);
BENCHMARK(AsciiSelect)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);
BENCHMARK(BookingSelect)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);
BENCHMARK(AsciiExportAll)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);
BENCHMARK(BookingExport)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);

// The usual table, then each benchmark against the raw read of its size, run by run: the median ratio and
// its spread over the repetitions (pair i is the i-th run of each), by wall-clock and by CPU time.
class ExportReporter : public bench::TimesReporter {
public:
    using TimesReporter::TimesReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        TimesReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name();
            if (!times_.count(name))
                order_.push_back(name);
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            times_[name].push_back({run.GetAdjustedRealTime() / unit, run.GetAdjustedCPUTime() / unit});
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nbenchmark                runs  wall median  x raw (min..max)     cpu median  x raw "
               "(min..max)"
               "     target (3x, wall)\n";
        for (const std::string& name : order_) {
            const auto raw = times_.find("RawRead" + name.substr(name.find('/')));
            if (raw == times_.end())
                continue;
            const std::vector<Time>& own = times_.at(name);
            std::vector<double> wall, cpu, wallRatio, cpuRatio;
            for (size_t i = 0; i < own.size(); ++i) {
                wall.push_back(own[i].wall);
                cpu.push_back(own[i].cpu);
                if (i < raw->second.size()) {
                    wallRatio.push_back(own[i].wall / raw->second[i].wall);
                    cpuRatio.push_back(own[i].cpu / raw->second[i].cpu);
                }
            }
            const auto [wMin, wMax] = std::minmax_element(wallRatio.begin(), wallRatio.end());
            const auto [cMin, cMax] = std::minmax_element(cpuRatio.begin(), cpuRatio.end());
            const double ratio = Median(wallRatio);
            char line[240];
            std::snprintf(line, sizeof line,
                          "%-24s %4zu %9.2f ms %6.2f (%.2f..%.2f) %9.2f ms %6.2f (%.2f..%.2f)  %s\n",
                          name.c_str(), own.size(), Median(wall) * 1e3, ratio, *wMin, *wMax,
                          Median(cpu) * 1e3, Median(cpuRatio), *cMin, *cMax,
                          name.rfind("RawRead", 0) == 0 ? ""
                          : ratio <= 3                  ? "met"
                                                        : "missed");
            out << line;
        }
    }

private:
    struct Time {
        double wall = 0, cpu = 0; // seconds
    };

    static double Median(std::vector<double> v) {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::map<std::string, std::vector<Time>> times_; // each run's times by full name
    std::vector<std::string> order_;                 // the names in the order they first ran
};

// Child process: one export (or the raw read) and its peak memory in KB on stdout.
int RssChild(const QString& kind, const QString& bookings, const QString& target, const QString& bba) {
    try {
        if (kind == "ascii") {
            WriteAsciiExport(AllColumns(bookings, target));
        } else if (kind == "export") {
            ExportBookings(bookings, bba, target);
        } else {
            auto file = db::DbfFile::Open(bookings, db::OpenMode::Shared, true);
            bench::ReadLiveRecords(*file, [](const char*) {});
        }
    } catch (const AppException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}

// The peak memory of one export of `year` in a child process, in KB; 0 when the child failed.
long ChildRss(const char* self, const char* kind, const Year& year) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("XDG_RUNTIME_DIR"))
        env.insert("XDG_RUNTIME_DIR", g_dir->path()); // quiet: Qt's warning about it on every start
    child.setProcessEnvironment(env);
    child.start(QString::fromLocal8Bit(self),
                {"--rss-child", kind, year.generated.bookings, Target("child.out"), year.busiestType});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return 0;
    if (std::strcmp(kind, "export") == 0)
        Unmark(year);
    return child.readAllStandardOutput().trimmed().toLong();
}

bool Generate(const QString& folder, int bookings, Year& year) {
    bench::YearPlan plan;
    plan.bookings = bookings;
    if (!bench::GenerateBenchYear(folder, year.generated, plan))
        return false;
    int most = 0;
    for (auto it = year.generated.bookingsPerType.begin(); it != year.generated.bookingsPerType.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            year.busiestType = it.key();
        }
    auto file = db::DbfFile::Open(year.generated.bookings, db::OpenMode::Shared, true);
    db::RecordScan scan(*file);
    scan.WhereText(scan.Field("BBA"), db::RecordScan::Op::Eq, year.busiestType);
    scan.Start();
    while (scan.Next())
        year.ofType.push_back(scan.recno());
    return int(year.ofType.size()) == most;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 6 && std::strcmp(argv[1], "--rss-child") == 0)
        return RssChild(argv[2], argv[3], argv[4], argv[5]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QTemporaryDir dir;
    g_dir = &dir;
    for (int size : kSizes)
        if (!Generate(dir.filePath(QStringLiteral("year%1/").arg(size)), size, g_years[size]))
            return 1;

    ExportReporter reporter(bench::ConsoleOptions());
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Peak memory per size, each in a child of its own.
    std::printf("\npeak memory (max RSS, one child process per figure)\n");
    std::printf("%-10s %12s %12s %8s  target\n", "", "10 000", "99 999", "ratio");
    for (const char* kind : {"raw", "ascii", "export"}) {
        const long small = ChildRss(argv[0], kind, g_years[kSizes[0]]);
        const long large = ChildRss(argv[0], kind, g_years[kSizes[1]]);
        const double ratio = small > 0 ? double(large) / double(small) : 0;
        std::printf("%-10s %9.1f MB %9.1f MB %8.2f  %s\n", kind, small / 1024.0, large / 1024.0, ratio,
                    std::strcmp(kind, "raw") == 0 ? ""
                    : ratio <= 1.2                ? "<= 1.2x: met"
                                                  : "<= 1.2x: missed");
    }
    benchmark::Shutdown();
    return 0;
}
