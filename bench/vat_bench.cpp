// The VAT advance return of a whole year of 99 999 bookings against a raw read of the bookings file.

#include "BookGenerator.h"

#include "core/ClientYearTables.h"
#include "core/SqlHelpers.h"
#include "platform/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "vat/C_USTComp.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <unistd.h>

namespace {

struct Books {
    QTemporaryDir dir;
    bench::GeneratedYear year;
    // Figures of a plain read of the file, which the return must find again.
    Money netTurnover; // BBR - BST of the turnover rows (tax kind U)
    Money inputTax;    // BST of the input-tax rows (tax kind V)
    int rows = 0;
};

Books* theBooks = nullptr;

const Books& TheBooks() {
    return *theBooks;
}

// Calls `row` for every live record of the bookings file, read front to back in 256 KB batches.
template <typename RowFn> int ReadAll(db::DbfFile& file, RowFn row) {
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

void MakeBooks(Books& books) {
    if (!books.dir.isValid())
        throw std::runtime_error("no temporary folder");
    books.year = bench::GenerateYear(books.dir.filePath("year"), bench::YearPlan{});
    const auto file = db::DbfFile::Open(books.year.bookings, db::OpenMode::Shared, true);
    const int bsz = file->FieldIndex("BSZ");
    const int bbr = file->FieldIndex("BBR");
    const int bst = file->FieldIndex("BST");
    books.rows = ReadAll(*file, [&](const char* rec) {
        const QByteArrayView kind = file->RawView(rec, bsz);
        const Money gross = Money::FromDouble(file->Number(rec, bbr).value_or(0));
        const Money tax = Money::FromDouble(file->Number(rec, bst).value_or(0));
        if (kind.startsWith("U"))
            books.netTurnover += gross - tax;
        else if (kind.startsWith("V"))
            books.inputTax += tax;
    });
}

// ---- the floor -----------------------------------------------------------------------------------------

// The bookings file read front to back, each record's deletion flag looked at.
void RawRead(benchmark::State& state) {
    const Books& books = TheBooks();
    const auto file = db::DbfFile::Open(books.year.bookings, db::OpenMode::Shared, true);
    int live = 0;
    for (auto _ : state) {
        live = ReadAll(*file, [](const char*) {});
        benchmark::DoNotOptimize(live);
    }
    if (live != books.year.bookingCount)
        state.SkipWithError("raw read found the wrong number of records");
}

// ---- the return ----------------------------------------------------------------------------------------

void CheckReturn(benchmark::State& state, const TKZArray& kz) {
    const Books& books = TheBooks();
    // a negative input-tax total moves from 60 to 67
    if (kz[0] != books.netTurnover || kz[60] + kz[67] != books.inputTax)
        state.SkipWithError("the return differs from the figures of the raw read");
}

// The whole year as the VAT return dialog asks for it: one statement over the year's bookings.
void ReturnYear(benchmark::State& state) {
    const Books& books = TheBooks();
    TKZArray kz;
    for (auto _ : state) {
        ComputeUVA(books.year.bookings, 1, 12, false, false, false, false, false, kz);
        benchmark::DoNotOptimize(kz);
    }
    CheckReturn(state, kz);
}

// The whole year as the payment slip asks for it: also the year's net turnover and the input tax of the
// last three months, three statements in all.
void ReturnYearPaymentSlip(benchmark::State& state) {
    const Books& books = TheBooks();
    TKZArray kz;
    for (auto _ : state) {
        ComputeUVA(books.year.bookings, 1, 12, true, false, false, false, true, kz);
        benchmark::DoNotOptimize(kz);
    }
    CheckReturn(state, kz);
    if (kz[102] != books.netTurnover)
        state.SkipWithError("the year's net turnover differs from the raw read");
}

// One quarter: the statement still scans the year, but fewer rows reach the program.
void ReturnQuarter(benchmark::State& state) {
    const Books& books = TheBooks();
    TKZArray kz;
    for (auto _ : state) {
        ComputeUVA(books.year.bookings, 10, 12, false, false, false, false, false, kz);
        benchmark::DoNotOptimize(kz);
    }
}

// The booking pass with every column of the row selected ("SELECT *"), the eight the return needs read
// from each row: what selecting only those eight saves.
void BookingPassAllColumns(benchmark::State& state) {
    const Books& books = TheBooks();
    const auto connection = CreateAdsConnection(books.year.bookings);
    const QString sql = QStringLiteral("SELECT * FROM \"%1\" WHERE (bm1 <> 21)  AND (bea <> '6') AND (bmo "
                                       "BETWEEN ' 1' AND '12')")
                            .arg(QFileInfo(books.year.bookings).fileName());
    double sum = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto st = connection->Prepare(sql);
        sqlite3_stmt* h = st->handle();
        sum = 0;
        rows = 0;
        const auto column = [h](const char* name) {
            for (int i = 0; i < sqlite3_column_count(h); ++i)
                if (sqlite3_stricmp(sqlite3_column_name(h, i), name) == 0)
                    return i;
            return -1;
        };
        const int texts[] = {column("bsz"), column("kms"), column("bea")};
        const int numbers[] = {column("proz"), column("bbr"), column("bst"), column("bst_1"), column("bm2")};
        while (st->Step()) {
            for (int c : texts)
                sum += double(sqlite3_column_bytes(h, c));
            for (int c : numbers)
                sum += sqlite3_column_double(h, c);
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
    }
    if (rows != books.year.bookingCount)
        state.SkipWithError("the pass found the wrong number of rows");
}

// The same statement with only the eight columns selected, stepped without the return's arithmetic.
void BookingPassEightColumns(benchmark::State& state) {
    const Books& books = TheBooks();
    const auto connection = CreateAdsConnection(books.year.bookings);
    const QString sql =
        QStringLiteral("SELECT bsz, kms, bea, proz, bbr, bst, bst_1, bm2 FROM \"%1\" WHERE (bm1 "
                       "<> 21)  AND (bea <> '6') AND (bmo BETWEEN ' 1' AND '12')")
            .arg(QFileInfo(books.year.bookings).fileName());
    int rows = 0;
    for (auto _ : state) {
        const auto st = connection->Prepare(sql);
        rows = 0;
        while (st->Step())
            ++rows;
        benchmark::DoNotOptimize(rows);
    }
    if (rows != books.year.bookingCount)
        state.SkipWithError("the pass found the wrong number of rows");
}

// A proposal, not the program's path: the same rows and columns decoded straight from the file's records,
// with the conditions of the booking pass tested by hand.
void BookingPassRawRecords(benchmark::State& state) {
    const Books& books = TheBooks();
    const auto file = db::DbfFile::Open(books.year.bookings, db::OpenMode::Shared, true);
    const int bm1 = file->FieldIndex("BM1"), bmo = file->FieldIndex("BMO"), bea = file->FieldIndex("BEA");
    const int bsz = file->FieldIndex("BSZ"), kms = file->FieldIndex("KMS");
    const int numbers[] = {file->FieldIndex("PROZ"), file->FieldIndex("BBR"), file->FieldIndex("BST"),
                           file->FieldIndex("BST_1"), file->FieldIndex("BM2")};
    double sum = 0;
    int rows = 0;
    for (auto _ : state) {
        sum = 0;
        rows = 0;
        ReadAll(*file, [&](const char* rec) {
            if (file->Number(rec, bm1).value_or(0) == 21 || file->RawView(rec, bea) == "6" ||
                file->RawView(rec, bmo) < " 1" || file->RawView(rec, bmo) > "12")
                return;
            sum += double(file->RawView(rec, bsz).size() + file->RawView(rec, kms).size());
            for (int c : numbers)
                sum += file->Number(rec, c).value_or(0);
            ++rows;
        });
        benchmark::DoNotOptimize(sum);
    }
    if (rows != books.year.bookingCount)
        state.SkipWithError("the pass found the wrong number of rows");
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ReturnYear)->Unit(benchmark::kMillisecond);
BENCHMARK(ReturnYearPaymentSlip)->Unit(benchmark::kMillisecond);
BENCHMARK(ReturnQuarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BookingPassAllColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BookingPassEightColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BookingPassRawRecords)->Unit(benchmark::kMillisecond);

// ---- the summary ---------------------------------------------------------------------------------------

// The console output as usual, then each benchmark's time against the raw read and the target.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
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
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const double raw = Seconds("RawRead");
        std::ostream& out = GetOutputStream();
        char line[200];
        std::snprintf(line, sizeof line, "\n%-28s %12s %10s  %s\n", "benchmark", "time/op", "x raw",
                      "target");
        out << line;
        for (const std::string& name : order_) {
            const double t = Seconds(name);
            std::string target;
            if (raw > 0 && name.rfind("ReturnYear", 0) == 0)
                target = t <= 3 * raw ? "<= 3x raw read: met" : "<= 3x raw read: MISSED";
            std::snprintf(line, sizeof line, "%-28s %9.2f ms %10s  %s\n", name.c_str(), t * 1e3,
                          raw > 0 ? QByteArray::number(t / raw, 'f', 2).constData() : "-", target.c_str());
            out << line;
        }
    }

private:
    struct Figure {
        double sum = 0, median = 0;
        int runs = 0;
        bool hasMedian = false;
    };
    double Seconds(const std::string& name) const {
        const auto it = figures_.find(name);
        if (it == figures_.end())
            return 0;
        const Figure& f = it->second;
        return f.hasMedian ? f.median : (f.runs ? f.sum / f.runs : 0);
    }

    std::map<std::string, Figure> figures_;
    std::vector<std::string> order_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    InstallIndexTags();
    Books books;
    try {
        QElapsedTimer timer;
        timer.start();
        MakeBooks(books);
        std::fprintf(stderr, "generated %d bookings (%lld bytes) in %.1f s\n", books.year.bookingCount,
                     QFileInfo(books.year.bookings).size(), timer.elapsed() / 1000.0);
    } catch (const AppException& e) {
        std::fprintf(stderr, "generating the books failed: %s\n", e.what());
        return 1;
    }
    // The dbf module keeps a table in memory only once it has been unchanged for a moment.
    QThread::sleep(3);
    theBooks = &books;
    RatioReporter reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                  : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    theBooks = nullptr;
    return 0;
}
