/*
 * Checks how a VAT return becomes form data for a PDF reader: the choice of form, the field texts,
 * the whole data file and the launch of the reader. The tests that write a file build a
 * UvaFdfInput, change the fields they need and hand it with the code array to WriteUvaFdf, using a
 * temporary folder as form folder. The result is compared with stored bytes, read through qpdf or
 * searched for the declared payable. Where the write has to fail, the tests look at the message
 * and at what is left in the folder.
 */
#include "vat/UvaFdf.h"

#include "platform/system/Launcher.h"
#include "support/PdfWords.h"
#include "support/TestSupport.h"
#include "vat/UvaUpload.h"
#include "vat/VatFilesSupport.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::TempFolder;
using vattest::FilesIn;
using vattest::M;
using vattest::Slots;

namespace {

// The brackets in the firm and office names and the umlauts put text that needs escaping or
// encoding into the data. The print date is fixed so that the stored files do not depend on the
// day of the run. The input describes a single month; for a quarter the caller clears monthNum and
// sets quartVon and quartBis afterwards.
UvaFdfInput Input(const TempFolder& dir, int year, int lastMonth) {
    UvaFdfInput in;
    in.year = year;
    in.lastMonth = lastMonth;
    in.monthNum = QString::number(lastMonth);
    in.stNr = QStringLiteral("345/6782");
    in.ref = QStringLiteral("R-1");
    in.fiAmt = QStringLiteral("Wien 1/23 (Innere Stadt)");
    in.fiNr = QStringLiteral("12");
    in.firma = QStringLiteral("Müller & Co (Wien)");
    in.strasse = QStringLiteral("1. Weg 5");
    in.plz = QStringLiteral("1010");
    in.ort = QStringLiteral("Wien");
    in.authorityAddress = QStringLiteral("Finanzamt Österreich\r\nPostfach 260, 1000 Wien");
    in.printDate = QDate(2026, 12, 16);
    in.formFolder = dir.path();
    return in;
}

TEST(UvaFdf, FormNameByYearPeriodAndCredit) {
    struct Case {
        int year, lastMonth;
        bool credit;
        const char* name;
    };
    // An empty name means that there is no form, as for 2002 and 2027 at the two ends. 2010 has
    // separate names for its halves: June without a credit gives 1a, July with a credit gives 2b.
    // In the years named like 2026_U30_2.PDF the last digit is 1 for a payable and 2 for a credit.
    const Case cases[] = {
        {2002, 12, false, ""},
        {2003, 3, false, "2003_U30_1.PDF"},
        {2010, 6, false, "U30_2010-1a.PDF"},
        {2010, 7, true, "U30_2010-2b.PDF"},
        {2017, 1, false, "2017_U30_1.PDF"},
        {2026, 12, true, "2026_U30_2.PDF"},
        {2027, 1, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UvaPdfFormName(c.year, c.lastMonth, c.credit), QString::fromLatin1(c.name)) << c.year;
}

TEST(UvaFdf, StreetAndHouseNumber) {
    struct Case {
        const char* strasse;
        const char* street;
        const char* houseNr;
    };
    // The split is at the last space before a house number, so the digit that opens "1. Weg 5"
    // stays with the street. Without a separate house number both results are empty, even for "Am
    // Hof": the street is not handed back alone.
    const Case cases[] = {
        {"Hauptstraße 12a/3", "Hauptstraße", "12a/3"},
        {"1. Weg 5", "1. Weg", "5"},
        {"Am Hof", "", ""},
        {"7", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Both start as "x" so that a result left untouched shows up as a failure; the empty
        // results have to be written, too.
        QString street = QStringLiteral("x");
        QString houseNr = QStringLiteral("x");
        SplitStreet(QString::fromUtf8(c.strasse), street, houseNr);
        EXPECT_EQ(street, QString::fromUtf8(c.street)) << c.strasse;
        EXPECT_EQ(houseNr, QString::fromUtf8(c.houseNr)) << c.strasse;
    }
}

TEST(UvaFdf, FieldTexts) {
    testsupport::GermanFormat german;
    // Codes are padded to three digits and longer ones stay as they are: 22 gives Zahl022, 9124
    // gives Zahl9124. Amounts have a decimal comma and no thousands separator, and zero leaves the
    // field blank instead of showing 0,00.
    EXPECT_EQ(FormatFDFKZ(22, M("1234.56")), "<< /V (1234,56) /T (Zahl022)>>");
    EXPECT_EQ(FormatFDFKZ(67, M("-80")), "<< /V (-80,00) /T (Zahl067)>>");
    EXPECT_EQ(FormatFDFKZ(9124, M("0")), "<< /V () /T (Zahl9124)>>");
    // Brackets delimit a PDF string and the backslash starts an escape in it, so each of them gets
    // a backslash in front. The text a(b)\c) grows from seven to eleven bytes.
    EXPECT_EQ(FdfText(QStringLiteral("a(b)\\c)")), QByteArray("a\\(b\\)\\\\c\\)"));
}

// The texts of the form as the reader shows them, read back by qpdf: the reader's single-byte encoding where
// every character has a byte there ("€" is not 0x80 there, which the reader shows as "•"), UTF-16 with its
// byte-order mark otherwise, umlauts and ß as in Latin-1.
TEST(UvaFdf, TextsReadAsTyped) {
    struct Case {
        const char* firma;
        // For UTF-16 texts only the byte-order mark is compared here; the rest of the value is
        // covered by reading it back through qpdf.
        bool utf16;
        const char* bytes; // the bytes between the brackets, for the single-byte texts
    };
    const Case cases[] = {
        {"Müller & Söhne – Café …  €", false, "M\xFCller & S\xF6hne \x85 Caf\xE9 \x83  \xA0"},
        {"„Straße“ ‚x‘ ” (Wien)", false,
         "\x8CStra\xDF"
         "e\x8D \x91x\x8F \x8E \\(Wien\\)"},
        {"Łódź (Polen)", true, nullptr},
        // č is 01 0D in UTF-16: a bare CR byte would read as LF
        {"Čapek č\r\nŘ", true, nullptr},
        {"a\u00A0b", true, nullptr},
    };
    testsupport::GermanFormat german;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firma);
        TempFolder dir;
        UvaFdfInput in = Input(dir, 2014, 3); // the form of 2011 to 2016 takes the name as it stands
        in.firma = QString::fromUtf8(c.firma);
        TKZArray kz = Slots({});
        const QString path = WriteUvaFdf(kz, in);
        const QByteArray raw = ReadFile(path);
        const qsizetype at = raw.indexOf("/T (FIRMA)");
        ASSERT_GT(at, 0);
        // The value stands before its name in a field, so the search runs backwards from the name.
        // The 7 is the length of the opening "<< /V (".
        const qsizetype start = raw.lastIndexOf("<< /V (", at) + 7;
        // Two bytes before the name, the closing bracket and a space, are not part of the value.
        const QByteArray value = raw.mid(start, at - 2 - start);
        if (c.utf16)
            EXPECT_TRUE(value.startsWith("\xFE\xFF")) << value.toHex().toStdString();
        else
            EXPECT_EQ(value, QByteArray(c.bytes)) << value.toHex().toStdString();

        QString shown;
        const QJsonObject objects = testsupport::PdfObjects(path);
        for (const QJsonValue& field :
             objects.value("1 0 R").toObject().value("/FDF").toObject().value("/Fields").toArray())
            if (field.toObject().value("/T").toString() == "FIRMA")
                shown = field.toObject().value("/V").toString();
        // With no objects the loop above simply finds nothing and leaves the shown text empty.
        // This check then names the cause before the comparison of the texts would fail.
        ASSERT_FALSE(objects.isEmpty()) << "qpdf reads the form data";
        EXPECT_EQ(shown, in.firma);
    }
}

// Each form's data file from a small return, byte for byte.
TEST(UvaFdf, FilesAsExpected) {
    struct Case {
        const char* expected;
        int year, lastMonth;
        bool quarter;
        TKZArray kz;
        // The 067 and 090 as entered, apart from slot 67 of the array, which holds the computed
        // 067.
        const char* kz067;
        const char* kz090;
        bool smallBusiness;
        bool u31;
    };
    // The arrays are consistent returns, so a changed amount has to be carried into the totals. In
    // the first one 20 % of 10000 and 10 % of 2000 make 2200, and less the input tax of 1234.56
    // this leaves 965.44 in slot 101. In the second one slot 103 is 400 - 100 = 300, and 3000 +
    // 250 + 400 - 300 gives 3350.
    const Case cases[] = {
        // the form of 2011 to 2016 with a signed 067
        {"uva-2014-03.fdf", 2014, 3, false,
         Slots({{0, "12500"},
                {20, "500"},
                {22, "10000"},
                {29, "2000"},
                {60, "1234.56"},
                {101, "965.44"},
                {103, "1234.56"}}),
         "-80", "15", false, false},
        // the form from 2017, the authority's address from 2021, a negative input-tax total and 090
        {"uva-2023-03.fdf", 2023, 3, true,
         Slots({{0, "20000"},
                {22, "15000"},
                {29, "2500"},
                {57, "400"},
                {66, "400"},
                {67, "-100"},
                {101, "3350"},
                {103, "300"}}),
         "-100", "-150", false, false},
        // a credit with the U31 sheet
        {"uva-2019-02.fdf", 2019, 2, false,
         Slots({{0, "1000"}, {22, "1000"}, {60, "700"}, {101, "-500"}, {103, "700"}}), "0", "0", false, true},
        {"uva-2024-zero.fdf", 2024, 5, false, Slots({}), "0", "0", false, false},
        {"uva-2019-small.fdf", 2019, 6, false, Slots({{0, "20000"}, {1, "500"}, {16, "20500"}}), "0", "0",
         true, false},
    };
    testsupport::GermanFormat german;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TempFolder dir;
        UvaFdfInput in = Input(dir, c.year, c.lastMonth);
        // A quarter is given by its first and last month in place of the single month. The numbers
        // are fixed at 1 and 3, which fits the one quarterly case, ending in March; another
        // quarter needs its own values.
        if (c.quarter) {
            in.monthNum.clear();
            in.quartVon = QStringLiteral("1");
            in.quartBis = QStringLiteral("3");
        }
        in.kz067 = M(c.kz067);
        in.kz090 = M(c.kz090);
        in.smallBusiness = c.smallBusiness;
        in.u31 = c.u31;
        // The bank transfer goes with the U31 sheet, while the bank line is filled in for each
        // case. The stored files of the other cases thus also pin what happens to a bank line when
        // no transfer is asked for.
        in.bankTransfer = c.u31;
        in.bankLine = QStringLiteral("Testbank ** BLZ BKAUATWW ** KtoNr AT611904300234573201");
        TKZArray kz = c.kz;
        const QString path = WriteUvaFdf(kz, in);
        // The file name does not depend on the period, so a new return takes the place of the
        // earlier one in the same folder.
        EXPECT_EQ(path, dir.file("UVA_DAT3.FDF"));
        EXPECT_EQ(ReadFile(path).toStdString(),
                  ReadFile(QStringLiteral(AZU_TEST_DATA_DIR "/vat/") + c.expected).toStdString());
    }
}

