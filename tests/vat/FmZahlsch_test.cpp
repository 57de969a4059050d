/*
 * Tests the payment slip form on a small bookings table: which period it offers, how it works out
 * VAT, chamber levy, credit and payment, and when it refuses to print. The fixture writes the
 * office list and the bookings and fills the choice structure; a test that needs other figures
 * changes these before it constructs the form. Output goes through a replaceable runner, so
 * preview and print are recorded instead of opening a window or using a printer. The runner and
 * the fixed date are global settings and are put back in TearDown.
 */
#include "support/PdfWords.h"
#include "support/ProgramFixture.h"
#include "vat/VatFilesSupport.h"

#include "core/controls/SpinDblEdit.h"
#include "core/frames/FrameBTN0.h"
#include "core/frames/FrameMONTH.h"
#include "core/model/RegIni.h"
#include "platform/report/Report.h"
#include "platform/report/ReportOutput.h"
#include "platform/system/Clock.h"
#include "vat/P_Zahlsch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using vattest::M;

namespace {

// The net amount is derived, so gross and tax cannot disagree with it: 120,000 with 20,000 tax
// gives 100,000 net. The month comes as blank-padded text such as " 2"; it is stored padded and
// trimmed just for the date, here 15 February 2024.
QVariantHash Booking(const char* bsz, const char* bmo, double bbr, double bst) {
    return {{"bsz", QString::fromLatin1(bsz)},
            {"kms", QStringLiteral("1")},
            {"bea", QStringLiteral("1")},
            {"proz", 20},
            {"bbr", bbr},
            {"bst", bst},
            {"bne", bbr - bst},
            {"bm1", 0},
            {"bm2", 0},
            {"bmo", QString::fromLatin1(bmo)},
            {"bda", QDate(2024, QString::fromLatin1(bmo).trimmed().toInt(), 15)}};
}

// Client 001 of 2024 with quarterly VAT and a chamber levy of 0.29 %: in the first quarter 20,000.00 VAT
// on turnover and 10,000.00 input tax; the office list knows two offices.
class FmZahlschTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // A fixed day keeps the offered period stable. With 15 June 2024 the tests expect the form
        // to end at month 3, whatever day they really run.
        sys::SetToday(QDate(2024, 6, 15));
        QDir().mkpath(PathRec.ListDir);
        // Each entry is a two-digit office number, the name, '#' and the IBAN. The blank line in
        // between must not become an entry, which is why the form is expected to list two.
        testsupport::WriteFile(
            PathRec.ListDir + "Finanz1.TXT",
            "03Wien 3/11#AT11 1111 1111 1111 1111\r\n\r\n07Wien 1/23#AT83 0100 0000 0550 4374\r\n");
        // VAT of 20,000.00 in February less input tax of 10,000.00 in March leaves 10,000.00 to
        // pay, the figure most tests start from.
        ASSERT_TRUE(vattest::WriteBookings(data_.file("A001Y24U.DBF"), {Booking("U", " 2", 120000, 20000),
                                                                        Booking("V", " 3", 60000, 10000)}));
        choice_.fnr = "001";
        choice_.firma = "Muster GmbH";
        choice_.fiAmt = "Wien 1/23";
        choice_.fiNr = "07";
        choice_.stNr = "123/4567";
        choice_.sollIst = "1";
        choice_.kumProz = 0.29;
        choice_.year = 2024;
        choice_.pathMand = data_.path();
        choice_.buchTable = "A001Y24U.DBF";
        choice_.datIniFile = data_.file("AZU.INI");
        // Setting a runner returns the one it replaces, which is kept for TearDown. The lambda
        // captures this fixture, so it must not stay installed after the test ends.
        previous_ = SetZahlschOutputRunner([this](rpt::Report& report, bool print, QWidget*) {
            outputs_.push_back({print, report.documentName});
        });
    }
    void TearDown() override {
        SetZahlschOutputRunner(previous_);
        sys::SetToday(std::nullopt);
        ProgramFixture::TearDown();
    }
    static QString Trimmed(QLabel* l) { return l->text().trimmed(); }
    testsupport::TempFolder data_;
    testsupport::GermanFormat german_;
    testsupport::ScriptedMessages messages_;
    TZahlschChoice choice_;
    ZahlschOutputRunner previous_;
    std::vector<std::pair<bool, QString>> outputs_;
};

} // namespace

