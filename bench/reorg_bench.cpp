// The reorganisation of a whole data folder against a raw read of all its table files.
//
//   reorg_bench [--benchmark_repetitions=5]
//
// The data folder is generated into a temporary folder at start: by default 100 clients x 5 years of 200
// bookings and 40 accounts each; AZU_REORG_CLIENTS, AZU_REORG_YEARS, AZU_REORG_BOOKINGS and
// AZU_REORG_ACCOUNTS change the size. Each iteration reorganises every year of every client as the general
// reorganisation does (the client master update left out: the generated folder has no client master
// table): the temporary files, the three repairs, the bookings pass with every sum written, each table
// replaced and kept as ".OLD". RawRead reads every table file of the folder (".DBF" and ".CDX") front to
// back from the page cache. After the table the program prints the ratio of each repetition (min, median,
// max) and the load average of the machine before and after the run.

#include "BenchReport.h"
#include "BookGenerator.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "platform/base/AppException.h"
#include "yearend/Reorg.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Folder {
    QTemporaryDir dir;
    QString data; // the data folder
    bench::FolderPlan plan;
    QStringList clients;
    QHash<QString, QList<int>> years; // of each client, newest first
    qint64 bytes = 0;                 // of the table files
};

Folder* theFolder = nullptr;

int EnvOr(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

QStringList TableFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.DBF"), QStringLiteral("*.CDX")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

void RawRead(benchmark::State& state) {
    const QStringList files = TableFiles(theFolder->data);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (auto _ : state) {
        qint64 total = 0;
        for (const QString& path : files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                state.SkipWithError("a table file cannot be read");
                return;
            }
            for (qint64 got; (got = f.read(buffer.data(), buffer.size())) > 0;)
                total += got;
        }
        benchmark::DoNotOptimize(total);
        state.counters["MB"] = double(total) / 1e6;
    }
}

QList<int> YearsOf(const QString& data, const QString& fnr) {
    QList<int> years = FindClientYears(data + fnr + "/", fnr);
    std::sort(years.begin(), years.end(), std::greater<int>());
    return years;
}

void ReorganiseFolder(benchmark::State& state) {
    Folder& f = *theFolder;
    for (auto _ : state) {
        int client = 0;
        int chosen = 0;
        TReorgSelector s;
        s.dataFolder = f.data;
        s.tempFolder = f.dir.filePath("temp") + "/";
        s.clientCount = int(f.clients.size());
        s.current = [&] {
            const QString fnr = f.clients[client];
            const QList<int> years = f.years.value(fnr);
            return TReorgClient{fnr, f.data + fnr + "/", years, chosen ? chosen : years.first()};
        };
        s.selectClient = [&](int i) {
            client = i;
            chosen = 0;
        };
        s.selectYear = [&](int y) { chosen = y; };
        s.updateMaster = [] {};
        TReorgHooks h;
        h.ask = [](const QString&) { return false; };
        int told = 0;
        h.tell = [&](const QString&) { ++told; };
        bool complete = false;
        try {
            complete = TReorg(s, h).Run(ReorgAllClients, true, false);
        } catch (const AppException& e) {
            state.SkipWithError(e.what());
            return;
        }
        if (!complete || told != 0) {
            state.SkipWithError("the reorganisation was not complete or had something to say");
            return;
        }
    }
    state.counters["years"] = double(f.clients.size() * f.plan.years);
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ReorganiseFolder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RawRead)->Name("RawReadAfterReorganisation")->Unit(benchmark::kMillisecond);

bool IsReorganisation(const std::string& name) {
    return name.rfind("ReorganiseFolder", 0) == 0;
}

// The ratio reporter that also keeps every repetition's time, to show the spread of the ratio.
class SpreadReporter : public bench::RatioReporter {
public:
    using RatioReporter::RatioReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        RatioReporter::ReportRuns(runs);
    }

    void Finalize() override {
        RatioReporter::Finalize();
        std::vector<double>& reorg = times_["ReorganiseFolder"];
        std::vector<double> raw = times_["RawRead"];
        const std::vector<double>& after = times_["RawReadAfterReorganisation"];
        raw.insert(raw.end(), after.begin(), after.end());
        if (reorg.empty() || raw.empty())
            return;
        std::sort(raw.begin(), raw.end());
        const double rawMedian = raw[raw.size() / 2];
        std::vector<double> ratios;
        for (double t : reorg)
            ratios.push_back(t / rawMedian);
        std::sort(ratios.begin(), ratios.end());
        std::printf(
            "\nReorganiseFolder / median raw read, %zu repetitions: min %.1fx, median %.1fx, max %.1fx "
            "(raw read min %.1f ms, max %.1f ms)\n",
            ratios.size(), ratios.front(), ratios[ratios.size() / 2], ratios.back(), raw.front(), raw.back());
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

QString LoadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(' ', 0, 2);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    InstallIndexTags();
    Folder f;
    f.data = f.dir.filePath("daten/AZU") + "/";
    f.plan.clients = EnvOr("AZU_REORG_CLIENTS", 100);
    f.plan.years = EnvOr("AZU_REORG_YEARS", 5);
    f.plan.bookings = EnvOr("AZU_REORG_BOOKINGS", 200);
    f.plan.accounts = EnvOr("AZU_REORG_ACCOUNTS", 40);
    try {
        QElapsedTimer timer;
        timer.start();
        QDir().mkpath(f.data);
        QDir().mkpath(f.dir.filePath("temp"));
        bench::GenerateDataFolder(f.data, f.plan);
        for (const QString& d : QDir(f.data).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (const QList<int> years = YearsOf(f.data, d); !years.isEmpty()) {
                f.clients << d;
                f.years.insert(d, years);
            }
        for (const QString& file : TableFiles(f.data))
            f.bytes += QFileInfo(file).size();
        std::fprintf(
            stderr, "generated %lld clients x %d years x %d bookings (%lld bytes of tables) in %.1f s\n",
            qlonglong(f.clients.size()), f.plan.years, f.plan.bookings, f.bytes, timer.elapsed() / 1000.0);
    } catch (const AppException& e) {
        std::fprintf(stderr, "generating the data folder failed: %s\n", e.what());
        return 1;
    }
    QThread::sleep(3); // let the generated files settle
    theFolder = &f;
    const QString loadBefore = LoadAverage();
    SpreadReporter reporter({{IsReorganisation, 5}}, {34, 12, 8});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("load average before %s, after %s (%d cores)\n", qPrintable(loadBefore),
                qPrintable(LoadAverage()), QThread::idealThreadCount());
    benchmark::Shutdown();
    theFolder = nullptr;
    return 0;
}