// The amount the form declares (code 095 with its sign box) is the payable the dialog shows.
TEST(UvaFdf, DeclaredPayableIsThePayableShown) {
    struct Case {
        TKZArray kz;
        const char* kz067;
        const char* kz090;
    };
    // The payable is slot 101 plus 090 plus the computed 067 less the entered one. The second case
    // gives 250 + 15 - 50 + 80 = 295, the third -500 - 20 - 30 = -550, which the form shows as 550
    // with the sign box at 1.
    const Case cases[] = {
        {Slots({{67, "-100"}, {101, "100"}, {103, "-100"}}), "-100", "0"},
        {Slots({{0, "1000"}, {22, "1000"}, {67, "-50"}, {101, "250"}, {103, "-50"}}), "-80", "15"},
        {Slots({{0, "1000"}, {22, "1000"}, {60, "700"}, {101, "-500"}, {103, "700"}}), "30", "-20"},
        {Slots({{0, "500"},
                {124, "500"},
                {70, "100"},
                {125, "100"},
                {100, "4.90"},
                {65, "4.90"},
                {101, "24.50"},
                {103, "4.90"}}),
         "0", "0"},
    };
    testsupport::GermanFormat german;
    // The sign box has to follow the amount on the next line. The amount pattern wants at least
    // one digit and takes no minus sign, so a case whose payable is zero could not be matched if
    // its field were left blank.
    static const QRegularExpression declared(
        "<< /V \\(([0-9,]+)\\) /T \\(Zahl095\\)>>\r\n<< /V \\(([12])\\) /T \\(Checkbox63n\\)>>");
    for (const Case& c : cases) {
        TempFolder dir;
        UvaFdfInput in = Input(dir, 2026, 12);
        in.kz067 = M(c.kz067);
        in.kz090 = M(c.kz090);
        TKZArray kz = c.kz;
        // Latin-1 turns each byte into one character, so the search also works in a file whose
        // texts are not valid UTF-8.
        const QString text = QString::fromLatin1(ReadFile(WriteUvaFdf(kz, in)));
        const QRegularExpressionMatch m = declared.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        Money amount = Money::FromDecimalText(m.captured(1).replace(u',', u'.'));
        if (m.captured(2) == "1")
            amount = -amount;
        EXPECT_EQ(amount.ToDecimalText(), UvaPayable(kz, in.kz090, in.kz067).ToDecimalText());
    }
}