TEST_F(FmZahlschTest, TheQuarterWithItsLevyAndACredit) {
    TFmZahlsch fm(choice_);
    EXPECT_EQ(fm.windowTitle(), "Zahlschein");
    EXPECT_EQ(fm.PnFNr->text(), " 001   Muster GmbH  [2024]");
    ASSERT_EQ(fm.CbIBAN->count(), 2);
    // The client's office "Wien 1/23" is the second entry of the list, so it is preselected and
    // its IBAN is shown.
    EXPECT_EQ(fm.CbIBAN->currentIndex(), 1);
    EXPECT_EQ(fm.LbIBAN1->text(), "AT83 0100 0000 0550 4374");
    EXPECT_EQ(fm.FrMONTH->MaxMonth(), 3);
    EXPECT_EQ(fm.LbUST1->text(), "USt-Zahllast");
    EXPECT_EQ(Trimmed(fm.PnUST2), "10.000,00");
    EXPECT_TRUE(fm.EdKU->isEnabled());
    // 0.29 % of the input tax of 10,000.00 is 29.00; added to the VAT due it gives the 10,029.00
    // checked below.
    EXPECT_EQ(fm.EdKU->Value(), 29.0);
    EXPECT_EQ(fm.LbKU->text(), "&KU  ( 10.000,00 x 0,29%)");
    EXPECT_EQ(Trimmed(fm.PnBET2), "10.029,00");
    // A credit typed with a minus sign is turned into a positive amount and then deducted:
    // 10,029.00 - 50.00 = 9,979.00.
    fm.EdGS->SetValue(-50);
    EXPECT_EQ(fm.EdGS->Value(), 50.0);
    EXPECT_EQ(Trimmed(fm.PnBET2), "9.979,00");
    EXPECT_EQ(fm.Amounts().Payment(), M("9979.00"));
    const TZahlschSlip slip = fm.Slip();
    EXPECT_EQ(slip.iban, "AT83 0100 0000 0550 4374");
    // The office number 07 is put directly in front of the client's own number 123/4567.
    EXPECT_EQ(slip.taxNumber, "07123/4567");
    EXPECT_EQ(std::tuple(slip.fromMonth, slip.toMonth, slip.year), std::tuple(1, 3, 2024));
    fm.show();
    testsupport::SavePicture(fm, "FmZahlsch");
    fm.FrBTN0->BnPrev()->click();
    fm.FrBTN0->BnPrnt()->click();
    ASSERT_EQ(outputs_.size(), 2u);
    // The first value of the pair tells the two buttons apart: false for preview, true for print.
    EXPECT_EQ(outputs_[0], std::pair(false, QString("Zahlschein Muster GmbH")));
    EXPECT_TRUE(outputs_[1].first);
}

// The levy's base is the quarter's input tax less its tax on own consumption, as the return computes them:
// the owed tax of every self-assessed kind (W, X, Y, Z) counts, an incomplete booking does not, and a
// month's slip takes the whole quarter. Hand arithmetic: 10,000.00 (V) + 200.00 (W) + 150.00 (X) +
// 50.00 (Y) + 25.00 (Z) - 300.00 (own consumption in February) = 10,125.00; the incomplete own
// consumption of 40.00 in March stays out. Levy 0.29 %: 29.3625.
TEST_F(FmZahlschTest, TheLevyBaseIsTheReturnsInputTaxOfTheQuarter) {
    // Takes the row by value and returns the altered copy, so calls can be nested to set several
    // fields.
    const auto with = [](QVariantHash row, const char* field, const QVariant& value) {
        row.insert(QString::fromLatin1(field), value);
        return row;
    };
    // Gross and ordinary tax stay zero; the amount sits in bst_1 alone, so a base that read just
    // bst would miss these rows.
    const auto owed = [&](const char* bsz, const char* bmo, double bst1) {
        return with(Booking(bsz, bmo, 0, 0), "bst_1", bst1);
    };
    const QVariantHash ownUse = with(Booking("U", " 2", 1800, 300), "bea", "7");
    // The non-zero bm1 marks the booking as incomplete. If it counted, its 40.00 would lower the
    // base to 10,085.00.
    const QVariantHash incomplete = with(with(Booking("U", " 3", 240, 40), "bea", "7"), "bm1", 21);
    ASSERT_TRUE(vattest::WriteBookings(data_.file("A001Y24U.DBF"),
                                       {Booking("U", " 3", 120000, 20000), Booking("V", " 3", 60000, 10000),
                                        owed("W", " 3", 200), owed("X", " 2", 150), owed("Y", " 1", 50),
                                        owed("Z", " 3", 25), ownUse, incomplete}));
    // The rows are spread over all three months on purpose. March alone would give 10,000.00 +
    // 200.00 + 25.00 = 10,225.00, so this figure proves that the whole quarter is summed.
    EXPECT_EQ(ZahlschLevyBase(data_.file("A001Y24U.DBF"), 3, false), M("10125.00"));
    for (const char* sollIst : {"1", "0"}) { // by quarter, by month
        SCOPED_TRACE(sollIst);
        choice_.sollIst = sollIst;
        TFmZahlsch fm(choice_);
        ASSERT_EQ(fm.FrMONTH->MaxMonth(), 3);
        // A quarterly client starts at month 1, a monthly one at month 3, yet the levy base
        // expected below is the same for both.
        EXPECT_EQ(fm.FrMONTH->MinMonth(), sollIst[0] == '1' ? 1 : 3);
        ASSERT_TRUE(fm.EdKU->isEnabled());
        EXPECT_EQ(fm.LbKU->text(), "&KU  ( 10.125,00 x 0,29%)");
        EXPECT_EQ(fm.EdKU->toolTip(), " 0,29%  von    10.125,00 ");
        EXPECT_EQ(ZahlschKU(M("10125.00"), 0.29, 2024), M("29.3625"));
        // The exact levy has four decimals; the tolerance accepts the field value whether it is
        // 29.36 or 29.3625.
        EXPECT_NEAR(fm.EdKU->Value(), 29.36, 0.005);
    }
}

