/*
 * Checks the XML file in which a VAT return is sent to the authority: the layout chosen by period,
 * the form of each amount, the file name and the complete file. WriteUvaXml takes the code array
 * and a UvaXmlInput, writes to the path in that input and returns the preview lines. The tests
 * compare file and preview with stored ones, validate the file against the schema, and check that
 * a refused return or failed save leaves no new file. A successful write also clears away this
 * client's earlier return files, so several tests fill the folder first and compare the whole
 * listing.
 */
#include "vat/UvaXml.h"

#include "platform/base/SystemErrorText.h"
#include "support/TestSupport.h"
#include "vat/UvaUpload.h"
#include "vat/VatFilesSupport.h"

#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::TempFolder;
using vattest::FilesIn;
using vattest::M;
using vattest::SchemaErrors;
using vattest::Slots;

namespace {

// Office 12 and tax number 345/6782 give the valid nine digits 123456782.
UvaXmlInput Input(const TempFolder& dir, int year, int fromMonth, int toMonth) {
    // A replacement number needs a matching last digit. With every second digit doubled and its
    // digits added up, 12345678 gives 1+4+3+8+5+3+7+7 = 38, and 2 is missing to 40. The file name
    // is built here from client, firm and last month, so a test that changes the firm later has to
    // set the path again.
    UvaXmlInput in;
    in.year = year;
    in.fromMonth = fromMonth;
    in.toMonth = toMonth;
    in.clientNr = QStringLiteral("001");
    in.firma = QStringLiteral("Cafe Muster");
    in.fiNr = QStringLiteral("12");
    in.stNr = QStringLiteral("345/6782");
    in.created = QDateTime(QDate(2026, 12, 16), QTime(9, 30, 5));
    in.path = dir.file(UvaXmlFileName(in.clientNr, in.firma, year, toMonth));
    return in;
}

TEST(UvaXml, LayoutByFirstMonthOfThePeriod) {
    struct Case {
        int year;
        int month;
        UvaXmlLayout layout;
    };
    // The layouts do not simply follow one another: Extended starts in July 2010, January 2011 is
    // Standard again, and October 2015 is Extended once more. The other rows sit on both sides of
    // a change, such as December 2021 and January 2022, or April and July 2026.
    const Case cases[] = {
        {2009, 12, UvaXmlLayout::Standard},  {2010, 6, UvaXmlLayout::Standard},
        {2010, 7, UvaXmlLayout::Extended},   {2011, 1, UvaXmlLayout::Standard},
        {2015, 10, UvaXmlLayout::Extended},  {2016, 7, UvaXmlLayout::Standard},
        {2021, 12, UvaXmlLayout::Standard},  {2022, 1, UvaXmlLayout::Schema2022},
        {2026, 4, UvaXmlLayout::Schema2022}, {2026, 7, UvaXmlLayout::Schema2026},
        {2027, 1, UvaXmlLayout::Schema2026},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UvaXmlLayoutFor(c.year, c.month), c.layout) << c.year << "-" << c.month;
}

TEST(UvaXml, FormCodeElementHasPointAndTwoDecimals) {
    testsupport::GermanFormat german;
    // The decimal point stays although the German format is in force, unlike in the form data,
    // where amounts have a comma. There is no thousands separator either, and the sign is kept.
    EXPECT_EQ(FormatXMLKZ(22, M("1234.56")), "<KZ022 type=\"kz\">1234.56</KZ022>");
    // The third argument is the number of spaces in front of the element.
    EXPECT_EQ(FormatXMLKZ(67, M("-80"), 6), "      <KZ067 type=\"kz\">-80.00</KZ067>");
    EXPECT_EQ(FormatXMLKZ(124, M("1234567.5")), "<KZ124 type=\"kz\">1234567.50</KZ124>");
}

// Each layout's file from a small return, byte for byte, and valid against the authority's schema.
TEST(UvaXml, FilesAsExpectedAndValid) {
    struct Case {
        const char* expected; // file in tests/data/vat
        const char* schema;
        int year, fromMonth, toMonth;
        TKZArray kz;
        // The 067 as entered, which goes into the file; slot 67 of the array holds the computed
        // one.
        const char* kz067;
        const char* kz090;
        bool advisor;
        const char* previewLast;
    };
    // The last preview line can be worked out from the array: slot 101 plus 090 plus the computed
    // 067 less the entered one. The first case gives 965.44 + 15 + 0 + 80 = 1060.44. In the 2026
    // case 4.9 % of 1000 is 49, the acquisition tax of 24.50 cancels out against its input tax,
    // and the 067 of -120 adds 120, which makes 169.
    const Case cases[] = {
        // a signed 067 and a positive 090 in the list of 2016 to 2021; code 020 brings its "VST" flag
        {"u30-standard-2019-03.xml", "u30-2022.xsd", 2019, 3, 3,
         Slots({{0, "12500"},
                {20, "500"},
                {22, "10000"},
                {29, "2000"},
                {60, "1234.56"},
                {101, "965.44"},
                {103, "1234.56"}}),
         "-80", "15", false, "Zahllast                           1.060,44"},
        // the tax number as stored, the advisor's code, an acquisition whose input tax is a trace too high
        {"u30-extended-2012-07.xml", "u30-2022.xsd", 2012, 7, 9,
         Slots({{0, "5000"},
                {22, "5000"},
                {70, "1000"},
                {72, "1000"},
                {100, "200"},
                {65, "200.004"},
                {67, "-50"},
                {101, "1050"},
                {103, "150"}}),
         "-50", "0", true, "Zahllast                           1.050,00"},
        {"u30-2022-2023-01.xml", "u30-2022.xsd", 2023, 1, 1,
         Slots({{0, "20000"},
                {1, "300"},
                {21, "1500"},
                {17, "1000"},
                {22, "15000"},
                {29, "2500"},
                {57, "400"},
                {66, "400"},
                {48, "600"},
                {82, "600"},
                {32, "100"},
                {89, "100"},
                {60, "900"},
                {61, "50"},
                {83, "20"},
                {101, "2280"}}),
         "0", "-25.5", false, "Zahllast                           2.254,50"},
        {"u30-2026-2026-07.xml", "u30-2026.xsd", 2026, 7, 9,
         Slots({{0, "1000"},
                {124, "1000"},
                {70, "500"},
                {125, "500"},
                {100, "24.50"},
                {65, "24.50"},
                {67, "-120"},
                {101, "169"},
                {103, "-95.50"}}),
         "-120", "0", false, "Zahllast                             169,00"},
        {"u30-zero-2024-02.xml", "u30-2022.xsd", 2024, 2, 2, Slots({}), "0", "0", false,
         "Zahllast                               0,00"},
    };
    testsupport::GermanFormat german;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TempFolder dir;
        UvaXmlInput in = Input(dir, c.year, c.fromMonth, c.toMonth);
        in.kz067 = M(c.kz067);
        in.kz090 = M(c.kz090);
        in.useAdvisorCode = c.advisor;
        // Filled in for each case, also where useAdvisorCode is off, so that the stored files show
        // the code is used only when asked for.
        in.advisorCode = QStringLiteral("987654324");
        TKZArray kz = c.kz;
        const QStringList preview = WriteUvaXml(kz, in);
        const QByteArray actual = ReadFile(in.path);
        const QByteArray expected = ReadFile(QStringLiteral(AZU_TEST_DATA_DIR "/vat/") + c.expected);
        EXPECT_EQ(actual.toStdString(), expected.toStdString());
        // The schema check stands beside the byte comparison because a stored file could itself be
        // wrong; this way a newly stored one has to be valid as well.
        EXPECT_EQ(SchemaErrors(QString::fromLatin1(c.schema), in.path), "");
        // Calling last() on an empty list is not allowed, so the test stops here if there is no
        // preview.
        ASSERT_FALSE(preview.isEmpty());
        EXPECT_EQ(preview.last(), QString::fromUtf8(c.previewLast));
        EXPECT_EQ(kz[67], c.kz[67]) << "the array keeps the computed 067";
    }
}

