// Benchmarks of the database layer on a generated year of 99 999 bookings and on a data folder of many
// clients and years. Every figure is also put against the raw sequential read of the bookings file, the
// floor of anything that has to look at the whole year; the table at the end shows those ratios and
// whether the targets are met.
//
//   db_bench [--benchmark_filter=...] [--benchmark_repetitions=5]
//
// The books are generated into a temporary folder at start (a few seconds) and removed at the end.

#include "BenchReport.h"
#include "BookGenerator.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/DbfVTab.h"
#include "platform/db/KeyIndex.h"
#include "platform/db/Query.h"
#include "platform/system/Clock.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>

namespace {

// The recomputations after every posting, word for word as the program runs them.
const char* const kSumAccountSql =
    "SELECT SUM(u.bbr) AS bbr, SUM(u.bne) AS bne, SUM(u.bst) AS bst, SUM(u.bst_1) AS bst_1, SUM(u.bbr_h1) "
    "AS bbr_h1, SUM(u.bbr_h2) AS bbr_h2, SUM(u.bbr_spl) AS bbr_spl, COUNT(*) AS recs FROM \"%s\" u WHERE "
    "(u.knr = '%s')";
const char* const kSumTypeSql = "SELECT SUM(u.bbr_h1) AS ein, SUM(u.bbr_h2) AS aus,  COUNT(*) AS Recs FROM "
                                "\"%s\" u WHERE (u.bba = '%s')";
const char* const kCountSql = "SELECT * FROM \"%s\";";
// An aggregate over the whole year, as the balance list and the year information need it.
const char* const kSumYearSql =
    "SELECT knr, SUM(bbr) AS bbr, COUNT(*) AS recs FROM \"%s\" GROUP BY knr ORDER BY knr";
const char* const kFullScanSql = "SELECT * FROM \"%s\"";
const char* const kAccountSql = "SELECT * FROM \"%s\" WHERE (knr = '%s')";
const char* const kChronRangeSql = "SELECT * FROM \"%s\" WHERE (chron >= '%s') AND (chron < '%s')";
const char* const kChronEqualSql = "SELECT * FROM \"%s\" WHERE (chron = '%s')";

// The format with each "%s" replaced by the next argument.
QString Sql(const char* format, std::initializer_list<QString> args) {
    QString out = QString::fromLatin1(format);
    qsizetype from = 0;
    for (const QString& arg : args) {
        const qsizetype at = out.indexOf(QLatin1String("%s"), from);
        out.replace(at, 2, arg);
        from = at + arg.size();
    }
    return out;
}

qint64 Cents(double amount) {
    return qint64(std::llround(amount * 100.0));
}

// The generated books, made once before the benchmarks run.
struct Books {
    QTemporaryDir dir;
    bench::GeneratedYear year;
    QString dataFolder; // many clients and years
    QString account;    // the account with the most bookings
    QString type;       // the booking type with the most bookings
    QString dayFrom;    // CHRON bounds of one day in the middle of the year
    QString dayTo;
    QString oneChron;    // CHRON of one booking
    int dayRows = 0;     // bookings on that day
    int clientYears = 0; // years in the data folder
};

Books* theBooks = nullptr;

const Books& TheBooks() {
    return *theBooks;
}

void MakeBooks(Books& books) {
    if (!books.dir.isValid())
        throw std::runtime_error("no temporary folder");
    bench::YearPlan plan;
    books.year = bench::GenerateYear(books.dir.filePath("year"), plan);
    for (auto it = books.year.bookingsPerAccount.cbegin(); it != books.year.bookingsPerAccount.cend(); ++it)
        if (books.account.isEmpty() || it.value() > books.year.bookingsPerAccount.value(books.account))
            books.account = it.key();
    for (auto it = books.year.bookingsPerType.cbegin(); it != books.year.bookingsPerType.cend(); ++it)
        if (books.type.isEmpty() || it.value() > books.year.bookingsPerType.value(books.type))
            books.type = it.key();

    // one day in the middle of the year and one booking of it, read back from the file
    const QDate day(books.year.year, 7, 1);
    books.dayFrom = day.toString("yyyyMMdd");
    books.dayTo = day.addDays(1).toString("yyyyMMdd");
    const auto file = db::DbfFile::Open(books.year.bookings, db::OpenMode::Shared, true);
    const int chron = file->FieldIndex("CHRON");
    QByteArray record;
    const uint32_t count = file->RecordCount();
    for (uint32_t r = 1; r <= count; ++r) {
        file->ReadRecord(r, record);
        const QString key = file->Value(record.constData(), chron).toString();
        if (key >= books.dayFrom && key < books.dayTo) {
            ++books.dayRows;
            if (books.oneChron.isEmpty())
                books.oneChron = key;
        }
    }

    books.dataFolder = books.dir.filePath("data");
    bench::FolderPlan many;
    bench::GenerateDataFolder(books.dataFolder, many);
    books.clientYears = many.clients * many.years;
}

// Records the module looked at during the benchmark, per iteration.
class RowsRead {
public:
    RowsRead() : start_(db::VTabStats().rowsRead.load()), keyStart_(db::VTabStats().keyScans.load()) {}
    void Report(benchmark::State& state) const {
        state.counters["rows"] = benchmark::Counter(double(db::VTabStats().rowsRead.load() - start_),
                                                    benchmark::Counter::kAvgIterations);
        state.counters["keyscans"] = benchmark::Counter(double(db::VTabStats().keyScans.load() - keyStart_),
                                                        benchmark::Counter::kAvgIterations);
    }

private:
    uint64_t start_;
    uint64_t keyStart_;
};

// ---- the floor -----------------------------------------------------------------------------------------

void RawRead(benchmark::State& state) {
    const Books& books = TheBooks();
    bench::RunRawRead(state, books.year.bookings, books.year.bookingCount, true);
}

// The same read summing one account's gross amounts by hand: what decoding two fields costs on top.
void RawSumAccount(benchmark::State& state) {
    const Books& books = TheBooks();
    const auto file = db::DbfFile::Open(books.year.bookings, db::OpenMode::Shared, true);
    const int knr = file->FieldIndex("KNR");
    const int bbr = file->FieldIndex("BBR");
    const QByteArray account = books.account.toLatin1();
    double sum = 0;
    int rows = 0;
    for (auto _ : state) {
        sum = 0;
        rows = 0;
        bench::ReadLiveRecords(*file, [&](const char* rec) {
            if (file->RawView(rec, knr) != account)
                return;
            sum += file->Number(rec, bbr).value_or(0);
            ++rows;
        });
        benchmark::DoNotOptimize(sum);
    }
    if (rows != books.year.bookingsPerAccount.value(books.account) ||
        Cents(sum) != books.year.grossPerAccount.value(books.account))
        state.SkipWithError("raw sum differs from the generated figures");
}

// ---- the recomputations after a posting ----------------------------------------------------------------

// Runs a statement once before timing: the key orders and the table's image in memory are then built.
void Warm(db::Connection& connection, const QString& sql) {
    db::Query q(connection, sql);
    q.Open();
}

// Rewrites the second text line of one booking, as a posting changes the table: whatever the module
// keeps of the table is then out of date.
class Poster {
public:
    explicit Poster(const QString& bookings)
        : file_(db::DbfFile::Open(bookings)), field_(file_->FieldIndex("BTE_2")) {}
    void Post() {
        flip_ = !flip_;
        file_->Update(1, {{field_, flip_ ? QStringLiteral("geändert") : QStringLiteral("Rechnung")}});
    }

private:
    std::unique_ptr<db::DbfFile> file_;
    int field_;
    bool flip_ = false;
};

void RunSumPerAccount(benchmark::State& state, bool afterChange) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    const QString sql = Sql(kSumAccountSql, {books.year.bookings, books.account});
    Poster poster(books.year.bookings);
    Warm(connection, sql);
    double bbr = 0;
    qint64 recs = 0;
    const RowsRead rows;
    for (auto _ : state) {
        if (afterChange)
            poster.Post();
        db::Query q(connection, sql);
        q.Open();
        bbr = q.AsFloat("BBR");
        recs = q.AsInteger("RECS");
        benchmark::DoNotOptimize(bbr);
    }
    rows.Report(state);
    if (recs != books.year.bookingsPerAccount.value(books.account) ||
        Cents(bbr) != books.year.grossPerAccount.value(books.account))
        state.SkipWithError("sum per account differs from the generated figures");
}

