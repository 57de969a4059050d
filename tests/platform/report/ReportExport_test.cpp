#include "platform/base/SystemErrorText.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFixture.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportSheet.h"
#include "support/PdfWords.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTreeWidget>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using namespace rpt;
using testsupport::TempFolder;

namespace {

int CountCells(const QJsonArray& rows, const QString& text) {
    int n = 0;
    for (const QJsonValue& row : rows)
        for (const QJsonValue& cell : row.toArray())
            n += cell.toArray().at(0).toString() == text ? 1 : 0;
    return n;
}

} // namespace

TEST(ReportSheet, ShownAmountsBecomeNumbers) {
    struct Case {
        const char* text;
        bool amount;
        double value;
        int decimals;
    };
    for (const Case& c :
         {Case{"1.234,56", true, 1234.56, 2}, Case{"-0,5", true, -0.5, 1},
          Case{"12.345.678,00", true, 12345678.0, 2}, Case{"(12,00)", true, 12.0, 2},
          Case{"100,25", true, 100.25, 2}, Case{"05.03.2024", false, 0, 0}, Case{"+150,0%", false, 0, 0},
          Case{"1.23,45", false, 0, 0}, Case{"4000", false, 0, 0}, Case{"1,2,3", false, 0, 0},
          Case{"--- ", false, 0, 0}, Case{"Seite 1", false, 0, 0}}) {
        double value = 0;
        int decimals = 0;
        EXPECT_EQ(ParseShownAmount(c.text, value, decimals), c.amount) << c.text;
        if (c.amount) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
            EXPECT_EQ(decimals, c.decimals) << c.text;
        }
    }
}

// The fixture report as a spreadsheet, read back by openpyxl: the texts in rows, the amounts as numbers in
// one column, the page header once.
TEST(ReportSheet, IndependentReaderGetsTheReportsValues) {
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    TempFolder tmp;
    const QString path = tmp.file("konten.xlsx");
    ExportSpreadsheet(r, path);
    const std::optional<QJsonObject> sheet = ReadSheetWithOpenpyxl(path);
    ASSERT_TRUE(sheet.has_value());
    EXPECT_EQ(sheet->value("title").toString(), "Kontodruck");
    const QJsonArray rows = sheet->value("rows").toArray();
    // The page header above the title, as on the first page.
    EXPECT_EQ(rows.at(0).toArray().at(0).toArray().at(0).toString(), "Kopfzeile");
    EXPECT_EQ(rows.at(1).toArray().at(0).toArray().at(0).toString(), "Kontendruck Testmandant");

    const QJsonArray booking = SheetRowWith(rows, "Buchung 1-1");
    ASSERT_EQ(booking.size(), 2);
    EXPECT_DOUBLE_EQ(booking.at(1).toArray().at(0).toDouble(), 100.25);
    EXPECT_EQ(booking.at(1).toArray().at(1).toString(), "#,##0.00");
    const QJsonArray total = SheetRowWith(rows, "Gesamtsumme");
    ASSERT_EQ(total.size(), 2);
    EXPECT_DOUBLE_EQ(total.at(1).toArray().at(0).toDouble(), 3037.5);
    // Each account's sum stands in the amounts' column.
    const QJsonArray sum = SheetRowWith(rows, "Summe Konto");
    ASSERT_EQ(sum.size(), 2);
    EXPECT_DOUBLE_EQ(sum.at(1).toArray().at(0).toDouble(), 100.25 * 5 + 10);

    EXPECT_EQ(CountCells(rows, "Kopfzeile"), 1);
    EXPECT_EQ(CountCells(rows, "Seite 1 von 3"), 1);
    EXPECT_EQ(CountCells(rows, "Seite 2 von 3"), 0);
    int bookings = 0;
    for (const QJsonValue& row : rows)
        bookings += row.toArray().at(0).toArray().at(0).toString().startsWith("Buchung ") ? 1 : 0;
    EXPECT_EQ(bookings, 15);
}

