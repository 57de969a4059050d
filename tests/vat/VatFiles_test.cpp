// The files of the VAT return from a small bookings year, through the computation.
#include "support/TestSupport.h"
#include "vat/C_USTComp.h"
#include "vat/UvaFdf.h"
#include "vat/UvaUpload.h"
#include "vat/UvaXml.h"
#include "vat/VatFilesSupport.h"

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempFolder;
using vattest::M;

namespace {

// The computed figures go into the upload file and the form as they are; both declare the payable that
// the dialog shows when the computed 067 is taken over with its sign.
TEST(VatFiles, NegativeInputTaxFromBookingsIsDeclaredWithItsSign) {
    testsupport::GermanFormat german;
    TempFolder dir;
    const QString bookings = dir.file(QStringLiteral("A001Y23U.DBF"));
    ASSERT_TRUE(vattest::WriteBookings(bookings, vattest::January2023()));
    TKZArray kz;
    ComputeUVA(bookings, 1, 1, false, false, false, false, false, kz);
    ASSERT_EQ(kz[67], M("-100"));
    const Money entered067 = kz[67]; // the dialog's prefill, signed
    EXPECT_EQ(UvaPayable(kz, Money(), entered067), M("330"));

    UvaXmlInput xml;
    xml.year = 2023;
    xml.fromMonth = 1;
    xml.toMonth = 1;
    xml.clientNr = QStringLiteral("001");
    xml.firma = QStringLiteral("Cafe Muster");
    xml.fiNr = QStringLiteral("12");
    xml.stNr = QStringLiteral("345/6782");
    xml.kz067 = entered067;
    xml.created = QDateTime(QDate(2026, 12, 16), QTime(9, 30, 5));
    xml.path = dir.file(QStringLiteral("xml/") + UvaXmlFileName(xml.clientNr, xml.firma, 2023, 1));
    const QStringList preview = WriteUvaXml(kz, xml);
    EXPECT_EQ(ReadFile(xml.path).toStdString(),
              ReadFile(AZU_TEST_DATA_DIR "/vat/u30-bookings-2023-01.xml").toStdString());
    EXPECT_EQ(vattest::SchemaErrors(QStringLiteral("u30-2022.xsd"), xml.path), "");
    EXPECT_EQ(preview.last(), QStringLiteral("Zahllast                             330,00"));

    UvaFdfInput form;
    form.year = 2023;
    form.lastMonth = 1;
    form.kz067 = entered067;
    form.printDate = QDate(2026, 12, 16);
    form.formFolder = dir.file(QStringLiteral("form/"));
    const QByteArray fdf = ReadFile(WriteUvaFdf(kz, form));
    EXPECT_TRUE(fdf.contains("<< /V (-) /T (DD141)>>\r\n<< /V (100,00) /T (Zahl067)>>\r\n"))
        << fdf.toStdString();
    EXPECT_TRUE(fdf.contains("<< /V (330,00) /T (Zahl095)>>\r\n<< /V (2) /T (Checkbox63n)>>\r\n"))
        << fdf.toStdString();
}

} // namespace