void RunSumPerBookingType(benchmark::State& state, bool afterChange) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    const QString sql = Sql(kSumTypeSql, {books.year.bookings, books.type});
    Poster poster(books.year.bookings);
    Warm(connection, sql);
    double ein = 0, aus = 0;
    qint64 recs = 0;
    const RowsRead rows;
    for (auto _ : state) {
        if (afterChange)
            poster.Post();
        db::Query q(connection, sql);
        q.Open();
        ein = q.AsFloat("EIN");
        aus = q.AsFloat("AUS");
        recs = q.AsInteger("RECS");
        benchmark::DoNotOptimize(ein);
    }
    rows.Report(state);
    if (recs != books.year.bookingsPerType.value(books.type) ||
        Cents(ein) != books.year.incomePerType.value(books.type) ||
        Cents(aus) != books.year.expensePerType.value(books.type))
        state.SkipWithError("sum per booking type differs from the generated figures");
}

// The count as the program makes it (the year frame's count of bookings): the helper wraps the statement
// in COUNT(*) on a connection of its own, so SQLite reads no column.
void RunCountRows(benchmark::State& state, bool afterChange) {
    const Books& books = TheBooks();
    Poster poster(books.year.bookings);
    SqlCountFile(books.year.bookings, QString());
    int n = 0;
    const RowsRead rows;
    for (auto _ : state) {
        if (afterChange)
            poster.Post();
        n = SqlCountFile(books.year.bookings, QString());
        benchmark::DoNotOptimize(n);
    }
    rows.Report(state);
    if (n != books.year.bookingCount)
        state.SkipWithError("count differs from the generated figures");
}