TEST_F(FmZahlschTest, AnAmountThatDoesNotFitIsRefusedWithAMessage) {
    TFmZahlsch fm(choice_);
    // 10,029.00 less a credit of 20,000.00 is -9,971.00. The button stays clickable, so the
    // refusal has to come before the runner is reached.
    fm.EdGS->SetValue(20000);
    fm.FrBTN0->BnPrev()->click();
    EXPECT_TRUE(outputs_.empty());
    ASSERT_FALSE(messages_.texts().isEmpty());
    EXPECT_TRUE(messages_.texts().last().startsWith("Der Zahlungsbetrag -9.971,00 ist negativ"))
        << messages_.texts().last().toStdString();
}

TEST_F(FmZahlschTest, WithoutALevyPercentTheLevyLineStaysOff) {
    choice_.kumProz = 0;
    TFmZahlsch fm(choice_);
    EXPECT_FALSE(fm.EdKU->isEnabled());
    EXPECT_EQ(fm.EdKU->Value(), 0.0);
    EXPECT_EQ(fm.LbKU->text(), "KU");
    EXPECT_EQ(Trimmed(fm.PnBET2), "10.000,00");
}

TEST_F(FmZahlschTest, ACreditDisablesPrinting) {
    // 2,000.00 VAT less 10,000.00 input tax is -8,000.00. The form shows the amount without its
    // sign and changes the caption instead.
    ASSERT_TRUE(vattest::WriteBookings(data_.file("A001Y24U.DBF"),
                                       {Booking("U", " 2", 12000, 2000), Booking("V", " 3", 60000, 10000)}));
    TFmZahlsch fm(choice_);
    EXPECT_EQ(fm.LbUST1->text(), "USt-Gutschrift");
    EXPECT_EQ(Trimmed(fm.PnUST2), "8.000,00");
    EXPECT_FALSE(fm.FrBTN0->BnPrev()->isEnabled());
    EXPECT_FALSE(fm.FrBTN0->BnPrnt()->isEnabled());
    EXPECT_FALSE(fm.EdKU->isEnabled());
}

TEST_F(FmZahlschTest, MarginsAndChecksAreKeptOnClose) {
    {
        // The inner scope destroys this form before the next one is built, so the second can get
        // the values just from what was stored.
        TFmZahlsch fm(choice_);
        EXPECT_EQ(fm.EdLeftMar->value(), 23);
        EXPECT_EQ(fm.EdTopMar->value(), 8);
        EXPECT_EQ(fm.EdPaperHeight->value(), 101);
        fm.EdLeftMar->setValue(30);
        fm.ckbDinA4->setChecked(true);
        fm.reject();
    }
    // The two settings live in different places: the margin in the registry as text, the check box
    // in the client's ini file.
    EXPECT_EQ(ReadRegValue(RegCurrentUser, "Software\\zarnWERK\\AZUw\\", "Zahlsch_Left_Mar1", QString()),
              "30");
    EXPECT_TRUE(ReadIniValue(choice_.datIniFile, "FmZahlsch_ckbDinA4", false).toBool());
    TFmZahlsch again(choice_);
    EXPECT_EQ(again.EdLeftMar->value(), 30);
    EXPECT_TRUE(again.ckbDinA4->isChecked());
    again.BnDefault->click();
    EXPECT_EQ(again.EdLeftMar->value(), 23);
}

TEST_F(FmZahlschTest, TheTemplateCheckBoxDrawsTheForm) {
    // The slip that reaches the preview, as text: with "Vorlage sichtbar" the form's captions print too.
    QStringList texts;
    // Replaces the recorder of the fixture for this test. It captures local variables by
    // reference, so it is valid just until the test body ends; TearDown then restores the runner
    // from before the fixture.
    SetZahlschOutputRunner([&](rpt::Report& report, bool, QWidget*) {
        const QString pdf = data_.file("slip.pdf");
        rpt::ExportPdf(report, pdf);
        texts << testsupport::PdfText(pdf).simplified();
    });
    TFmZahlsch fm(choice_);
    // One form serves both passes, so the check box has to be read at each click and not once at
    // construction.
    for (const bool view : {true, false}) {
        fm.ckbView->setChecked(view);
        fm.FrBTN0->BnPrev()->click();
    }
    ASSERT_EQ(texts.size(), 2);
    for (const char* caption : {"Zahlungsanweisung an das Finanzamt", "Steuernummer", "Kammerumlage"}) {
        EXPECT_TRUE(texts[0].contains(caption)) << texts[0].toStdString();
        EXPECT_FALSE(texts[1].contains(caption)) << texts[1].toStdString();
    }
    for (const QString& text : texts)
        EXPECT_TRUE(text.contains("Finanzamt Wien 1/23")) << "the figures print either way";
}
