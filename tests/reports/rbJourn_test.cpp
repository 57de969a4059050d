/*
 * Runs the journal report TPJourn on a temporary client folder and checks it from three sides: the
 * words of an exported PDF, the cells of an exported workbook read through openpyxl, and the items
 * of the prepared pages. The fixture pins today's date, creates the year tables and only then
 * appends bookings. Tests start from the same TAswOptions and change single fields. Nearly all
 * expected figures rest on FixtureYear2024, so changing one booking there shifts amounts, sums,
 * order and band heights in several tests at once.
 */
#include "platform/report/ReportFixture.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportSheet.h"
#include "platform/system/Clock.h"
#include "reports/JournalFixture.h"
#include "reports/rbJourn.h"
#include "support/PdfWords.h"
#include "support/ProgramFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

namespace {

// Client 001 with the year 2024, seen from 15 June 2024. The bookings run to 31 December, so the
// year holds some before today and some after it.
class JournalTest : public ProgramFixture {
protected:
    // The base class goes first, because the folder is made below its tmp_. A failed ASSERT here
    // makes gtest skip the test body, so no test runs against a half-built year.
    void SetUp() override {
        ProgramFixture::SetUp();
        // Pins the day the reports take as today; the caption "bis 15. Juni 2024" would otherwise
        // move with the real date.
        sys::SetToday(QDate(2024, 6, 15));
        dir_ = tmp_.path() + "daten/001/";
        ASSERT_TRUE(QDir().mkpath(dir_));
        // The folder has to exist before the tables, and the tables before the bookings are
        // appended to them.
        ASSERT_TRUE(CreateYearTables(dir_, "001", 2024));
        AppendBookings(dir_, "001", 2024, FixtureYear2024());
    }
    // Takes the pinned day back. It is held in sys and not in the fixture object, so it would
    // otherwise last into the tests that follow.
    void TearDown() override {
        sys::SetToday(std::nullopt);
        ProgramFixture::TearDown();
    }

    // Period, account order, sums and VAT month keep the defaults of TAswOptions. The whole-year
    // tests rely on these defaults, so a changed default shows up here first.
    TAswOptions Options(int year = 2024) const {
        TAswOptions o;
        o.pathMand = dir_;
        o.fnr = "001";
        o.clientCaption = "[001] Alpha GmbH";
        o.selYear = year;
        return o;
    }

    // Builds a new form for each call, so options changed between two calls in one test take full
    // effect and no prepared pages are carried over.
    QString Pdf(const TAswOptions& o, const QString& name) {
        TPJourn form(o);
        const QString path = tmp_.path() + name;
        rpt::ExportPdf(form.GetReport(), path);
        return PdfText(path);
    }

    // The top of every printed account number, in print order (the booking's first line).
    static std::vector<std::pair<QString, QRect>> KnrItems(TPJourn& form) {
        std::vector<std::pair<QString, QRect>> out;
        const rpt::PageList& pages = form.GetReport().Prepare();
        // Picks the numbers by place and shape: left edge 10000 (10 mm, in the unit where 3440 is
        // 3.44 mm), four characters, the first a digit. A heading such as "Kto" at the same edge
        // is dropped by its length. Moving the column in the report leaves this list empty.
        for (const rpt::Page& page : pages.pages)
            for (const rpt::PageItem& item : page.items)
                if (item.kind == rpt::PageItem::Kind::Text && item.rect.left() == 10000 &&
                    item.text.size() == 4 && item.text.at(0).isDigit())
                    out.push_back({item.text, item.rect});
        return out;
    }

    // Folder of the year tables, with a trailing slash; Options() hands it to the report as
    // pathMand.
    QString dir_;
};

} // namespace