// The schema the files are checked against refuses what the authority refuses.
TEST(UvaXml, SchemaRefusesWhatTheAuthorityRefuses) {
    struct Case {
        const char* schema;
        const char* from;
        const char* to;
    };
    // The first row changes nothing: it holds the file of 2026 against the schema of 2022, which
    // does not know code 124. The other rows each make one change to a file that is otherwise
    // valid, such as a negative amount, a third decimal, a decimal comma, a missing total or a tax
    // number of eight digits.
    const Case cases[] = {
        {"u30-2022.xsd", "<KZ124 type=\"kz\">1000.00</KZ124>", "<KZ124 type=\"kz\">1000.00</KZ124>"},
        {"u30-2026.xsd", "<KZ124 type=\"kz\">1000.00", "<KZ124 type=\"kz\">-1000.00"},
        {"u30-2026.xsd", "<KZ124 type=\"kz\">1000.00", "<KZ124 type=\"kz\">1000.001"},
        {"u30-2026.xsd", "<KZ124 type=\"kz\">1000.00", "<KZ124 type=\"kz\">1000,00"},
        {"u30-2026.xsd", "<KZ124 type=\"kz\">1000.00</KZ124>", "<KZ009 type=\"kz\">1000.00</KZ009>"},
        {"u30-2026.xsd", "<KZ000 type=\"kz\">1000.00</KZ000>", ""},
        {"u30-2026.xsd", "<FASTNR>123456782</FASTNR>", "<FASTNR>12345678</FASTNR>"},
        {"u30-2026.xsd", "<KZ070 type=\"kz\">500.00</KZ070>", "<KZ071 type=\"kz\">0.00</KZ071>"},
        {"u30-2026.xsd", "<KZ065 type=\"kz\">24.50</KZ065>", "<KZ067 type=\"kz\">24.50</KZ067>"},
    };
    // This is the file that the test above compares with the writer's output and validates, so a
    // refusal under the 2026 schema comes from the change made here.
    const QByteArray valid = ReadFile(AZU_TEST_DATA_DIR "/vat/u30-2026-2026-07.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        TempFolder dir;
        QByteArray changed = valid;
        // If the stored file changes and the text is no longer found, the replacement would do
        // nothing and the row would judge the untouched file.
        ASSERT_TRUE(changed.contains(c.from));
        changed.replace(c.from, c.to);
        testsupport::WriteFile(dir.file("u30.xml"), changed);
        EXPECT_NE(SchemaErrors(QString::fromLatin1(c.schema), dir.file("u30.xml")), "");
    }
}

