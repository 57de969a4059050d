#pragma once

#include "platform/report/Report.h"
#include "support/PdfWords.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

// Runs a command-line tool and answers what it printed (empty when it cannot run).
inline QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

using testsupport::PdfText;

// The cells of the first sheet as openpyxl (Debian's python3-openpyxl), an independent reader, sees them:
// the sheet's title and, per row, [value, number format] of each cell that holds something (a date as
// "yyyy-mm-dd hh:mm:ss").
inline std::optional<QJsonObject> ReadSheetWithOpenpyxl(const QString& path) {
    const char* script = R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = [[[c.value, c.number_format] for c in row if c.value is not None] for row in ws.iter_rows()]
print(json.dumps({"title": ws.title, "rows": rows}, default=str))
)";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return std::nullopt;
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

inline bool HaveOpenpyxl() {
    QProcess p;
    p.start("/usr/bin/python3", {"-c", "import openpyxl"});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// The columns of the first sheet as openpyxl reads them: per column letter its width and the texts of its
// cells ([width, [text, ...]]); nothing when the reader fails.
inline QJsonObject SheetColumnsWithOpenpyxl(const QString& path) {
    const char* script = R"(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
out = {}
for letter, dim in ws.column_dimensions.items():
    out[letter] = [dim.width, [str(c.value) for c in ws[letter] if c.value is not None]]
print(json.dumps(out))
)";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A report's sheet whose widths come from its data, not from the page header: the column of the header's
// print date ("15. Juni 2024 - 14:07", on a place as wide as half the page) is narrower than that text,
// which runs over the empty cells beside it.
inline void ExpectWidthsFromTheData(const QString& path) {
    static const QRegularExpression printDate(QStringLiteral(R"(^\d{1,2}\. \S+ \d{4} - \d\d:\d\d$)"));
    const QJsonObject columns = SheetColumnsWithOpenpyxl(path);
    ASSERT_FALSE(columns.isEmpty());
    bool dateSeen = false;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        const double width = it->toArray().at(0).toDouble();
        for (const QJsonValue& text : it->toArray().at(1).toArray())
            if (printDate.match(text.toString()).hasMatch()) {
                dateSeen = true;
                EXPECT_LT(width, double(text.toString().size()))
                    << it.key().toStdString() << ": " << text.toString().toStdString();
            }
    }
    EXPECT_TRUE(dateSeen);
}

// The row holding `text`, or an empty array.
inline QJsonArray SheetRowWith(const QJsonArray& rows, const QString& text) {
    for (const QJsonValue& row : rows)
        for (const QJsonValue& cell : row.toArray())
            if (cell.toArray().at(0).toString() == text)
                return row.toArray();
    return {};
}

// The fixture report: three accounts with five bookings each, one account per page, a title, group headers
// and footers with the account's sum, a grand total and "Seite n von m" in the page footer.
inline void BuildAccountsReport(rpt::Report& r, rpt::MemoryDataSource*& source) {
    r.documentName = QStringLiteral("Kontodruck");
    r.SetPrintTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    rpt::Section& s = r.main();
    auto data = std::make_unique<rpt::MemoryDataSource>(QStringList{"KNR", "KBE", "BTE", "BBR"});
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 5; ++i)
            data->AddRow({QString::number(4000 + k * 100), QStringLiteral("Konto %1").arg(k + 1),
                          QStringLiteral("Buchung %1-%2").arg(k + 1).arg(i + 1), 100.25 * (k + 1) + i});
    source = data.get();
    s.SetDataSource(std::move(data));

    s.title.height = 12000;
    s.title.AddLabel("lbTitle", 0, 0, 150000, 8000, QStringLiteral("Kontendruck Testmandant")).font =
        rpt::DefaultReportFont(14, true);
    s.pageHeader.height = 10000;
    s.pageHeader.AddLabel("lbHead", 0, 0, 100000, 5000, QStringLiteral("Kopfzeile"));
    rpt::Group& g = s.AddGroup("KNR");
    g.newPage = true;
    g.header.height = 8000;
    g.header.AddDataText("dbKNR", 0, 1000, 20000, 5000, "KNR").font = rpt::DefaultReportFont(11, true);
    g.header.AddDataText("dbKBE", 25000, 1000, 80000, 5000, "KBE");
    s.detail.height = 5000;
    s.detail.AddDataText("dbBTE", 10000, 0, 80000, 5000, "BTE");
    rpt::Element& amount = s.detail.AddDataText("dbBBR", 120000, 0, 40000, 5000, "BBR", "##,###,##0.00");
    amount.align = rpt::TextAlign::Right;
    rpt::Variable& sum = s.AddSum("ppSumKonto", "BBR");
    sum.reset = rpt::Variable::Reset::Group;
    sum.resetGroup = &g;
    s.AddSum("ppSumTotal", "BBR");
    g.footer.height = 8000;
    g.footer.AddLabel("lbSum", 10000, 1000, 60000, 5000, QStringLiteral("Summe Konto"));
    g.footer.AddVarText("ppSum", 120000, 1000, 40000, 5000, "ppSumKonto", "##,###,##0.00").align =
        rpt::TextAlign::Right;
    s.summary.height = 8000;
    s.summary.AddLabel("lbTotal", 10000, 1000, 60000, 5000, QStringLiteral("Gesamtsumme"));
    s.summary.AddVarText("ppTotal", 120000, 1000, 40000, 5000, "ppSumTotal", "##,###,##0.00").align =
        rpt::TextAlign::Right;
    s.pageFooter.height = 8000;
    s.pageFooter.AddSystemVar("svPage", 140000, 1000, 50000, 5000, rpt::SystemVarKind::PageSetDesc).align =
        rpt::TextAlign::Right;
    s.pageFooter.AddSystemVar("svSysDate", 0, 1000, 100000, 5000, rpt::SystemVarKind::PrintDateTime,
                              QStringLiteral("D. MMMM YYYY - hh:mm"));
}