TEST(UvaFdf, RefusedReturnsWriteNothing) {
    struct Case {
        const char* name;
        int year;
        TKZArray kz;
        const char* kz067;
        bool smallBusiness;
        const char* message;
    };
    // Years are refused here although UvaPdfFormName knows a form for them: 2010 has names but
    // gets no data file. In the last case the input tax of 20.02 is two cents above the
    // acquisition tax of 20.00, which is enough to refuse the return.
    const Case cases[] = {
        {"no form before 2011", 2010, Slots({}), "0", false, "Für dieses Jahr ist kein Formular vorhanden"},
        {"no form after the last form year", kLastFormYear + 1, Slots({}), "0", false,
         "Für dieses Jahr ist kein Formular vorhanden"},
        {"5 % has no field on the form of 2011", 2014, Slots({{0, "100"}, {9, "100"}}), "0", false,
         "Die Kennzahl 009 (100,00) kann für diesen Zeitraum nicht übermittelt werden."},
        {"code 8 and G at 0 % have no field on the form of 2011", 2012, Slots({{0, "100"}, {15, "100"}}), "0",
         false, "Die Kennzahl 015 (100,00) kann für diesen Zeitraum nicht übermittelt werden."},
        {"an entered 067 beside the small-business total of 2011 to 2016", 2014,
         Slots({{0, "100"}, {16, "100"}}), "-5", true,
         "Die Kennzahl 067 (-5,00) kann für diesen Zeitraum nicht übermittelt werden."},
        {"input tax of acquisitions above their tax", 2020, Slots({{100, "20"}, {65, "20.02"}}), "0", false,
         "Vorsteuer ist größer als Erwerbsteuer (Vorsteuer 20,02 - Erwerbsteuer 20,00)"},
    };
    testsupport::GermanFormat german;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        UvaFdfInput in = Input(dir, c.year, 1);
        in.kz067 = M(c.kz067);
        in.smallBusiness = c.smallBusiness;
        TKZArray kz = c.kz;
        EXPECT_EQ(ErrorOf([&] { WriteUvaFdf(kz, in); }), QString::fromUtf8(c.message));
        // The folder starts out empty, so an empty listing shows that neither the data file nor a
        // partial one was left behind.
        EXPECT_EQ(FilesIn(dir.path()), QStringList());
    }
}