TEST(UvaXml, PreviewListsEachElementWritten) {
    testsupport::GermanFormat german;
    TempFolder dir;
    UvaXmlInput in = Input(dir, 2023, 1, 3);
    TKZArray kz = Slots({{0, "1000"}, {22, "1000"}, {101, "200"}});
    const QStringList preview = WriteUvaXml(kz, in);
    // The two heading entries carry their own line end, the others do not. Slot 101 has no row
    // with a code; it shows up in the payable after the blank entry. With neither 067 nor 090
    // entered this is the plain 200.
    const QStringList expected = {
        "Erstellung 2026-12-16 - 09:30:05\r\n",
        "Zeitraum 2023-01 bis 2023-03\r\n",
        "Gesamte Umsätze      [000]         1.000,00",
        "Umsätze netto 20%    [022]         1.000,00",
        "",
        "Zahllast                             200,00",
    };
    EXPECT_EQ(preview, expected);
}

// The payable shown is what the file declares: the computed 067 is inside the computed payable, the
// entered one replaces it with its sign.
TEST(UvaXml, PayableCountsTheEntered067WithItsSign) {
    struct Case {
        TKZArray kz;
        const char* kz090;
        const char* kz067;
        const char* payable;
    };
    // The sum is slot 101 plus 090 plus slot 67 less the entered 067. In the first row the
    // computed and the entered -100 cancel out and 100 remains. In the third 200 - 30 + 20 gives
    // 190, as a negative 067 raises the payable.
    const Case cases[] = {
        // input tax of -100 from supplier credit notes: payable 100 whether 067 is left as computed
        {Slots({{67, "-100"}, {101, "100"}, {103, "-100"}}), "0", "-100", "100"},
        // an entered 067 on top of an ordinary return reduces the payable
        {Slots({{22, "1000"}, {101, "200"}}), "0", "50", "150"},
        {Slots({{22, "1000"}, {101, "200"}}), "-30", "-20", "190"},
        {Slots({{60, "500"}, {101, "-500"}, {103, "500"}}), "0", "0", "-500"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UvaPayable(c.kz, M(c.kz090), M(c.kz067)).ToDecimalText(), M(c.payable).ToDecimalText());
}

// Refused input: a message, no file, and this client's earlier file is still there.
TEST(UvaXml, RefusesWhatTheAuthorityCannotTakeAndWritesNothing) {
    struct Case {
        const char* name;
        int year, fromMonth;
        TKZArray kz;
        const char* fiNr;
        const char* stNr;
        const char* advisor; // used when not null
        const char* message;
    };
    // A return is refused as a whole; the offending code is not left out. The smallest amount
    // depends on the code: 000 may be zero, while 022 and 061 start at one cent. An amount of
    // 0.004 is not zero but rounds to 0,00, so it is refused, whereas an empty array gives a valid
    // file. Input tax 0.03 above the acquisition tax is too much, while the 200.004 against 200 in
    // the stored files passes.
    const Case cases[] = {
        {"no tax office", 2023, 1, Slots({}), "", "345/6782", nullptr,
         "Keine oder ungültige Finanzamt-Nummer"},
        {"office 13 does not exist", 2023, 1, Slots({}), "13", "345/6782", nullptr,
         "Keine oder ungültige Finanzamt-Nummer"},
        {"eight digits without slash are not cut to seven", 2023, 1, Slots({}), "12", "34567820", nullptr,
         "Keine oder ungültige Steuernummer vorhanden"},
        {"wrong check digit", 2023, 1, Slots({}), "12", "345/6783", nullptr,
         "Keine oder ungültige Steuernummer vorhanden"},
        {"letters", 2023, 1, Slots({}), "12", "345/67a2", nullptr,
         "Keine oder ungültige Steuernummer vorhanden"},
        {"no slash in the stored number of the extended list", 2013, 7, Slots({}), "12", "3456782", nullptr,
         "Keine oder ungültige Steuernummer vorhanden"},
        {"advisor code of eight digits", 2023, 1, Slots({}), "12", "345/6782", "98765432",
         "Keine oder ungültige Kennung vorhanden"},
        {"advisor code with a wrong check digit", 2023, 1, Slots({}), "12", "345/6782", "987654321",
         "Keine oder ungültige Kennung vorhanden"},
        {"4.9 % before July 2026", 2026, 4, Slots({{0, "100"}, {124, "100"}}), "12", "345/6782", nullptr,
         "Die Kennzahl 124 (100,00) kann für diesen Zeitraum nicht übermittelt werden."},
        {"12 % in the extended list", 2014, 7, Slots({{0, "100"}, {25, "100"}}), "12", "345/6782", nullptr,
         "Die Kennzahl 025 (100,00) kann für diesen Zeitraum nicht übermittelt werden."},
        {"car input tax has no element from 2022", 2022, 1, Slots({{60, "10"}, {27, "10"}}), "12", "345/6782",
         nullptr, "Die Kennzahl 027 (10,00) kann für diesen Zeitraum nicht übermittelt werden."},
        {"scrap tax in the standard list", 2019, 1, Slots({{32, "10"}, {89, "10"}}), "12", "345/6782",
         nullptr, "Die Kennzahl 032 (10,00) kann für diesen Zeitraum nicht übermittelt werden."},
        {"negative turnover at 20 %", 2023, 1, Slots({{0, "-100"}, {22, "-100"}}), "12", "345/6782", nullptr,
         "Der Betrag der Kennzahl 000 (-100,00) ist nicht zulässig: erlaubt sind nur Beträge ab 0,00."},
        {"negative import VAT", 2023, 1, Slots({{61, "-5"}}), "12", "345/6782", nullptr,
         "Der Betrag der Kennzahl 061 (-5,00) ist nicht zulässig: erlaubt sind nur Beträge ab 0,01."},
        {"less than a cent", 2023, 1, Slots({{22, "0.004"}}), "12", "345/6782", nullptr,
         "Der Betrag der Kennzahl 022 (0,00) ist nicht zulässig: erlaubt sind nur Beträge ab 0,01."},
        {"input tax of acquisitions above their tax", 2023, 1, Slots({{100, "20"}, {65, "20.03"}}), "12",
         "345/6782", nullptr, "Vorsteuer ist größer als Erwerbsteuer (Vorsteuer 20,03 - Erwerbsteuer 20,00)"},
    };
    testsupport::GermanFormat german;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        // Same client but an earlier period: a successful write would delete this file. Finding it
        // afterwards shows that the checks come before the clearing.
        const QString old = dir.file(QStringLiteral("UVA_001_Cafe_Muster_2022-12.xml"));
        testsupport::WriteFile(old, "old");
        // The first month serves as the last one too, so each case is a single month.
        UvaXmlInput in = Input(dir, c.year, c.fromMonth, c.fromMonth);
        in.fiNr = QString::fromLatin1(c.fiNr);
        in.stNr = QString::fromLatin1(c.stNr);
        in.useAdvisorCode = c.advisor != nullptr;
        in.advisorCode = QString::fromLatin1(c.advisor ? c.advisor : "");
        TKZArray kz = c.kz;
        EXPECT_EQ(ErrorOf([&] { WriteUvaXml(kz, in); }), QString::fromUtf8(c.message));
        // One listing checks both halves: the earlier file is still there and no new one has been
        // added.
        EXPECT_EQ(FilesIn(dir.path()), QStringList{"UVA_001_Cafe_Muster_2022-12.xml"});
    }
}

