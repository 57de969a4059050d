/*
 * Checks the payment slip below the form: the digits for the boxes, the limits on amounts, the
 * levy, the office list and the printed page. Report tests build a slip, export it to PDF and read
 * it back in two ways: words with their positions are matched to the boxes of the design, and a
 * rendered picture is probed for lines. Both start from the element positions and margins of the
 * report just built, so moving a box in the design needs no new coordinates here. Some output is
 * also copied to a picture folder for viewing.
 */
#include "platform/base/TempFiles.h"
#include "support/PdfWords.h"
#include "support/TestSupport.h"
#include "vat/VatFilesSupport.h"

#include "platform/report/Report.h"
#include "platform/report/ReportOutput.h"
#include "vat/P_Zahlsch.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using vattest::M;

namespace {

using testsupport::PdfWord;
using testsupport::PdfWords;

// Design units are thousandths of a millimetre: 25,400 of them make an inch, which is 72 PDF
// points. A margin of 23,000 units is therefore about 65.2 points.
constexpr double kPointsPerUnit = 72.0 / 25400.0;

// What the PDF shows inside a box of the design: its characters, each placed by its share of its word's
// width, so boxes read alike whether the reader made them one word or several.
QString TextIn(const std::vector<PdfWord>& words, const rpt::Report& report, const rpt::Element& e) {
    const double left = (report.margins.left + e.left) * kPointsPerUnit;
    const double top = (report.margins.top + e.top) * kPointsPerUnit;
    const double right = left + e.width * kPointsPerUnit;
    const double bottom = top + e.height * kPointsPerUnit;
    QString text;
    for (const PdfWord& w : words) {
        // The vertical middle of the word decides whether it belongs to the box, so glyphs
        // slightly taller than the box still count.
        const double y = (w.yMin + w.yMax) / 2;
        if (y < top || y > bottom)
            continue;
        // Assumes characters of equal width. A four-character word from x = 100 to 140 has a step
        // of 10 and centres at 105, 115, 125 and 135, so a box from 120 to 140 takes its last two
        // characters.
        const double step = (w.xMax - w.xMin) / w.text.size();
        for (int i = 0; i < w.text.size(); ++i) {
            const double x = w.xMin + (i + 0.5) * step;
            if (x >= left && x <= right)
                text += w.text.at(i);
        }
    }
    return text;
}

// The boxes of a row (elements "<prefix>1", "<prefix>2", ...) read back, a blank for an empty box.
QString Boxes(const std::vector<PdfWord>& words, rpt::Report& report, const QString& prefix) {
    QString text;
    // The first missing number ends the row, so the boxes must be numbered from 1 without gaps. An
    // unknown prefix gives an empty text.
    for (int i = 1;; ++i) {
        rpt::Element* e = report.main().detail.Find(prefix + QString::number(i));
        if (!e)
            return text;
        // Whatever lies in the box is appended whole: two characters in one box would lengthen the
        // row and make the comparison fail.
        const QString in = TextIn(words, report, *e);
        text += in.isEmpty() ? QStringLiteral(" ") : in;
    }
}

// Varies just the VAT, levy and credit; everything else is fixed, for the first quarter of 2024.
// Amounts come as text so that they reach the money type without passing through a double.
TZahlschSlip Slip(const char* ust, const char* ku, const char* gs) {
    TZahlschSlip slip;
    slip.iban = QStringLiteral("AT83 0100 0000 0550 4374");
    slip.office = QStringLiteral("Wien 1/23");
    slip.taxNumber = QStringLiteral("07123/4567");
    slip.eIban = QStringLiteral("AT61 1904 3002 3457 3201");
    slip.firma = QStringLiteral("Muster GmbH");
    slip.amounts = {M(ust), M(ku), M(gs)};
    slip.fromMonth = 1;
    slip.toMonth = 3;
    slip.year = 2024;
    return slip;
}

} // namespace

