// The report engine against painting by hand: a journal-like report of 2 000 pages into a PDF file.
#include "BenchReport.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportRender.h"
#include "platform/system/Format.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

// Times one report of booking lines three ways: laid out by the report engine, exported by it to
// PDF, and painted by hand with QPainter. Both routes take their rows from one cached in-memory
// table and their column positions and formats from one column list, so they produce comparable
// pages. The page geometry fixes how many rows fit, and from that the number of rows generated.
// After the runs, main sets the export's time against the hand-painted one.
constexpr int kPages = 2000;
constexpr int kDetailHeight = 4800; // 4.8 mm a booking
constexpr int kHeaderHeight = 18000;
constexpr int kFooterHeight = 8000;
const rpt::PageMargins kMargins{15000, 10000, 10000, 10000};
// The 20000 is the top and bottom margin together, so it must follow any change of kMargins. This
// gives 297000 - 20000 - 18000 - 8000 = 251000.
constexpr int kBodyHeight = 297000 - 20000 - kHeaderHeight - kFooterHeight;
// Integer division drops the part row: 251000 / 4800 gives 52 rows, with 1400 left over at the
// foot of the page.
constexpr int kRowsPerPage = kBodyHeight / kDetailHeight;
// 2000 pages of 52 rows are 104000 bookings, which fill the last page exactly.
constexpr int kRows = kPages * kRowsPerPage;

// One printed column. left and width are thousandths of a millimetre counted from the left margin,
// and an empty format marks plain text.
struct Column {
    const char* field;
    int left;
    int width;
    rpt::TextAlign align;
    const char* format;
};
// The order must match the field list in Bookings(), because PlainPdfWriter reads values by column
// index while the engine goes by field name.
const Column kColumns[] = {
    {"KNR", 0, 12000, rpt::TextAlign::Left, ""},
    {"BDA", 13000, 20000, rpt::TextAlign::Left, "dd.mm.yyyy"},
    {"BELEG", 34000, 16000, rpt::TextAlign::Left, ""},
    {"BTE", 51000, 62000, rpt::TextAlign::Left, ""},
    {"BBR", 114000, 26000, rpt::TextAlign::Right, "##,###,##0.00"},
    {"PROZ", 141000, 12000, rpt::TextAlign::Right, "##0.00"},
    {"BST", 154000, 26000, rpt::TextAlign::Right, "##,###,##0.00"},
};

// The bookings of a large year, in memory.
std::shared_ptr<rpt::MemoryDataSource> Bookings() {
    // Kept for the whole process: later calls return the same table, and the raw pointer given to
    // a report stays valid after the caller's own shared_ptr is gone.
    static std::shared_ptr<rpt::MemoryDataSource> data;
    if (data)
        return data;
    data = std::make_shared<rpt::MemoryDataSource>(
        QStringList{"KNR", "BDA", "BELEG", "BTE", "BBR", "PROZ", "BST"});
    const QDate start(2024, 1, 1);
    for (int i = 0; i < kRows; ++i) {
        // Spreads the amounts from 5.00 to 8004.99 without random numbers, so every run prints the
        // same. Row 1 gives 5 + 7919 / 100.0 = 84.19. The product stays within int for 104000
        // rows, but a much larger kRows would overflow it.
        const double gross = 5 + (i * 7919 % 800000) / 100.0;
        const double rate = i % 3 == 0 ? 20 : i % 3 == 1 ? 10 : 0;
        // The dates climb evenly through the leap year: the last row gets 103999 * 366 / 104000 =
        // 365 days, 31 December. The last column is the tax contained in the gross, so 120.00 at
        // 20 % would give 20.00.
        data->AddRow({QString::number(4000 + i % 300 * 10), start.addDays(i * 366 / kRows),
                      QStringLiteral("KA%1").arg(i % 10000, 4, 10, QChar('0')),
                      QStringLiteral("Buchung Nr. %1 Bürobedarf").arg(i + 1), gross, rate,
                      gross * rate / (100 + rate)});
    }
    return data;
}