TEST(UvaXml, FirmNameCannotLeaveTheFolder) {
    struct Case {
        const char* firma;
        const char* part;
    };
    // Spaces and characters such as slash, backslash, colon, ampersand and quotes become
    // underscores, while dots, hyphens and umlauts stay. The result is cut to twelve characters:
    // "Müller & Co #2" loses "#2" and ends with the underscore made from the space before it. Dots
    // may stay because without a slash they cannot lead to another folder.
    const Case cases[] = {
        {"Cafe Muster", "Cafe_Muster"}, {"Müller & Co #2", "Müller___Co_"},   {"../../etc/x", ".._.._etc_x"},
        {"A/B..&<Co\"", "A_B..__Co_"},  {"Meier-Huber_GmbH", "Meier-Huber_"}, {"a\\b:c*d?", "a_b_c_d_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UploadFirmPart(QString::fromUtf8(c.firma)), QString::fromUtf8(c.part)) << c.firma;

    testsupport::GermanFormat german;
    TempFolder dir;
    UvaXmlInput in = Input(dir, 2023, 1, 1);
    in.firma = QStringLiteral("../A/B&<");
    // The path has to be built again, since Input made it from the default firm name.
    in.path = dir.file(UvaXmlFileName(in.clientNr, in.firma, 2023, 1));
    TKZArray kz = Slots({});
    WriteUvaXml(kz, in);
    // The firm part is ".._A_B__", and the underscore before the period makes it three in a row.
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"UVA_001_.._A_B___2023-01.xml"});
}

