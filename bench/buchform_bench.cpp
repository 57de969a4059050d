// Opening the booking form on a full year (99 999 bookings) against the raw sequential read of that year's
// bookings file.
//
//   buchform_bench [--benchmark_repetitions=5]
//
// Each iteration opens the form as ShowBuch does before it shows it: the tables opened, the journal listed,
// the first entry row with its defaults and the proposed document number; then shows it and lets it paint
// its first picture (the grid reads the rows it shows), and closes it. The counters give the bytes the
// opening reads (rchar: read calls, page cache included) against the size of the bookings file.
//
// The generated booking types keep their highest number (AM1 "0"); argument 1 opens the form with the last
// number in entry order instead (AM1 blank). The last booking, whose type the form proposes, is of the
// busiest type, about a third of the year.

#include "BenchReport.h"
#include "BookGenerator.h"
#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/booking/FmBuch.h"
#include "core/model/ClientYearTables.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

bench::GeneratedYear g_year;

// The booking types' rule of the proposed number: "0" the highest, blank the last in entry order.
void SetNumberRule(const QString& am1) {
    SqlUpdateFile(g_year.types, QStringLiteral("AM1 = %1").arg(SqlQuote(am1)),
                  QStringLiteral("(bba <> 'AA')"));
}

// The type of the year's last booking, which the form's first entry row proposes, with the last and the
// highest number of that type's active bookings, read by hand.
struct LastBooking {
    QString bba;
    int last = 0, highest = 0;
};
LastBooking LastOfYear() {
    auto file = db::DbfFile::Open(g_year.bookings, db::OpenMode::Shared, true);
    QByteArray raw;
    file->ReadRecord(file->RecordCount(), raw);
    const int bba = file->FieldIndex("BBA"), bbn = file->FieldIndex("BBN"), bm1 = file->FieldIndex("BM1");
    LastBooking out{file->Value(raw.constData(), bba).toString()};
    bench::ReadLiveRecords(*file, [&](const char* rec) {
        if (file->Value(rec, bba).toString() != out.bba || file->Value(rec, bm1).toInt() >= 98)
            return;
        out.last = file->Value(rec, bbn).toString().toInt();
        out.highest = std::max(out.highest, out.last);
    });
    return out;
}

void OpenForm(benchmark::State& state) {
    const bool lastInEntryOrder = state.range(0) == 1;
    SetNumberRule(lastInEntryOrder ? QString() : QStringLiteral("0"));
    QThread::sleep(3); // the booking types settle again, as between two openings of a working day
    TY tax;
    TMandRec mand;
    mand.FNR = "001";
    TBuchFormSetup setup;
    setup.files = bench::YearFilesOf(g_year);
    setup.clientLabel = "001 Benchmark GmbH";
    setup.fnr = "001";
    setup.currency = "EUR";
    setup.mand = &mand;
    setup.tax = &tax;
    const LastBooking last = LastOfYear();
    // the generated types have their counter on
    const int number = lastInEntryOrder ? last.last : last.highest;
    const QString expected = QStringLiteral("%1").arg(std::min(number + 1, 9999), 4);
    qint64 rchar = 0;
    QString proposed, type;
    for (auto _ : state) {
        state.PauseTiming();
        bench::ForgetKeptCopies(g_year.bookings);
        state.ResumeTiming();
        const qint64 r0 = bench::ProcIo("rchar");
        auto fm = std::make_unique<TFmBuch>(setup);
        if (!fm->TablesOpened()) {
            state.SkipWithError("the form did not open");
            return;
        }
        fm->show();
        QApplication::processEvents();
        rchar += bench::ProcIo("rchar") - r0;
        state.PauseTiming(); // closing is not opening
        proposed = fm->Entry().row.BBN;
        type = fm->Entry().row.BBA;
        fm.reset();
        state.ResumeTiming();
    }
    SetNumberRule(QStringLiteral("0"));
    if (proposed != expected || type != last.bba)
        state.SkipWithError("the form proposed another document number");
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["rchar_MB"] = double(rchar) / n / 1e6;
    state.counters["year_MB"] = double(QFileInfo(g_year.bookings).size()) / 1e6;
}

// The proposed number alone, for the type of the year's last booking (the busiest).
void ProposeNumber(benchmark::State& state) {
    const bool lastInEntryOrder = state.range(0) == 1;
    SetNumberRule(lastInEntryOrder ? QString() : QStringLiteral("0"));
    QThread::sleep(3);
    const LastBooking last = LastOfYear();
    const int number = lastInEntryOrder ? last.last : last.highest;
    const QString expected = QStringLiteral("%1").arg(std::min(number + 1, 9999), 4);
    qint64 rchar = 0;
    QString proposed;
    for (auto _ : state) {
        state.PauseTiming();
        bench::ForgetKeptCopies(g_year.bookings);
        state.ResumeTiming();
        const qint64 r0 = bench::ProcIo("rchar");
        proposed = NextBelegNr(g_year.types, g_year.bookings, last.bba, false);
        rchar += bench::ProcIo("rchar") - r0;
    }
    SetNumberRule(QStringLiteral("0"));
    if (proposed != expected)
        state.SkipWithError("another document number");
    state.counters["rchar_MB"] = double(rchar) / double(std::max<int64_t>(1, state.iterations())) / 1e6;
}

void RawRead(benchmark::State& state) {
    bench::RunRawRead(state, g_year.bookings, g_year.bookingCount);
}

BENCHMARK(RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenForm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ProposeNumber)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RawRead)->Name("RawReadAfterOpening")->Unit(benchmark::kMillisecond);

bool IsOpening(const std::string& name) {
    return name.rfind("OpenForm", 0) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    InstallIndexTags();
    QTemporaryDir dir;
    if (!bench::GenerateBenchYear(dir.filePath("year"), g_year))
        return 1;
    bench::RatioReporter reporter({{IsOpening, 10}}, {30, 12, 8});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