TEST(UvaFdf, AFailedSaveKeepsTheEarlierFileWhole) {
    testsupport::GermanFormat german;
    TempFolder dir;
    testsupport::WriteFile(dir.file("UVA_DAT3.FDF"), "earlier");
    UvaFdfInput in = Input(dir, 2023, 1);
    TKZArray kz = Slots({{0, "1000"}, {22, "1000"}});
    {
        // The limit holds only inside this block, so the listing and the read below run under
        // normal conditions. The listing would also show a temporary file left over from the
        // failed save.
        testsupport::FileSizeLimit full(0);
        EXPECT_NE(ErrorOf([&] { WriteUvaFdf(kz, in); }), "");
    }
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"UVA_DAT3.FDF"});
    EXPECT_EQ(ReadFile(dir.file("UVA_DAT3.FDF")), "earlier");
}

TEST(UvaFdf, ReaderGetsTheFormAsOneArgument) {
    std::vector<sys::LaunchRequest> started;
    const auto previous = sys::SetProgramStarter([&](const sys::LaunchRequest& r) {
        started.push_back(r);
        return true;
    });
    // The spaces and the semicolon would split the path if it went through a shell or a joined
    // command line. Program and form path have to arrive exactly as given, with the form name
    // appended to the folder.
    EXPECT_TRUE(OpenUvaForm(QStringLiteral("/opt/reader dir/reader"),
                            QStringLiteral("/forms; rm -rf x/ACRO/UVA/"), QStringLiteral("2023_U30_1.PDF")));
    // Restored before the ASSERT below, which leaves the test at once when it fails.
    sys::SetProgramStarter(previous);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, "/opt/reader dir/reader");
    EXPECT_EQ(started[0].arguments, QStringList{"/forms; rm -rf x/ACRO/UVA/2023_U30_1.PDF"});
}

} // namespace