TEST(UvaXml, DeletesOnlyThisClientsEarlierReturnFiles) {
    testsupport::GermanFormat german;
    TempFolder dir;
    // What counts is the client number with the underscore after it. An older firm name of client
    // 001 is therefore found and deleted, while 0011 is left alone although it starts with the
    // same digits. Files with the prefix UVB or ZM stay as well, even for the same client.
    for (const char* name :
         {"UVA_001_Cafe_Muster_2023-01.xml", "UVA_001_Old_Name_2022-12.xml", "UVA_0011_Other_2023-01.xml",
          "UVA_002_Other_2023-01.xml", "UVB_001.xml", "ZM_001_Cafe_Muster_2023-01.xml"})
        testsupport::WriteFile(dir.file(QString::fromLatin1(name)), "old");
    UvaXmlInput in = Input(dir, 2023, 2, 2);
    TKZArray kz = Slots({});
    WriteUvaXml(kz, in);
    // The order matters for the comparison: "UVA_0011" comes before "UVA_001_" because the digit 1
    // sorts before the underscore.
    const QStringList expected = {"UVA_0011_Other_2023-01.xml", "UVA_001_Cafe_Muster_2023-02.xml",
                                  "UVA_002_Other_2023-01.xml", "UVB_001.xml",
                                  "ZM_001_Cafe_Muster_2023-01.xml"};
    EXPECT_EQ(FilesIn(dir.path()), expected);
}