// One export serves all checks. LineWith ties an amount to the line of its booking, which a search
// through the whole text could not do.
TEST_F(JournalTest, WholeYearReadBack) {
    const QString text = Pdf(Options(), "journal.pdf");
    ASSERT_FALSE(text.isEmpty());
    // The search is case-sensitive, so the small "j" in "Eingabejournal" cannot satisfy it.
    // Together with the next check it pins the plain title.
    EXPECT_TRUE(text.contains("Journal"));
    EXPECT_FALSE(text.contains("Eingabejournal"));
    EXPECT_TRUE(text.contains("[001] Alpha GmbH"));
    // Whole year: to the end of December although it is ahead.
    EXPECT_TRUE(text.contains(QString::fromUtf8("1. Jänner 2024 bis 15. Juni 2024")));
    for (const char* head : {"Kto", "Datum/Monat", "Beleg", "Art", "Buchungstext", "Buchungstext 2. Zeile",
                             "Rech.-Datum", "Splitt / brutto", "USt-%", "Vorsteuer", "USt."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(head))) << head;
    EXPECT_EQ(LineWith(text, "Splitt / brutto").isEmpty(), false);
    EXPECT_TRUE(LineWith(text, "Vorsteuer").contains("USt."));
    // Counts over the whole text, so a currency mark added to any caption or amount changes the
    // result. The schilling test expects the same count for "ATS".
    EXPECT_EQ(text.count("EUR"), 3);

    // Every booking with its date, document and amounts.
    struct Line {
        // The needle finds the printed line, and each part must stand somewhere on it, in print
        // format with a decimal comma.
        const char* needle;
        std::vector<const char*> parts;
    };
    // For U and V the tax is contained in the amount: 120,00 is 100,00 net plus 20,00. For W it
    // comes on top: 40,00 is 20 % of 200,00. The part in parentheses shares date and document
    // 01-0007 with its split head. The rows of 30 June and 31 December show that the selection
    // reaches past the day on which the caption ends.
    const Line lines[] = {
        {"Erlös Jänner", {"4000", "15.01.2024", "01-0001", "120,00", "20,00", "U"}},
        {"Büromaterial", {"7600", "20.02.2024", "01-0002", "60,00", "10,00", "V"}},
        {"Wareneinkauf EU", {"5100", "10.03.2024", "01-0003", "200,00", "40,00", "W"}},
        {"Einfuhr Maschine", {"7340", "05.04.2024", "01-0004", "75,00", "E"}},
        {"Einfuhr Zoll", {"7300", "06.04.2024", "01-0005", "37,50", "G"}},
        {"Reparatur Leistung", {"7200", "30.06.2024", "02-0006", "15,00", "3,00", "X"}},
        {"Sammelrechnung", {"9991", "31.12.2024", "01-0007", "300,00", "S"}},
        {"Teil Büro", {"7600", "31.12.2024", "01-0007", "(120,00)", "20,00"}},
    };
    // A missing line ends the test at once, since its parts could not be judged; a missing part
    // only marks a failure and the loop goes on.
    for (const Line& l : lines) {
        const QString line = LineWith(text, QString::fromUtf8(l.needle));
        ASSERT_FALSE(line.isEmpty()) << l.needle;
        SCOPED_TRACE(line.toStdString());
        for (const char* part : l.parts)
            EXPECT_TRUE(line.contains(QString::fromUtf8(part)))
                << l.needle << ": " << part << " in " << line.toStdString();
    }
    // Import VAT shows in neither tax column, only in its sum.
    EXPECT_FALSE(LineWith(text, "Einfuhr Maschine").contains("15,00"));
    // Second line and invoice date; the tax row of a self-assessed kind with the UID; the VAT code's text.
    EXPECT_TRUE(LineWith(text, "Papier").contains("(18.02.2024)"));
    // The 40,00 is the tax of the EU purchase on the line above, repeated beside the supplier's
    // UID.
    EXPECT_TRUE(LineWith(text, "UID-Nr : DE123456789").contains("40,00"));
    EXPECT_FALSE(LineWith(text, "Innerg.Leistung").isEmpty());

    // The VAT sums by tax kind.
    const std::pair<const char*, const char*> sums[] = {
        {"Summer Vorsteuer [V]", "30,00"},
        {"Summe Einfuhrumsatzsteuer [E]", "15,00"},
        {"Summe EinfuhrUSt [KZ 089] [G]", "7,50"},
        {"Summe Vorsteuer innergem. [W][X]", "43,00"},
        {"Summer Umsatzsteuer innergem. [W][X]", "43,00"},
        {"Summe Umsatzsteuer [U]", "20,00"},
    };
    // The sums follow from the bookings: V is 10,00 + 20,00 = 30,00, where the split part counts
    // and its head adds nothing. W and X together are 40,00 + 3,00 = 43,00 and appear twice, as
    // input tax and as turnover tax. E and G hold one booking each, 20 % of 75,00 and of 37,50.
    for (const auto& [caption, amount] : sums)
        EXPECT_TRUE(LineWith(text, caption).contains(amount))
            << caption << ": " << LineWith(text, caption).toStdString();
}