TEST(ZahlschBoxes, AmountsAreWholeCentsRightAligned) {
    struct Case {
        const char* amount;
        int boxes;
        const char* text;
    };
    // Fractions of a cent are cut, not rounded: 12.3456 gives 1234, where rounding would give
    // 1235, and 0.009 gives a single 0. Unused boxes on the left are blanks, so 1234.56 in eight
    // boxes starts with two.
    for (const Case& c :
         {Case{"1234.56", 8, "  123456"}, Case{"0.009", 8, "       0"}, Case{"29.00", 6, "  2900"},
          Case{"999999.99", 8, "99999999"}, Case{"12.3456", 6, "  1234"}})
        EXPECT_EQ(ZahlschBoxText(M(c.amount), c.boxes), c.text) << c.amount;
}

TEST(ZahlschBoxes, AmountsThatDoNotFitAreRefused) {
    struct Case {
        const char* ust;
        const char* ku;
        const char* gs;
        const char* refusal; // start of the message; empty: printed
    };
    // Eight boxes end at 999,999.99 and the six of the levy at 9,999.99. VAT is checked by itself,
    // so 1,000,000.00 is refused although the credit brings the payment down to 999,900.00. The
    // payment is checked too: 999,990.00 + 10.00 is one digit too long while both parts fit. A
    // payment of exactly zero passes.
    const Case cases[] = {
        {"999999.99", "0", "0", ""},
        {"1000000.00", "0", "100", "Die Umsatzsteuer 1.000.000,00"},
        {"999990.00", "10.00", "0", "Der Zahlungsbetrag 1.000.000,00 passt nicht"},
        {"100.00", "9999.99", "0", ""},
        {"100.00", "10000.00", "0", "Die Kammerumlage 10.000,00"},
        {"100.00", "0", "100.01", "Der Zahlungsbetrag -0,01 ist negativ"},
        {"100.00", "0", "100.00", ""},
    };
    // The expected messages contain amounts such as 1.000.000,00, which depend on the German
    // separators.
    testsupport::GermanFormat german;
    for (const Case& c : cases) {
        const QString refusal = ZahlschRefusal({M(c.ust), M(c.ku), M(c.gs)});
        if (!*c.refusal)
            EXPECT_EQ(refusal, QString()) << c.ust << " " << c.ku << " " << c.gs;
        else
            EXPECT_TRUE(refusal.startsWith(QString::fromUtf8(c.refusal))) << refusal.toStdString();
        if (*c.refusal) {
            rpt::Report report;
            // Building the report refuses by itself with the same text, so a caller that skips the
            // check still gets no slip.
            EXPECT_EQ(testsupport::ErrorOf([&] { BuildZahlschReport(report, Slip(c.ust, c.ku, c.gs)); }),
                      refusal);
        }
    }
}

// For 2024 the levy keeps four decimals: 12,345.67 x 0.29 % = 35.802443 becomes 35.8024. For 2001
// it is a whole amount: 0.49 is added and the decimals are cut, so 29.29 becomes 29.78 and then
// 29, while 29.58 becomes 30.07 and then 30.
TEST(ZahlschBoxes, ChamberLevy) {
    EXPECT_EQ(ZahlschKU(M("10000.00"), 0.29, 2024), M("29.00"));
    EXPECT_EQ(ZahlschKU(M("12345.67"), 0.29, 2024), M("35.8024"));
    EXPECT_EQ(ZahlschKU(M("10000.00"), 0.29, 2001), M("29.00"));
    EXPECT_EQ(ZahlschKU(M("10100.00"), 0.29, 2001), M("29.00")) << "29.29 + 0.49 cut";
    EXPECT_EQ(ZahlschKU(M("10200.00"), 0.29, 2001), M("30.00")) << "29.58 + 0.49 cut";
}