// Built on first call and not as a namespace constant, since a QFont needs the application object
// that main creates first.
const QFont& DetailFont() {
    static const QFont font = rpt::DefaultReportFont(8);
    return font;
}
const QFont& TitleFont() {
    static const QFont font = rpt::DefaultReportFont(14, true);
    return font;
}

void BuildJournal(rpt::Report& r) {
    r.documentName = "Journal";
    r.margins = kMargins;
    // A fixed time, the same as in PlainPdfWriter, keeps the footer text equal in both files and
    // from run to run.
    r.SetPrintTime(QDateTime(QDate(2024, 12, 31), QTime(12, 0)));
    rpt::Section& s = r.main();
    auto source = Bookings();
    // The section gets a bare pointer; the static in Bookings() keeps the table alive once source
    // goes out of scope.
    s.SetDataSource(source.get());
    s.pageHeader.height = kHeaderHeight;
    s.pageHeader.AddLabel("lbTitle", 0, 0, 100000, 7000, "Journal").font = TitleFont();
    s.pageHeader.AddSystemVar("svPage", 130000, 1000, 50000, 5000, rpt::SystemVarKind::PageSetDesc).align =
        rpt::TextAlign::Right;
    for (const Column& c : kColumns)
        s.pageHeader.AddLabel(QString("lb") + c.field, c.left, 11000, c.width, 5000, c.field).font =
            rpt::DefaultReportFont(8, true);
    s.pageHeader.AddLine("ln", 0, 16500, 180000);
    s.detail.height = kDetailHeight;
    s.detail.altColor = QColor(227, 227, 227);
    for (const Column& c : kColumns) {
        rpt::Element& e = s.detail.AddDataText(QString("db") + c.field, c.left, 500, c.width, 4000, c.field,
                                               QString::fromLatin1(c.format));
        e.align = c.align;
        e.font = DetailFont();
    }
    s.pageFooter.height = kFooterHeight;
    s.pageFooter.AddShape("shFooter", 0, 1000, 180000, 6000).brush = QColor(192, 192, 192);
    s.pageFooter.AddSystemVar("svSysDate", 2000, 2000, 100000, 4500, rpt::SystemVarKind::PrintDateTime);
}

QString OutFile(const QString& name) {
    // The folder lasts until the program exits, so a file's size can still be read after the
    // timing loop.
    static QTemporaryDir dir;
    return dir.filePath(name);
}

void EngineToPdf(benchmark::State& state) {
    int pages = 0;
    for (auto _ : state) {
        rpt::Report r;
        BuildJournal(r);
        rpt::ExportPdf(r, OutFile("engine.pdf"));
        pages = r.Prepare().count();
    }
    // Guards the comparison: if only 51 rows fitted on a page, the report would take 2040 pages
    // and the run would be marked as failed.
    if (pages != kPages)
        state.SkipWithError("wrong page count");
    state.counters["pages"] = pages;
    // The pages of one iteration are multiplied by the iterations and divided by the measured
    // time, so 2000 pages in 4 s show as 500.
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = QFileInfo(OutFile("engine.pdf")).size() / 1e6;
}

// Stops after the layout and writes no file, which shows how much of the engine's time goes into
// placing the rows.
void EngineLayoutOnly(benchmark::State& state) {
    int pages = 0;
    for (auto _ : state) {
        rpt::Report r;
        BuildJournal(r);
        pages = r.Prepare().count();
    }
    state.counters["pages"] = pages;
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}