TEST(ReportSheet, UnwritableFileRaisesAndKeepsTheOldFile) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    TempFolder tmp;
    const QString path = tmp.file("konten.xlsx");
    testsupport::WriteFile(path, "alt");
    {
        testsupport::FileSizeLimit full(0);
        const QString error = testsupport::ErrorOf([&] { ExportSpreadsheet(r, path); });
        EXPECT_TRUE(
            error.startsWith(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden: ").arg(path)))
            << error.toStdString(); // with its cause
    }
    EXPECT_EQ(testsupport::ReadFile(path), "alt");
}

// The text export's bytes for the fixture report: three pages separated by form feeds, UTF-8.
TEST(ReportText, ExportedBytesMatchTheExpectedFile) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    TempFolder tmp;
    const QString path = tmp.file("konten.txt");
    ExportText(r, path);
    EXPECT_EQ(testsupport::ReadFile(path),
              testsupport::ReadFile(QStringLiteral(AZU_TEST_DATA_DIR "/report/kontodruck.txt")));
}

// The outline: an entry per account (the group's value, or the group's own text), in the preview beside the
// pages and in the PDF as bookmarks, each on its account's page.
TEST(ReportOutline, GroupValuesInThePreviewAndAsPdfBookmarks) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    r.outlineEnabled = true;
    r.main().groups()[0]->outlineText = [&r] { return "Konto " + r.main().AsString("KNR"); };
    const PageList& pages = r.Prepare();
    ASSERT_EQ(pages.outline.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(pages.outline[size_t(k)].text, QStringLiteral("Konto %1").arg(4000 + 100 * k));
        EXPECT_EQ(pages.outline[size_t(k)].pageIndex, k);
        EXPECT_EQ(pages.outline[size_t(k)].level, 0);
    }
    EXPECT_GT(pages.outline[0].top, pages.outline[1].top); // after the title on the first page

    TReportPreview preview(r);
    QTreeWidget* tree = preview.outlineWidget();
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(tree->isHidden());
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    emit tree->itemClicked(tree->topLevelItem(2), 0);
    EXPECT_EQ(preview.CurrentPage(), 2);
    preview.show();
    testsupport::SavePicture(preview, "report_preview_outline");

    TempFolder tmp;
    const QString pdf = tmp.file("konten.pdf");
    ASSERT_TRUE(ExportPdf(r, pdf));
    // poppler's pdftohtml lists the bookmarks with their pages; pdftotext still reads the pages.
    const QString xml = RunTool("pdftohtml", {"-xml", "-stdout", "-i", "-q", pdf});
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(
            xml.contains(QStringLiteral("<item page=\"%1\">Konto %2</item>").arg(k + 1).arg(4000 + 100 * k)))
            << xml.right(600).toStdString();
    EXPECT_TRUE(PdfText(pdf).contains("Gesamtsumme"));

    // Without groups the pages are the entries; turned off, there is no outline.
    Report plain;
    plain.outlineEnabled = true;
    plain.main().detail.AddLabel("lb", 0, 0, 1000, 1000, "x");
    ASSERT_EQ(plain.Prepare().outline.size(), 1u);
    EXPECT_EQ(plain.Prepare().outline[0].text, "Seite 1");
    Report none;
    MemoryDataSource* s2 = nullptr;
    BuildAccountsReport(none, s2);
    EXPECT_TRUE(none.Prepare().outline.empty());
    TReportPreview nonePreview(none);
    EXPECT_TRUE(nonePreview.outlineWidget()->isHidden());
}

// Every output of a report reaches the disk before it has its name, its folder after; a disk that cannot
// sync it fails the output, and an older file of the name stays.
TEST(ReportOutputs, EachIsSyncedBeforeItIsNamedAndAFailedSyncIsAnError) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    TempFolder tmp;
    struct Case {
        const char* name;
        std::function<void(const QString& path)> write;
    };
    const Case cases[] = {
        {"bericht.pdf", [&](const QString& path) { ExportPdf(r, path); }},
        {"bericht.txt", [&](const QString& path) { ExportText(r, path); }},
        {"konten.xlsx", [&](const QString& path) { ExportSpreadsheet(r, path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.file(c.name);
        EXPECT_EQ(testsupport::SyncOrderOf({path}, [&] { c.write(path); }), QStringList{"durable"});
        const QByteArray before = testsupport::ReadFile(path);
        QString error;
        {
            testsupport::FailingSync failing(tmp.path());
            error = testsupport::ErrorOf([&] { c.write(path); });
        }
        EXPECT_EQ(error, QStringLiteral("Die Datei '%1' kann nicht geschrieben werden: %2")
                             .arg(path, SystemErrorText(EIO)));
        EXPECT_EQ(testsupport::ReadFile(path), before);
    }
    EXPECT_EQ(testsupport::FolderEntries(tmp.path()),
              (QStringList{"bericht.pdf", "bericht.txt", "konten.xlsx"}));
}