// The first statement once a changed table has settled: the module takes the whole table into memory again.
void SumPerBookingTypeSettled(benchmark::State& state) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    const QString sql = Sql(kSumTypeSql, {books.year.bookings, books.type});
    Poster poster(books.year.bookings);
    qint64 recs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        poster.Post();
        QThread::msleep(2500);
        state.ResumeTiming();
        db::Query q(connection, sql);
        q.Open();
        recs = q.AsInteger("RECS");
    }
    if (recs != books.year.bookingsPerType.value(books.type))
        state.SkipWithError("sum per booking type differs from the generated figures");
}

void SumPerAccount(benchmark::State& state) {
    RunSumPerAccount(state, false);
}
void SumPerBookingType(benchmark::State& state) {
    RunSumPerBookingType(state, false);
}
void CountRows(benchmark::State& state) {
    RunCountRows(state, false);
}
void SumPerAccountAfterChange(benchmark::State& state) {
    RunSumPerAccount(state, true);
}
void SumPerBookingTypeAfterChange(benchmark::State& state) {
    RunSumPerBookingType(state, true);
}
void CountRowsAfterChange(benchmark::State& state) {
    RunCountRows(state, true);
}

// Counts the rows of a statement by stepping it, without reading a column.
int StepRows(db::Connection& connection, const QString& sql) {
    const auto st = connection.Prepare(sql);
    int n = 0;
    while (st->Step())
        ++n;
    return n;
}