// The journal as a spreadsheet, read back by openpyxl: each booking's amounts as numbers on its row (a split
// part's parentheses dropped), the VAT sums beside their captions.
TEST_F(JournalTest, SpreadsheetGivesTheBookingsAmounts) {
    // GTEST_SKIP leaves the test body here, so a machine without the Python module reports a skip
    // and not a failure.
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TPJourn form(Options());
    const QString path = tmp_.path() + "journal.xlsx";
    rpt::ExportSpreadsheet(form.GetReport(), path);
    const std::optional<QJsonObject> sheet = ReadSheetWithOpenpyxl(path);
    // Must hold before the optional is dereferenced below.
    ASSERT_TRUE(sheet.has_value());
    EXPECT_EQ(sheet->value("title").toString(), "Journal");
    const QJsonArray rows = sheet->value("rows").toArray();
    // Returns the numeric cells of the row holding the text, from left to right. The first element
    // of a cell is its value; text is passed over because it is no JSON number, so an amount
    // exported as text would be missing from the result.
    const auto numbers = [&](const char* text) {
        std::vector<double> out;
        for (const QJsonValue& cell : SheetRowWith(rows, QString::fromUtf8(text)))
            if (cell.toArray().at(0).isDouble())
                out.push_back(cell.toArray().at(0).toDouble());
        return out;
    };
    // Gross 120, then the rate of 20 % and the tax of 20. The comparison takes the whole list, so
    // an additional number on the row fails as well.
    EXPECT_EQ(numbers("Erlös Jänner"), (std::vector<double>{120.0, 20.0, 20.0}));
    EXPECT_EQ(numbers("Teil Büro"), (std::vector<double>{120.0, 20.0, 20.0}));
    EXPECT_EQ(numbers("Summe Umsatzsteuer [U]"), (std::vector<double>{20.0}));
    EXPECT_EQ(numbers("Summe Vorsteuer innergem. [W][X]"), (std::vector<double>{43.0}));
}

// The journal's dates in the spreadsheet, read by openpyxl: booking and invoice dates are dates in the
// format "dd.mm.yyyy" (no date stays text), every column is wide enough for its amounts and dates, and the
// workbook has its "Normal" style (openpyxl warns of nothing).
TEST_F(JournalTest, SpreadsheetDatesWidthsAndStyle) {
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TPJourn form(Options());
    const QString path = tmp_.path() + "journal.xlsx";
    rpt::ExportSpreadsheet(form.GetReport(), path);
    // The script only reports, and the checks below decide. Import and loading both happen while
    // warnings are recorded, and the "always" filter set before stays in force there. A cell
    // counts as narrow if its column has no width or less than the shown text plus one:
    // "15.01.2024" has ten characters and needs 11, "120.00" needs 7. Dates go out as ISO text
    // with a flag, because JSON has no date type.
    const char* script = R"(
import sys, json, re, warnings, datetime
warnings.simplefilter("always")
with warnings.catch_warnings(record=True) as caught:
    import openpyxl
    wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cells, narrow = [], []
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        width = ws.column_dimensions[c.column_letter].width if c.column_letter in ws.column_dimensions else None
        if isinstance(c.value, datetime.datetime):
            shown = c.value.strftime("%d.%m.%Y")
        elif isinstance(c.value, (int, float)):
            shown = "{:,.2f}".format(c.value)
        else:
            shown = None
        if shown is not None and (width is None or width < len(shown) + 1):
            narrow.append([c.coordinate, shown, width])
        value = c.value.strftime("%Y-%m-%d") if isinstance(c.value, datetime.datetime) else c.value
        cells.append([c.row, value, c.number_format, isinstance(c.value, datetime.datetime)])
print(json.dumps({"warnings": [str(w.message) for w in caught], "cells": cells, "narrow": narrow,
                  "styles": list(wb.named_styles)}))
)";
    QProcess p;
    // With -c, the path after the script arrives as sys.argv[1].
    p.start("/usr/bin/python3", {"-c", script, path});
    // Waits without a time limit. A Python exception gives a non-zero exit code, and its traceback
    // then appears in the failure message.
    ASSERT_TRUE(p.waitForFinished(-1) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
    // Unreadable output would become an empty object, whose absent lists equal the empty arrays
    // expected for warnings and narrow cells. The check for the "Normal" style fails in that case.
    const QJsonObject sheet = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_EQ(sheet.value("warnings").toArray(), QJsonArray());
    EXPECT_TRUE(sheet.value("styles").toArray().contains(QJsonValue("Normal")));
    EXPECT_EQ(sheet.value("narrow").toArray(), QJsonArray());

    // Each cell is [row, value, number format, is a date]; the lambdas below address these by
    // index.
    const QJsonArray cells = sheet.value("cells").toArray();
    // Takes the first cell whose whole text is equal. Sheet rows count from 1, so -1 cannot be
    // mistaken for a row.
    const auto rowOf = [&](const char* text) {
        for (const QJsonValue& cell : cells)
            if (cell.toArray().at(1).toString() == QString::fromUtf8(text))
                return cell.toArray().at(0).toInt();
        return -1;
    };
    // Uses EXPECT because gtest's ASSERT works only in functions returning void.
    const auto datesOfRow = [&](int row) {
        QStringList dates;
        for (const QJsonValue& cell : cells)
            if (cell.toArray().at(0).toInt() == row && cell.toArray().at(3).toBool()) {
                EXPECT_EQ(cell.toArray().at(2).toString(), "dd.mm.yyyy");
                dates << cell.toArray().at(1).toString();
            }
        return dates;
    };
    // The booking's date on its row, the invoice date on the second line's row.
    const std::pair<const char*, const char*> dated[] = {{"Erlös Jänner", "2024-01-15"},
                                                         {"Büromaterial", "2024-02-20"},
                                                         {"Papier", "2024-02-18"},
                                                         {"Einfuhr Zoll", "2024-04-06"}};
    // The list must equal exactly one date, so a second date on the row fails too. "Büromaterial"
    // and "Papier" belong to the same booking but stand on two rows, each with its own date.
    for (const auto& [text, date] : dated) {
        const int row = rowOf(text);
        ASSERT_GT(row, 0) << text;
        EXPECT_EQ(datesOfRow(row), QStringList{date}) << text;
    }
    // Anchored at both ends: only a cell that is nothing but a date, with or without parentheses,
    // counts as a date left as text. The period caption and the ISO values from the script do not
    // match.
    static const QRegularExpression dateText(QStringLiteral(R"(^\(?\d\d\.\d\d\.\d{4}\)?$)"));
    for (const QJsonValue& cell : cells)
        EXPECT_FALSE(dateText.match(cell.toArray().at(1).toString()).hasMatch())
            << cell.toArray().at(1).toString().toStdString();
}

