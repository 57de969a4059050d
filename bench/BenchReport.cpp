/*
 * Times a sequential read of a DBF file and turns benchmark runs into times per operation, ratios
 * and target verdicts. While the library runs, ReportRuns stores one figure per benchmark name, in
 * seconds. At the end Finalize reads the figures back through Seconds and Verdict. The ratio
 * column needs a benchmark named RawRead to have run.
 */
#include "BenchReport.h"

#include "platform/db/DbfFile.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <stdexcept>
#include <unistd.h>

namespace bench {

namespace {

std::string Time(double seconds) {
    char text[40];
    // From one millisecond up the time is shown in ms, below that in us: 0.0025 gives "2.50 ms",
    // 0.0005 gives "500.0 us".
    if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

std::string Ratio(double r) {
    char text[40];
    // Small ratios get four decimals, since 0.0123 would shrink to 0.01 with two.
    std::snprintf(text, sizeof text, r >= 0.1 ? "%.2f" : "%.4f", r);
    return text;
}

} // namespace

void RunRawRead(benchmark::State& state, const QString& bookings, int expected, bool countBytes) {
    // Opened once before the loop, so the timed part is the reading alone.
    const auto file = db::DbfFile::Open(bookings, db::OpenMode::Shared, true);
    int live = 0;
    for (auto _ : state) {
        live = ReadLiveRecords(*file, [](const char*) {});
        benchmark::DoNotOptimize(live);
    }
    if (live != expected)
        state.SkipWithError("raw read found the wrong number of records");
    // The bytes are those of live records; deleted records are read too but not counted.
    if (countBytes)
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(live) * file->recordLength());
}

qint64 ProcIo(const char* field) {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    // The colon makes the whole field name match. For "rchar: 4096" the rest after the prefix is "
    // 4096", trimmed to 4096.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().toLongLong();
    return 0;
}

void CutBack(const QString& path, uint32_t count) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    if (fd < 0)
        throw std::runtime_error("cannot open the bookings file");
    unsigned char head[12];
    if (::pread(fd, head, sizeof head, 0) != sizeof head)
        throw std::runtime_error("cannot read the header");
    // Both lengths are stored low byte first. They give the place of the end mark: a header of 961
    // bytes and 1000 records of 200 put it at 200961, and the file becomes 200962 bytes long.
    // `count` must not exceed the records present, as a larger one would stretch the file instead
    // of cutting it.
    const uint32_t headerLength = head[8] | (head[9] << 8);
    const uint32_t recordLength = head[10] | (head[11] << 8);
    const unsigned char n[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                                uint8_t(count >> 24)};
    const off_t end = off_t(headerLength) + off_t(count) * recordLength;
    const char mark = 0x1A;
    if (::pwrite(fd, n, 4, 4) != 4 || ::pwrite(fd, &mark, 1, end) != 1 || ::ftruncate(fd, end + 1) != 0)
        throw std::runtime_error("cannot cut the bookings file back");
    ::close(fd);
    // The index file follows the table, as after a pack.
    db::DbfFile::Open(path)->RebuildIndex();
}

benchmark::ConsoleReporter::OutputOptions ConsoleOptions() {
    return isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_ColorTabular
                                  : benchmark::ConsoleReporter::OO_Tabular;
}

void TimesReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred)
            continue;
        // The run name carries no aggregate suffix, so the repetitions of a benchmark and their
        // median land in the same figure.
        const std::string name = run.run_name.str();
        // The adjusted time is in the run's own unit; dividing by the units per second gives
        // seconds, so 2.5 ms becomes 2.5 / 1000 = 0.0025.
        const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        Figure& f = figures_[name];
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median") {
                f.median = seconds;
                f.hasMedian = true;
            }
        } else {
            f.sum += seconds;
            ++f.runs;
        }
        if (std::find(order_.begin(), order_.end(), name) == order_.end())
            order_.push_back(name);
        // emplace keeps an existing entry, so a function run with several arguments stands for its
        // first full name.
        byFunction_.emplace(run.run_name.function_name, name);
    }
}

double TimesReporter::Seconds(const std::string& name) const {
    auto it = figures_.find(name);
    if (it == figures_.end()) {
        const auto alias = byFunction_.find(name);
        if (alias == byFunction_.end())
            return 0;
        it = figures_.find(alias->second);
    }
    const Figure& f = it->second;
    return f.hasMedian ? f.median : (f.runs ? f.sum / f.runs : 0);
}

std::string RatioReporter::Verdict(const std::string& name, double seconds) const {
    // The first target that applies and whose base has a time decides; one whose base has not run
    // is passed over. As a share, 0.0013 s against a base of 2 s is 0.065%, which meets a factor
    // of 0.01.
    for (const Target& target : targets_) {
        if (!target.applies(name))
            continue;
        const double base = Seconds(target.base);
        if (base <= 0)
            continue;
        char text[120];
        if (target.share)
            std::snprintf(text, sizeof text, "%.3f%% of %s, < %g%%: %s", 100 * seconds / base,
                          target.base.c_str(), 100 * target.factor,
                          seconds < target.factor * base ? "met" : "MISSED");
        else
            std::snprintf(text, sizeof text, "<= %gx %s: %s", target.factor,
                          target.base == "RawRead" ? "raw read" : target.base.c_str(),
                          seconds <= target.factor * base ? "met" : "MISSED");
        return text;
    }
    return {};
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    // Looked up after the last run, so RawRead may be registered anywhere among the benchmarks.
    // Without it the ratio column shows "-".
    const double raw = Seconds("RawRead");
    std::ostream& out = GetOutputStream();
    char line[200];
    std::snprintf(line, sizeof line, "\n%-*s %*s %*s  %s\n", columns_.name, "benchmark", columns_.time,
                  "time/op", columns_.ratio, "x raw", "target");
    out << line;
    for (const std::string& name : Names()) {
        const double t = Seconds(name);
        std::snprintf(line, sizeof line, "%-*s %*s %*s  %s\n", columns_.name, name.c_str(), columns_.time,
                      Time(t).c_str(), columns_.ratio, raw > 0 ? Ratio(t / raw).c_str() : "-",
                      Verdict(name, t).c_str());
        out << line;
    }
}

} // namespace bench