TEST(ZahlschOffices, EntriesAndPreselection) {
    // The '#' turns into a tab and blank lines drop out, so later indexes count the remaining
    // entries and not the lines of the file.
    const QStringList entries = ZahlschOfficeEntries(
        {"03Wien 3/11 Schwechat#AT83 0100 0000 0550 4374", "", "07Wien 1/23#AT11 2222", "  "});
    ASSERT_EQ(entries,
              (QStringList{"03Wien 3/11 Schwechat\tAT83 0100 0000 0550 4374", "07Wien 1/23\tAT11 2222"}));
    EXPECT_EQ(ZahlschOfficeIban(entries[0]), "AT83 0100 0000 0550 4374");
    // The search text may be just part of a name. Without a match the first entry is taken; an
    // empty list gives -1, since there is nothing to select.
    EXPECT_EQ(ZahlschOfficeIndex(entries, "Wien 1/23"), 1);
    EXPECT_EQ(ZahlschOfficeIndex(entries, "Wien"), 1) << "the last that matches";
    EXPECT_EQ(ZahlschOfficeIndex(entries, "Graz"), 0);
    EXPECT_EQ(ZahlschOfficeIndex({}, "Graz"), -1);
}

TEST(ZahlschReport, TheBoxesReadBackFromThePdf) {
    QTemporaryDir dir{tmp::TempFilePattern("test")};
    struct Case {
        const char* ust;
        const char* ku;
        const char* gs;
        std::map<QString, QString> boxes; // row of boxes -> what it shows
    };
    // Both cases reach the same payment by different routes: 1,205.56 + 29.00 and 1,284.56 - 50.00
    // are each 1,234.56.
    const Case cases[] = {
        {"1205.56",
         "29.00",
         "0",
         {{"Betrag", "  123456"},
          {"Ust", "  120556"},
          {"Ku", "  2900"},
          {"UVon", "01"},
          {"UBis", "03"},
          {"UJahr", "24"},
          {"KVon", "01"},
          {"KBis", "03"},
          {"KJahr", "24"},
          {"IBAN", "AT830100000005504374"},
          {"BIC", "BUNDATWW"}}},
        // Without a levy its line stays empty; a credit lowers the payment.
        {"1284.56",
         "0",
         "50",
         {{"Betrag", "  123456"}, {"Ust", "  128456"}, {"Ku", "      "}, {"KVon", "  "}, {"KJahr", "  "}}},
    };
    for (const Case& c : cases) {
        rpt::Report report;
        BuildZahlschReport(report, Slip(c.ust, c.ku, c.gs));
        EXPECT_EQ(report.documentName, "Zahlschein Muster GmbH");
        const QString pdf = dir.filePath(QStringLiteral("slip.pdf"));
        ASSERT_TRUE(rpt::ExportPdf(report, pdf));
        // A copy for a person to look at.
        QDir().mkpath(QStringLiteral(AZU_PICTURE_DIR));
        // QFile::copy does not overwrite an existing file, so the copy of an earlier run has to go
        // first.
        QFile::remove(QStringLiteral(AZU_PICTURE_DIR "/Zahlschein.pdf"));
        QFile::copy(pdf, QStringLiteral(AZU_PICTURE_DIR "/Zahlschein.pdf"));
        const std::vector<PdfWord> words = PdfWords(pdf);
        for (const auto& [row, expected] : c.boxes)
            EXPECT_EQ(Boxes(words, report, row), expected) << c.ust << " " << row.toStdString();
        // The text read back has no slash: 07123/4567 on the slip appears as nine digits.
        EXPECT_EQ(TextIn(words, report, report.main().detail.Get("StNr")), "071234567");
        // Blanks separate the words in the PDF and belong to none of them, so the text joined from
        // words has no spaces.
        EXPECT_EQ(TextIn(words, report, report.main().detail.Get("FinAmt")), "FinanzamtWien1/23");
        EXPECT_EQ(TextIn(words, report, report.main().detail.Get("UMark")), "U");
        // Looks at the first character of the amount alone. A levy such as "0.50" in the table
        // above would be taken for none.
        EXPECT_EQ(TextIn(words, report, report.main().detail.Get("KMark")), *c.ku == '0' ? "" : "K");
    }
}

namespace {

// Whether the picture has a dark pixel within a few pixels of a point of the page (units from its corner).
bool InkAt(const QImage& page, int dpi, double x, double y) {
    // Converts to the nearest pixel. At 150 dpi a pixel is about 169 units, so the search of two
    // pixels each way tolerates roughly a third of a millimetre; points beyond the picture's edge
    // are skipped.
    const int px = int(x * dpi / 25400.0 + 0.5);
    const int py = int(y * dpi / 25400.0 + 0.5);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (page.valid(px + dx, py + dy) && qGray(page.pixel(px + dx, py + dy)) < 128)
                return true;
    return false;
}

} // namespace