// The widths of the journal's sheet come from its data: the print date of the page header widens no column.
TEST_F(JournalTest, SpreadsheetWidthsComeFromTheData) {
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    TPJourn form(Options());
    const QString path = tmp_.path() + "journal.xlsx";
    rpt::ExportSpreadsheet(form.GetReport(), path);
    ExpectWidthsFromTheData(path);
}

TEST_F(JournalTest, SchillingYearShowsATS) {
    // The second year lies in the same folder beside 2024, and selYear chooses between them. The
    // missing "EUR" therefore belongs to the chosen year and not to the folder.
    ASSERT_TRUE(CreateYearTables(dir_, "001", 2001));
    // Gross 1200 contains 200 of tax, 20 % on 1000 net. The amount passes one thousand so that the
    // grouping point in "1.200,00" is seen.
    AppendBookings(
        dir_, "001", 2001,
        {{"4000", "01", "0001", QDate(2001, 5, 2), "05", "Erlös Mai", 1200.00, "U", 200.00, 0, 20.00}});
    const QString text = Pdf(Options(2001), "ats.pdf");
    EXPECT_EQ(text.count("ATS"), 3);
    EXPECT_FALSE(text.contains("EUR"));
    EXPECT_TRUE(LineWith(text, QString::fromUtf8("Erlös Mai")).contains("1.200,00"));
}

// Each block starts from a new Options(), so no setting of one block reaches the next.
TEST_F(JournalTest, PeriodBookingTypeAndOptions) {
    // Months: the last day of the period's last month is in.
    TAswOptions months = Options();
    // February to March takes the bookings of 20 February and 10 March. Those of 15 January and 5
    // April are the nearest ones outside on either side.
    months.period = TPeriodKind::MinMax;
    months.minMonth = 2;
    months.maxMonth = 3;
    QString text = Pdf(months, "months.pdf");
    EXPECT_TRUE(text.contains(QString::fromUtf8("Büromaterial")));
    EXPECT_TRUE(text.contains("Wareneinkauf EU"));
    EXPECT_FALSE(text.contains(QString::fromUtf8("Erlös Jänner")));
    EXPECT_FALSE(text.contains("Einfuhr Maschine"));

    // Exact dates: from and to day included, nothing outside.
    TAswOptions dates = Options();
    // Both limits are probed by a single day: 20 February is out with a start on the 21st, while 5
    // April is in and 6 April is out.
    dates.period = TPeriodKind::Datum;
    dates.dateFrom = QDate(2024, 2, 21);
    dates.dateTo = QDate(2024, 4, 5);
    text = Pdf(dates, "dates.pdf");
    EXPECT_FALSE(text.contains(QString::fromUtf8("Büromaterial")));
    EXPECT_TRUE(text.contains("Wareneinkauf EU"));
    EXPECT_TRUE(text.contains("Einfuhr Maschine"));
    EXPECT_FALSE(text.contains("Einfuhr Zoll"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("21. Februar 2024 bis 5. April 2024")));

    // One booking type, with its caption; no sums; the VAT month with the date.
    TAswOptions beleg = Options();
    // A piece of SQL on the first part of the document number, which leaves only 02-0006 of the
    // bookings checked above. The caption comes separately from belegTxt, so the two have to be
    // set together.
    beleg.belegSQL = "(bba = '02')";
    beleg.belegTxt = "Bank";
    beleg.withSumm = false;
    beleg.withBMO = true;
    text = Pdf(beleg, "beleg.pdf");
    EXPECT_TRUE(text.contains("nur Belegkreis 'Bank'"));
    // The VAT month follows the date after a slash.
    EXPECT_TRUE(LineWith(text, "Reparatur Leistung").contains("30.06.2024/06"));
    EXPECT_FALSE(text.contains("Wareneinkauf EU"));
    EXPECT_FALSE(text.contains("Summe Umsatzsteuer [U]"));
}

