// The reorganisation of a whole data folder against a raw read of all its table files.
//
//   reorg_bench [--benchmark_repetitions=5]
//
// The data folder is generated into a temporary folder at start: by default 100 clients x 5 years of 200
// bookings and 40 accounts each; AZU_REORG_CLIENTS, AZU_REORG_YEARS, AZU_REORG_BOOKINGS and
// AZU_REORG_ACCOUNTS change the size. Each iteration reorganises every year of every client as the general
// reorganisation does (the client master update left out: the generated folder has no client master
// table): the temporary files, the three repairs and the bookings pass, a table replaced (and kept as
// ".OLD") only where the run makes it differ. Before the benchmarks the folder is reorganised once, timed on
// its own, so that each iteration meets the folder as the program keeps it; ReorganiseFolderOneWrongRow
// first changes one derived column of one booking in every year, so that every bookings table is replaced.
// RawRead reads every table file of the folder (".DBF" and ".CDX") front to back from the page cache. After
// the table the program prints the ratio of each repetition (min, median, max) and the load average of the
// machine before and after the run.

#include "BenchReport.h"
#include "BookGenerator.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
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

// The general reorganisation of the folder; an error message when it fails or is not complete.
QString ReorganiseAll(Folder& f) {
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
        return e.message();
    }
    if (!complete || told != 0)
        return QStringLiteral("the reorganisation was not complete or had something to say");
    return {};
}

// The benchmark keeps the message's pointer: it must outlive the run.
void Skip(benchmark::State& state, const QString& error) {
    static std::string message;
    message = error.toStdString();
    state.SkipWithError(message.c_str());
}

void ReorganiseFolder(benchmark::State& state) {
    for (auto _ : state)
        if (const QString error = ReorganiseAll(*theFolder); !error.isEmpty()) {
            Skip(state, error);
            return;
        }
    state.counters["years"] = double(theFolder->clients.size() * theFolder->plan.years);
}

// One booking of every year gets a wrong income column, which the run must put right.
void SpoilOneRowPerYear(Folder& f) {
    for (const QString& fnr : f.clients)
        for (int year : f.years.value(fnr)) {
            auto file = db::DbfFile::Open(f.data + fnr + "/" + BuildClientYearFileName(fnr, year, u'U'));
            if (file->RecordCount() > 0)
                file->Update(1, {{file->FieldIndex(QStringLiteral("BBR_H1")), QStringLiteral("4711.00")}});
        }
}

void ReorganiseFolderOneWrongRow(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        SpoilOneRowPerYear(*theFolder);
        state.ResumeTiming();
        if (const QString error = ReorganiseAll(*theFolder); !error.isEmpty()) {
            Skip(state, error);
            return;
        }
    }
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ReorganiseFolder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ReorganiseFolderOneWrongRow)->Unit(benchmark::kMillisecond)->Iterations(1);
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
        std::vector<double> raw = times_["RawRead"];
        const std::vector<double>& after = times_["RawReadAfterReorganisation"];
        raw.insert(raw.end(), after.begin(), after.end());
        if (raw.empty())
            return;
        std::sort(raw.begin(), raw.end());
        const double rawMedian = raw[raw.size() / 2];
        for (const char* name : {"ReorganiseFolder", "ReorganiseFolderOneWrongRow"}) {
            std::vector<double> ratios;
            for (double t : times_[name])
                ratios.push_back(t / rawMedian);
            if (ratios.empty())
                continue;
            std::sort(ratios.begin(), ratios.end());
            std::printf("\n%s / median raw read, %zu repetitions: min %.1fx, median %.1fx, max %.1fx "
                        "(raw read min %.2f ms, max %.2f ms)",
                        name, ratios.size(), ratios.front(), ratios[ratios.size() / 2], ratios.back(),
                        raw.front(), raw.back());
        }
        std::printf("\n");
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
    {
        // the folder as the generator wrote it, reorganised once: whatever the run puts right is written
        QElapsedTimer timer;
        timer.start();
        if (const QString error = ReorganiseAll(f); !error.isEmpty()) {
            std::fprintf(stderr, "the first reorganisation failed: %s\n", qPrintable(error));
            return 1;
        }
        std::fprintf(stderr, "first reorganisation of the generated folder: %.1f s\n",
                     timer.elapsed() / 1000.0);
    }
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
