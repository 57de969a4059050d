#include "xkeys/XProgramFixture.h"

#include "platform/report/ReportFixture.h"
#include "platform/system/AppTitle.h"
#include "reports/JournalFixture.h"

#include <QJsonArray>

namespace {

using testsupport::XTyping;
using ReportKeysTest = XProgramFixture;

} // namespace

// The program as a user starts it writes the journal as a spreadsheet, all by keys: Alt+V in the evaluation
// dialog shows the journal, Alt+A in the preview asks for the file, the name typed and Enter write it. The
// message says so under the program's own title, and openpyxl reads the booking back.
TEST_F(ReportKeysTest, TheJournalGoesToASpreadsheetByKeys) {
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    AppendBookings(DataDir() + "001/", "001", 2024,
                   {{"4000", "01", "0001", QDate(2024, 3, 10), "03", "Erlös Tabelle", 120.00}});
    StartProgram();
    OpenWindow("M_Journal", "^Auswertungen");
    ASSERT_TRUE(x_.Keys("alt+v"));
    ASSERT_TRUE(x_.WaitActive("^Vorschau - ")) << "active: " << x_.ActiveTitle().toStdString();
    ASSERT_TRUE(x_.Keys("alt+a"));
    ASSERT_TRUE(x_.WaitActive("^Speichern unter")) << "active: " << x_.ActiveTitle().toStdString();
    const QString path = Root() + "journal.xlsx";
    ASSERT_TRUE(x_.Keys("ctrl+a"));
    ASSERT_TRUE(x_.Type(path));
    ASSERT_TRUE(x_.Keys("Return"));
    EXPECT_TRUE(XTyping::WaitUntil([&] { return !program_->Log().isEmpty(); }));
    EXPECT_EQ(
        program_->Log(),
        QString("Information\t%1\tDie Datei '%2' wurde geschrieben.\n").arg(sys::ApplicationTitle(), path));
    const std::optional<QJsonObject> sheet = ReadSheetWithOpenpyxl(path);
    ASSERT_TRUE(sheet.has_value());
    EXPECT_EQ(sheet->value("title").toString(), "Journal");
    const QJsonArray row = SheetRowWith(sheet->value("rows").toArray(), QString::fromUtf8("Erlös Tabelle"));
    EXPECT_TRUE(std::any_of(row.begin(), row.end(), [](const QJsonValue& cell) {
        return cell.toArray().at(0).toDouble() == 120.0;
    })) << QJsonDocument(row).toJson().toStdString();
    ASSERT_TRUE(x_.Keys("Escape"));
    ASSERT_TRUE(x_.WaitActive("^Auswertungen"));
    ASSERT_TRUE(x_.Keys("Escape"));
    EXPECT_EQ(Await("modal", "modal -"), "modal -");
    EndProgram();
}