TEST_F(JournalTest, OrderOfEntryAndBookingOrder) {
    TAswOptions o = Options();
    {
        TPJourn form(o);
        QStringList order;
        for (const auto& [knr, rect] : KnrItems(form))
            order << knr;
        // By date from January to December. On 31 December the split head 9991 stands before its
        // part 7600.
        EXPECT_EQ(order, QStringList({"4000", "7600", "5100", "7340", "7300", "7200", "9991", "7600"}));
    }
    o.eingJour = true;
    TPJourn form(o);
    QStringList order;
    for (const auto& [knr, rect] : KnrItems(form))
        order << knr;
    // In order of entry the purchase of 10 March moves to the front, and the others keep their
    // places.
    EXPECT_EQ(order, QStringList({"5100", "4000", "7600", "7340", "7300", "7200", "9991", "7600"}));
    const QString path = tmp_.path() + "entry.pdf";
    // Exports the same form whose pages were already prepared for KnrItems, so order and title
    // come from one report.
    rpt::ExportPdf(form.GetReport(), path);
    EXPECT_TRUE(PdfText(path).contains("Eingabejournal"));
}

TEST_F(JournalTest, BandHeightsAndBoldOtherVatMonth) {
    TPJourn form(Options());
    const auto items = KnrItems(form);
    // Eight bookings give seven distances; the last one has no follower to measure against.
    ASSERT_EQ(items.size(), 8u);
    // Distances between tops make sense only on one page, so all bookings must fit on the first.
    // In order: 4000 one line, 7600 two for "Papier", 5100 two for the UID, 7340 and 7300 one
    // each, 7200 two for the VAT code's text, 9991 one.
    std::vector<int> heights;
    for (size_t i = 0; i + 1 < items.size(); ++i)
        heights.push_back(items[i + 1].second.top() - items[i].second.top());
    // One line (3.44 mm) where neither second line nor tax row prints; two lines with the second line (the
    // invoice date) or with the tax row (self-assessed kind, UID, VAT code text).
    EXPECT_EQ(heights, std::vector<int>({3440, 6880, 6880, 3440, 3440, 6880, 3440}));
    // March booking in VAT month 04 with tax prints bold; the others normally.
    for (const auto& [knr, rect] : items) {
        // Matches by place as well as text, since 7600 occurs twice. The places come from an
        // earlier Prepare(), so preparing again has to give the same layout.
        const rpt::PageList& pages = form.GetReport().Prepare();
        for (const rpt::PageItem& item : pages.pages.front().items)
            if (item.rect == rect && item.text == knr) {
                // Compares in both directions: 5100 must be bold, and the other numbers must not
                // be.
                EXPECT_EQ(item.font.bold(), knr == "5100") << knr.toStdString();
            }
    }
}

// A plain TEST, as the static function needs neither folder nor form. A code without a text of its
// own, or an empty one, gives an empty string.
TEST(JournalKms, Texts) {
    EXPECT_EQ(TPJourn::KmsText("9"), "Innerg.Leistung");
    EXPECT_EQ(TPJourn::KmsText("L"), "Innerg.Lieferung");
    EXPECT_EQ(TPJourn::KmsText("N"), "Nicht steuerbar");
    EXPECT_EQ(TPJourn::KmsText("B"), "");
    EXPECT_EQ(TPJourn::KmsText(""), "");
}