// The same statement stepped row by row: SQLite then fetches every column of every row for "*".
void CountRowsStepped(benchmark::State& state) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    const QString sql = Sql(kCountSql, {books.year.bookings});
    StepRows(connection, sql); // the table taken into memory before timing
    int n = 0;
    const RowsRead rows;
    for (auto _ : state) {
        n = StepRows(connection, sql);
        benchmark::DoNotOptimize(n);
    }
    rows.Report(state);
    if (n != books.year.bookingCount)
        state.SkipWithError("count differs from the generated figures");
}

// The count through a query, which keeps every row of the result in memory.
void CountRowsQuery(benchmark::State& state) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    const QString sql = Sql(kCountSql, {books.year.bookings});
    StepRows(connection, sql); // the table taken into memory before timing
    int n = 0;
    for (auto _ : state) {
        db::Query q(connection, sql);
        q.Open();
        n = q.RecordCount();
        benchmark::DoNotOptimize(n);
    }
    if (n != books.year.bookingCount)
        state.SkipWithError("count differs from the generated figures");
}

// `inMemory` keeps SQLite's sorter in memory; by default it spills the grouping of a year to temporary
// files once it outgrows the page cache.
void SumYear(benchmark::State& state, bool inMemory) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    if (inMemory)
        sqlite3_exec(connection.handle(), "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    const QString sql = Sql(kSumYearSql, {books.year.bookings});
    StepRows(connection, sql); // the table taken into memory before timing
    int groups = 0;
    qint64 accountSum = 0;
    const RowsRead rows;
    for (auto _ : state) {
        db::Query q(connection, sql);
        q.Open();
        groups = q.RecordCount();
        for (q.First(); !q.Eof(); q.Next())
            if (q.AsString("KNR") == books.account.trimmed())
                accountSum = Cents(q.AsFloat("BBR"));
        benchmark::DoNotOptimize(groups);
    }
    rows.Report(state);
    if (groups != books.year.bookingsPerAccount.size() ||
        accountSum != books.year.grossPerAccount.value(books.account))
        state.SkipWithError("year aggregate differs from the generated figures");
}

void SumYearByAccount(benchmark::State& state) {
    SumYear(state, false);
}

void SumYearByAccountMemSort(benchmark::State& state) {
    SumYear(state, true);
}

// ---- full scans and key lookups ------------------------------------------------------------------------

// Every row and every column of a table through SQL (each value fetched, none converted further).
int ScanAll(db::Connection& connection, const QString& sql) {
    const auto st = connection.Prepare(sql);
    sqlite3_stmt* h = st->handle();
    const int columns = sqlite3_column_count(h);
    int n = 0;
    while (st->Step()) {
        for (int i = 0; i < columns; ++i)
            benchmark::DoNotOptimize(sqlite3_column_type(h, i));
        ++n;
    }
    return n;
}

void FullScanSql(benchmark::State& state) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    const QString sql = Sql(kFullScanSql, {books.year.bookings});
    StepRows(connection, sql); // the table taken into memory before timing
    int n = 0;
    const RowsRead rows;
    for (auto _ : state)
        n = ScanAll(connection, sql);
    rows.Report(state);
    if (n != books.year.bookingCount)
        state.SkipWithError("full scan found the wrong number of rows");
}

// The same into a query's rows, as a grid gets them.
void FullScanQuery(benchmark::State& state) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    const QString sql = Sql(kFullScanSql, {books.year.bookings});
    StepRows(connection, sql); // the table taken into memory before timing
    int n = 0;
    for (auto _ : state) {
        db::Query q(connection, sql);
        q.Open();
        n = q.RecordCount();
    }
    if (n != books.year.bookingCount)
        state.SkipWithError("full scan found the wrong number of rows");
}

void FullScanAccounts(benchmark::State& state) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    const QString sql = Sql(kFullScanSql, {books.year.accounts});
    StepRows(connection, sql); // the table taken into memory before timing
    int n = 0;
    for (auto _ : state)
        n = ScanAll(connection, sql);
    if (n != books.year.accountNumbers.size() + 4)
        state.SkipWithError("full scan of the accounts found the wrong number of rows");
}

