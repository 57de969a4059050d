#include "core/model/ClientYearTables.h"
#include "platform/report/ReportOutput.h"
#include "reports/rbFeldBez.h"
#include "support/PdfWords.h"
#include "support/ProgramFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using testsupport::PdfText;

class FeldBezTest : public ProgramFixture {};

// Both files of the text export with every field, its type and its description, in the file's field order.
TEST_F(FeldBezTest, PrintsTheFieldsOfTheBookingsAndTheAccounts) {
    const QString folder = tmp_.path() + "001/";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(CreateYearTables(folder, "001", 2024));
    TPFeldBez form(folder + BuildClientYearFileName("001", 2024, 'U'),
                   folder + BuildClientYearFileName("001", 2024, 'O'));
    const QString pdf = tmp_.path() + "feldbez.pdf";
    rpt::ExportPdf(form.GetReport(), pdf);
    // the columns of the lines as words: the PDF's text layout does not keep every blank
    const QString first = PdfText(pdf, 1).simplified();
    const QString all = PdfText(pdf).simplified();
    const auto words = [](const char* line) { return QString::fromUtf8(line).simplified(); };
    EXPECT_TRUE(first.contains(words("Feldbeschreibungen  Einnahmen- Ausgabenrechnung")))
        << first.toStdString();
    EXPECT_TRUE(first.contains("Felder Buchungsdatei [A999Y99U.DBF]"));
    for (const char* line : {"[JAHR]   [CHAR ( 4)]   Belegjahr", "[BBR_SPL][NUM (15,2)]  Splittbetrag brutto",
                             "[BM3]    [NUM ( 1,0)]  leer"})
        EXPECT_TRUE(first.contains(words(line))) << line << "\n" << first.toStdString();
    EXPECT_LT(first.indexOf("[JAHR]"), first.indexOf("[BM3]"));
    EXPECT_FALSE(first.contains("Kontendatei")); // the accounts start a page of their own
    EXPECT_TRUE(all.contains("Felder Kontendatei [A999Y99O.DBF]"));
    EXPECT_TRUE(all.contains(words("[SDEL]   [BOOL]        Konto-Löschbar  .F. = Ja"))) << all.toStdString();
    // The file is titled by the report, not by its design's document name (the VAT return's).
    EXPECT_EQ(testsupport::ReadPdfInfo(pdf).title, "Feldbeschreibungen");
}

} // namespace