TEST(UvaXml, AFailedSaveLeavesNoFile) {
    testsupport::GermanFormat german;
    TempFolder dir;
    UvaXmlInput in = Input(dir, 2023, 1, 1);
    TKZArray kz = Slots({{0, "1000"}, {22, "1000"}});
    QString error;
    {
        // The text is kept outside the block so that the limit is lifted again before the message
        // and the folder are checked.
        testsupport::FileSizeLimit full(0);
        error = ErrorOf([&] { WriteUvaXml(kz, in); });
    }
    // with its cause
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("Datei '%1' konnte nicht geschrieben werden:\n").arg(in.path)))
        << error.toStdString();
    // EFBIG is the system's error for a file above the size limit, so the message has to end with
    // the real cause and not a general text.
    EXPECT_TRUE(error.endsWith(SystemErrorText(EFBIG))) << error.toStdString();
    EXPECT_EQ(FilesIn(dir.path()), QStringList());
}

} // namespace

// An upload file reaches the disk before it has its name, its folder after; a disk that cannot sync it
// fails the save and leaves no file.
TEST(UvaXml, AnUploadFileIsSyncedBeforeItIsNamedAndAFailedSyncIsAnError) {
    TempFolder dir;
    const QString path = dir.file("UVA_001.xml");
    // One path goes in and one entry comes back; "durable" stands for the order described above.
    EXPECT_EQ(testsupport::SyncOrderOf({path}, [&] { SaveBytesWhole(path, "<xml/>"); }),
              QStringList{"durable"});
    QString error;
    {
        // Only syncing under this folder fails, and only within the block. The first file was
        // saved before that and has to survive the failure of the second.
        testsupport::FailingSync failing(dir.path());
        error = ErrorOf([&] { SaveBytesWhole(dir.file("UVA_002.xml"), "<xml/>"); });
    }
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Datei '%1' konnte nicht geschrieben werden:\n").arg(dir.file("UVA_002.xml"))))
        << error.toStdString();
    // The cause has to be the one from the sync, EIO, which shows that its result is not dropped
    // on the way to the message.
    EXPECT_TRUE(error.endsWith(SystemErrorText(EIO))) << error.toStdString();
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"UVA_001.xml"});
}
