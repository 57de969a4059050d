// The VAT advance return of a whole year of 99 999 bookings against a raw read of the bookings file.

#include "BenchReport.h"
#include "BookGenerator.h"

#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/base/Parts.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "vat/C_USTComp.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>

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

void MakeBooks(Books& books) {
    if (!books.dir.isValid())
        throw std::runtime_error("no temporary folder");
    books.year = bench::GenerateYear(books.dir.filePath("year"), bench::YearPlan{});
    const auto file = db::DbfFile::Open(books.year.bookings, db::OpenMode::Shared, true);
    const int bsz = file->FieldIndex("BSZ");
    const int bbr = file->FieldIndex("BBR");
    const int bst = file->FieldIndex("BST");
    books.rows = bench::ReadLiveRecords(*file, [&](const char* rec) {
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

void RawRead(benchmark::State& state) {
    const Books& books = TheBooks();
    bench::RunRawRead(state, books.year.bookings, books.year.bookingCount);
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

// The same on one core: the year read in one part, as on a machine with a single core.
void ReturnYearInOnePart(benchmark::State& state) {
    const par::ForcedParts onePart(1);
    ReturnYear(state);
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

// The same rows and columns decoded straight from the file's records by hand, with DbfFile's generic
// readers: what the record scan of the return (ReturnYear) is measured against.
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
        bench::ReadLiveRecords(*file, [&](const char* rec) {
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
BENCHMARK(ReturnYearInOnePart)->Unit(benchmark::kMillisecond);
BENCHMARK(ReturnYearPaymentSlip)->Unit(benchmark::kMillisecond);
BENCHMARK(ReturnQuarter)->Unit(benchmark::kMillisecond);
BENCHMARK(BookingPassAllColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BookingPassEightColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BookingPassRawRecords)->Unit(benchmark::kMillisecond);

// The return of the whole year within 2x the raw read.
bool IsYearReturn(const std::string& name) {
    return name == "ReturnYear";
}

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
    bench::RatioReporter reporter({{IsYearReturn, 2}}, {28, 12, 10});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    theBooks = nullptr;
    return 0;
}