// One account of the chart of accounts by its key KNR. `rebuild` drops the cached key order first, as
// when the table has changed since the last lookup.
void LookupAccount(benchmark::State& state, bool rebuild) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    const QString sql = Sql(kAccountSql, {books.year.accounts, books.account});
    int n = 0;
    QString kbe;
    StepRows(connection, sql); // the key order built before timing
    const RowsRead rows;
    for (auto _ : state) {
        if (rebuild)
            db::KeyIndex::ClearCache();
        db::Query q(connection, sql);
        q.Open();
        n = q.RecordCount();
        kbe = q.AsString("KBE");
    }
    rows.Report(state);
    if (n != 1 || kbe.isEmpty())
        state.SkipWithError("account lookup did not find the account");
}

void KeyLookupAccount(benchmark::State& state) {
    LookupAccount(state, false);
}

void KeyLookupAccountRebuilt(benchmark::State& state) {
    LookupAccount(state, true);
}

// The bookings of one day by the bookings' key CHRON.
void ChronRange(benchmark::State& state, bool rebuild) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    const QString sql = Sql(kChronRangeSql, {books.year.bookings, books.dayFrom, books.dayTo});
    int n = 0;
    StepRows(connection, sql); // the key order built before timing
    const RowsRead rows;
    for (auto _ : state) {
        if (rebuild)
            db::KeyIndex::ClearCache();
        n = ScanAll(connection, sql);
    }
    rows.Report(state);
    if (n != books.dayRows)
        state.SkipWithError("range by CHRON found the wrong number of rows");
}

void KeyRangeBookingsDay(benchmark::State& state) {
    ChronRange(state, false);
}

void KeyRangeBookingsDayRebuilt(benchmark::State& state) {
    ChronRange(state, true);
}

void KeyLookupBooking(benchmark::State& state) {
    const Books& books = TheBooks();
    db::Connection connection(books.year.folder);
    const QString sql = Sql(kChronEqualSql, {books.year.bookings, books.oneChron});
    int n = 0;
    StepRows(connection, sql); // the key order built before timing
    const RowsRead rows;
    for (auto _ : state)
        n = ScanAll(connection, sql);
    rows.Report(state);
    if (n < 1)
        state.SkipWithError("lookup by CHRON found nothing");
}

// Building the key order of one column of the bookings: what the first lookup by that column pays after
// the table has changed.
void KeyOrderBuild(benchmark::State& state, const char* column) {
    const Books& books = TheBooks();
    const auto file = db::DbfFile::Open(books.year.bookings, db::OpenMode::Shared, true);
    const int field = file->FieldIndex(QString::fromLatin1(column));
    size_t n = 0;
    for (auto _ : state) {
        const db::KeyIndex order(*file, field, false);
        n = order.size();
        benchmark::DoNotOptimize(n);
    }
    if (int(n) != books.year.bookingCount)
        state.SkipWithError("the key order misses records");
}

void KeyOrderBuildKnr(benchmark::State& state) {
    KeyOrderBuild(state, "KNR");
}

void KeyOrderBuildChron(benchmark::State& state) {
    KeyOrderBuild(state, "CHRON");
}

// ---- the data folder -----------------------------------------------------------------------------------

// The year chooser's scan of every client: the years from this calendar year down to 1980 whose four tables
// exist, each name looked up without regard to case.
void ClientYearScan(benchmark::State& state) {
    const Books& books = TheBooks();
    const QDir data(books.dataFolder);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        const QStringList clients = data.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& client : clients)
            found += int(FindClientYears(data.filePath(client) + '/', client).size());
        benchmark::DoNotOptimize(found);
    }
    if (found != books.clientYears)
        state.SkipWithError("year scan found the wrong number of years");
}

