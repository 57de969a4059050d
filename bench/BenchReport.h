#pragma once

#include "platform/db/DbfFile.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What the benchmark programs share: the raw sequential read of a bookings file, the floor every figure
// is put against, and the console reporters that print the times against that floor and the targets.
namespace bench {

// Calls `row` with every live record of `file`, read front to back in 256 KB batches. Returns how many
// there were.
template <typename RowFn> int ReadLiveRecords(db::DbfFile& file, RowFn row) {
    const int length = file.recordLength();
    const uint32_t batch = uint32_t(256 * 1024 / length);
    QByteArray buffer;
    int live = 0;
    const uint32_t count = file.RecordCount();
    for (uint32_t first = 1; first <= count;) {
        const uint32_t got = file.ReadRecords(first, std::min(batch, count - first + 1), buffer);
        if (got == 0)
            break;
        for (uint32_t i = 0; i < got; ++i) {
            const char* rec = buffer.constData() + qsizetype(i) * length;
            if (!db::DbfFile::IsDeleted(rec)) {
                ++live;
                row(rec);
            }
        }
        first += got;
    }
    return live;
}

// The floor: the bookings file read front to back, each record's deletion flag looked at. Stops the
// benchmark with an error when the read finds other than `expected` live records. `countBytes` adds the
// bytes read per second to the counters.
void RunRawRead(benchmark::State& state, const QString& bookings, int expected, bool countBytes = false);

// A counter of /proc/self/io: "rchar" (bytes asked of read calls, page cache included) or "read_bytes"
// (bytes fetched from the disk); 0 when the file cannot be read.
qint64 ProcIo(const char* field);

// Cuts a DBF file back to `count` records (header count, end mark, file length): a benchmark that appends
// gives each iteration the file it started from. Throws std::runtime_error when the file cannot be written.
void CutBack(const QString& path, uint32_t count);

// Tabular console output, coloured only on a terminal.
benchmark::ConsoleReporter::OutputOptions ConsoleOptions();

// The console output as usual, remembering each benchmark's time per operation: the median when there
// are repetitions, else the mean of its runs. Failed runs are not counted.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    explicit TimesReporter(OutputOptions options = OO_Defaults) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override;

    // Seconds per operation of the benchmark with this full name (as the table shows it) or this function
    // name; 0 when it has not run.
    double Seconds(const std::string& name) const;

protected:
    // The full names in the order they first ran.
    const std::vector<std::string>& Names() const { return order_; }

private:
    struct Figure {
        double sum = 0, median = 0;
        int runs = 0;
        bool hasMedian = false;
    };

    std::map<std::string, Figure> figures_;
    std::map<std::string, std::string> byFunction_; // function name -> first full name
    std::vector<std::string> order_;
};

// A target a benchmark's time has to meet against another benchmark's (the base).
struct Target {
    std::function<bool(const std::string& name)> applies; // by full name
    double factor = 1;
    // false: "<= 5x raw read: met", met up to the limit. true: the time as a share of the base, met only
    // below the limit ("0.065% of FullScanSql, < 1%: met").
    bool share = false;
    std::string base = "RawRead";
};

// After the usual table, a summary: each benchmark's time, its ratio to the raw read (RawRead) and the
// verdict of the targets that apply to it.
class RatioReporter : public TimesReporter {
public:
    struct Columns {
        int name = 40;
        int time = 14;
        int ratio = 10;
    };

    RatioReporter(std::vector<Target> targets, Columns columns, OutputOptions options = ConsoleOptions())
        : TimesReporter(options), targets_(std::move(targets)), columns_(columns) {}

    void Finalize() override;

private:
    std::string Verdict(const std::string& name, double seconds) const;

    std::vector<Target> targets_;
    Columns columns_;
};

} // namespace bench