// The same lines, fonts, shading and positions painted straight onto a QPdfWriter: what a report costs
// without the engine. The amounts and dates are formatted here too, as any report must.
void PlainPdfWriter(benchmark::State& state) {
    int pages = 0;
    for (auto _ : state) {
        const auto data = Bookings();
        QPdfWriter writer(OutFile("plain.pdf"));
        writer.setResolution(1200);
        // No page margins here, because the drawing code adds kMargins to its coordinates itself.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter p(&writer);
        const QDateTime printed(QDate(2024, 12, 31), QTime(12, 0));
        const int left = kMargins.left;
        // Rounds up so that a part-filled last page counts; here (104000 + 51) / 52 gives 2000. It
        // is needed before the first page, which already prints "von 2000".
        const int total = (kRows + kRowsPerPage - 1) / kRowsPerPage;
        int row = 0;
        pages = 0;
        // Draws a single line in a box 5000 high; text wider than its column runs on instead of
        // being wrapped or cut.
        const auto text = [&](int x, int y, int w, rpt::TextAlign align, const QString& s) {
            const int flags = (align == rpt::TextAlign::Right ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
            p.drawText(QRectF(x, y, w, 5000), flags, s);
        };
        while (row < kRows) {
            // The writer starts with a page open, so asking for one before the first would leave a
            // blank sheet.
            if (pages > 0)
                writer.newPage();
            ++pages;
            rpt::SetUnitTransform(p, writer.resolution());
            int y = kMargins.top;
            p.setFont(TitleFont());
            p.setPen(Qt::black);
            text(left, y, 100000, rpt::TextAlign::Left, "Journal");
            p.setFont(rpt::DefaultReportFont(10));
            text(left + 130000, y + 1000, 50000, rpt::TextAlign::Right,
                 QStringLiteral("Seite %1 von %2").arg(pages).arg(total));
            p.setFont(rpt::DefaultReportFont(8, true));
            for (const Column& c : kColumns)
                text(left + c.left, y + 11000, c.width, c.align, c.field);
            QPen pen(Qt::black);
            pen.setWidth(200);
            p.setPen(pen);
            p.drawLine(left, y + 16500, left + 180000, y + 16500);
            y += kHeaderHeight;
            p.setFont(DetailFont());
            // Stops at a full page or at the last row, whichever comes first. The 52nd row ends at
            // 28000 + 52 * 4800 = 277600, above the footer's start at 279000.
            for (int n = 0; n < kRowsPerPage && row < kRows; ++n, ++row, y += kDetailHeight) {
                if (row % 2 == 1)
                    p.fillRect(QRect(left, y, 297000 - kMargins.left - kMargins.right, kDetailHeight),
                               QColor(227, 227, 227));
                p.setPen(Qt::black);
                // The 7 is the length of kColumns and must change with it.
                for (int c = 0; c < 7; ++c) {
                    const Column& col = kColumns[c];
                    text(left + col.left, y + 500, col.width, col.align,
                         rpt::FormatValue(data->Value(row, c), QString::fromLatin1(col.format)));
                }
            }
            const int fy = 297000 - kMargins.bottom - kFooterHeight;
            p.fillRect(QRect(left, fy + 1000, 180000, 6000), QColor(192, 192, 192));
            p.setFont(rpt::DefaultReportFont(10));
            text(left + 2000, fy + 2000, 100000, rpt::TextAlign::Left,
                 txt::FormatDateTime(rpt::kPrintDateTimeFormat, printed));
        }
        // Finishes the document inside the timed loop, so closing the PDF counts towards the time.
        p.end();
    }
    state.counters["pages"] = pages;
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = QFileInfo(OutFile("plain.pdf")).size() / 1e6;
}

} // namespace

// One iteration each, since a single pass already covers 2000 pages and the library need not
// repeat it to fill its minimum time.
BENCHMARK(EngineLayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EngineToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PlainPdfWriter)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A value set
    // by the caller is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Fills the cached table now, so that no benchmark's time includes generating the rows.
    Bookings();
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double engine = reporter.Seconds("EngineToPdf"), plain = reporter.Seconds("PlainPdfWriter");
    // A benchmark filter can leave one of the two out, and the figures below divide by both times.
    // With 6 s for the engine and 4 s by hand the ratio is 1.50.
    if (engine > 0 && plain > 0) {
        std::printf("\n%d pages, %d bookings\nengine to PDF: %.2f s, %.0f pages/s\n"
                    "painted by hand: %.2f s, %.0f pages/s\nratio engine / by hand: %.2f (target within 2)\n",
                    kPages, kRows, engine, kPages / engine, plain, kPages / plain, engine / plain);
    }
    return 0;
}