TEST(ZahlschReport, WithTheTemplateTheFormIsDrawn) {
    // "Vorlage sichtbar" on plain A4 paper: the form's frame, boxes, fields and captions print with the
    // figures. Without it only the figures print, for a preprinted slip.
    QTemporaryDir dir{tmp::TempFilePattern("test")};
    const char* const captions[] = {"Zahlungsanweisung an das Finanzamt",
                                    "IBAN EmpfängerIn",
                                    "BIC der EmpfängerIn",
                                    "Steuernummer",
                                    "Betrag EUR Cent",
                                    "Abgabe von bis Jahr Betrag EUR Cent",
                                    "Umsatzsteuer",
                                    "Kammerumlage",
                                    "IBAN KontoinhaberIn/AuftraggeberIn",
                                    "Unterschrift KontoinhaberIn"};
    constexpr int kDpi = 150;
    for (const bool view : {true, false}) {
        SCOPED_TRACE(view ? "with the form" : "figures only");
        TZahlschSlip slip = Slip("1205.56", "29.00", "0");
        slip.dinA4 = true;
        slip.view = view;
        rpt::Report report;
        BuildZahlschReport(report, slip);
        const QString pdf = dir.filePath(view ? QStringLiteral("form.pdf") : QStringLiteral("figures.pdf"));
        ASSERT_TRUE(rpt::ExportPdf(report, pdf));
        const QString text = testsupport::PdfText(pdf).simplified();
        // One comparison covers both passes: with the form each caption must be present, without
        // it each must be absent.
        for (const char* caption : captions)
            EXPECT_EQ(text.contains(QString::fromUtf8(caption)), view) << caption << "\n"
                                                                       << text.toStdString();
        // The figures stay in their boxes.
        const std::vector<PdfWord> words = PdfWords(pdf);
        EXPECT_EQ(Boxes(words, report, "Betrag"), "  123456");
        EXPECT_EQ(Boxes(words, report, "Ust"), "  120556");
        EXPECT_EQ(Boxes(words, report, "Ku"), "  2900");
        EXPECT_EQ(Boxes(words, report, "IBAN"), "AT830100000005504374");
        EXPECT_EQ(TextIn(words, report, report.main().detail.Get("EIban")), "AT611904300234573201");
        // Each box has its lines: the left edge of every box of the rows, halfway down.
        const QImage page = testsupport::PdfPagePicture(pdf, 1, kDpi);
        ASSERT_FALSE(page.isNull());
        if (view) {
            QFile::remove(QStringLiteral(AZU_PICTURE_DIR "/Zahlschein-A4.png"));
            page.save(QStringLiteral(AZU_PICTURE_DIR "/Zahlschein-A4.png"));
        }
        int edges = 0;
        for (const char* row : {"IBAN", "BIC", "Betrag", "UVon", "UBis", "UJahr", "Ust", "KVon", "Ku"})
            for (int i = 1;; ++i) {
                const rpt::Element* e = report.main().detail.Find(row + QString::number(i));
                if (!e)
                    break;
                ++edges;
                // Halfway down the left edge a probe stays clear of the horizontal lines and
                // corners, so ink there comes from the vertical line. Without the form the same
                // spot must be blank.
                EXPECT_EQ(InkAt(page, kDpi, report.margins.left + e->left,
                                report.margins.top + e->top + e->height / 2),
                          view)
                    << row << i;
            }
        // Guards the loop above: a renamed row would end at its first lookup and check nothing.
        // The sum is 58, in the order IBAN, BIC, payment, the three period rows of the VAT line,
        // VAT amount, levy start and levy amount.
        EXPECT_EQ(edges, 20 + 8 + 8 + 3 * 2 + 8 + 2 + 6);
        // The frame's left edge.
        EXPECT_EQ(InkAt(page, kDpi, report.margins.left, report.margins.top + 60000), view);
    }
}