// The same answer from one listing of each client folder, the names compared upper-cased in memory: a
// missing name then costs no directory search.
QList<int> ScanYearsListed(const QString& clientFolder, const QString& client) {
    QSet<QString> names;
    for (const QString& name : QDir(clientFolder).entryList(QDir::Files))
        names.insert(name.toUpper());
    QList<int> years;
    for (int year = sys::Today().year(); year >= 1980; --year) {
        bool all = true;
        for (const QChar letter : {'R', 'P', 'O', 'U'}) {
            if (!names.contains(BuildClientYearFileName(client, year, letter).toUpper())) {
                all = false;
                break;
            }
        }
        if (all)
            years << year;
    }
    return years;
}

void ClientYearScanListed(benchmark::State& state) {
    const Books& books = TheBooks();
    const QDir data(books.dataFolder);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        const QStringList clients = data.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& client : clients)
            found += int(ScanYearsListed(data.filePath(client), client).size());
        benchmark::DoNotOptimize(found);
    }
    if (found != books.clientYears)
        state.SkipWithError("year scan found the wrong number of years");
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(RawSumAccount)->Unit(benchmark::kMillisecond);
BENCHMARK(SumPerAccount)->Unit(benchmark::kMillisecond);
BENCHMARK(SumPerBookingType)->Unit(benchmark::kMillisecond);
BENCHMARK(CountRows)->Unit(benchmark::kMillisecond);
BENCHMARK(CountRowsStepped)->Unit(benchmark::kMillisecond);
BENCHMARK(CountRowsQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(SumYearByAccount)->Unit(benchmark::kMillisecond);
BENCHMARK(SumYearByAccountMemSort)->Unit(benchmark::kMillisecond);
BENCHMARK(FullScanSql)->Unit(benchmark::kMillisecond);
BENCHMARK(FullScanQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(FullScanAccounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyLookupAccount)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyLookupAccountRebuilt)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyLookupBooking)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyRangeBookingsDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyRangeBookingsDayRebuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyOrderBuildKnr)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyOrderBuildChron)->Unit(benchmark::kMillisecond);
BENCHMARK(ClientYearScan)->Unit(benchmark::kMillisecond);
BENCHMARK(ClientYearScanListed)->Unit(benchmark::kMillisecond);
// last: they leave the bookings changed, and so not in memory, for a moment
BENCHMARK(SumPerAccountAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(SumPerBookingTypeAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(CountRowsAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(SumPerBookingTypeSettled)->Unit(benchmark::kMillisecond)->Iterations(4);

// ---- the summary ---------------------------------------------------------------------------------------

// An aggregate over the whole year within 5x the raw read.
bool IsYearAggregate(const std::string& name) {
    for (const char* aggregate : {"SumPerAccount", "SumPerBookingType", "CountRows", "SumYearByAccount"})
        if (name == aggregate || name == std::string(aggregate) + "AfterChange" ||
            name == std::string(aggregate) + "MemSort")
            return true;
    return false;
}

// A key lookup under 1 % of a full scan.
bool IsKeyLookup(const std::string& name) {
    return name == "KeyLookupAccount" || name == "KeyLookupBooking" || name == "KeyRangeBookingsDay";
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
        std::fprintf(stderr, "generated %d bookings (%lld bytes) and %d client years in %.1f s\n",
                     books.year.bookingCount, QFileInfo(books.year.bookings).size(), books.clientYears,
                     timer.elapsed() / 1000.0);
    } catch (const AppException& e) {
        std::fprintf(stderr, "generating the books failed: %s\n", e.what());
        return 1;
    }
    // Books are written long before they are read: let the files settle (the dbf module keeps a table in
    // memory only once it has been unchanged for a moment).
    QThread::sleep(3);
    theBooks = &books;
    bench::RatioReporter reporter({{IsYearAggregate, 5}, {IsKeyLookup, 0.01, true, "FullScanSql"}},
                                  {40, 14, 10});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    theBooks = nullptr;
    return 0;
}
