/*
 * Bookings are posted or generated, exported as delimited text by WriteAsciiExport, and the result
 * is compared with the expected lines after decoding it from Windows-1252. The first tests vary
 * separators, month ranges and tables; a later one overwrites stored field bytes to show how
 * unusual values are read. A generated year then checks the totals over many rows. The last tests
 * need no table: they cover the field list, its aligned descriptions and the closing message.
 */
#include "../SplitFixture.h"

#include "bookkeeping/exchange/AsciiExport.h"
#include "platform/settings/Cp1252.h"

#include <QFile>

using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

class AsciiExportTest : public SplitFixture {
protected:
    // Posts records 1 to 3 in this order, one each in March, April and May; later tests address
    // them by these record numbers. The first text holds both quotes and a semicolon, so it needs
    // quoting under either separator.
    void PostTexts() {
        PostOrdinary("1000", "1234.56", "Müller \"Bau\"; GmbH", QDate(2024, 3, 5));
        PostOrdinary("4000", "12.00", "Büro", QDate(2024, 4, 30));
        PostOrdinary("1100", "0.10", "Zinsen", QDate(2024, 5, 1));
    }

    // Works on its own copy of the options, so the caller's target stays unset. Each call writes
    // the same file name, and rows_ keeps its previous value when the export throws.
    QString Run(TAsciiOptions o) {
        o.target = out_.file("A001Y24U.TXT");
        rows_ = WriteAsciiExport(o);
        return settings::FromCp1252(ReadFile(o.target));
    }

    testsupport::TempFolder out_;
    // No export returns a negative count, so a check cannot pass before a run has set it.
    int rows_ = -1;
};

TEST_F(AsciiExportTest, BookingsComeOutInTheChosenSeparatorsDecimalSignAndQuoting) {
    ScriptedMessages quiet;
    PostTexts();
    const struct {
        // Cast to the option enums below: separator 0 is the semicolon and 1 the tab, decimal 0 is
        // the comma and 1 the point.
        int separator, decimal;
        // When set, every character field is quoted, even the year, while dates and numbers stay
        // bare. When not set, a text is quoted only if its content requires it, with inner quotes
        // doubled.
        bool quote;
        QString expected;
    } cases[] = {
        {0, 0, false,
         "JAHR;BDA;BTE;BBR;BST;_REC;BM1\r\n"
         "2024;05.03.2024;\"Müller \"\"Bau\"\"; GmbH\";1234,56;205,76;1;0\r\n"
         "2024;30.04.2024;Büro;12,00;2,00;2;0\r\n"
         "2024;01.05.2024;Zinsen;0,10;0,00;3;0\r\n"},
        {1, 1, false,
         "JAHR\tBDA\tBTE\tBBR\tBST\t_REC\tBM1\r\n"
         "2024\t05.03.2024\t\"Müller \"\"Bau\"\"; GmbH\"\t1234.56\t205.76\t1\t0\r\n"
         "2024\t30.04.2024\tBüro\t12.00\t2.00\t2\t0\r\n"
         "2024\t01.05.2024\tZinsen\t0.10\t0.00\t3\t0\r\n"},
        {0, 1, true,
         "JAHR;BDA;BTE;BBR;BST;_REC;BM1\r\n"
         "\"2024\";05.03.2024;\"Müller \"\"Bau\"\"; GmbH\";1234.56;205.76;1;0\r\n"
         "\"2024\";30.04.2024;\"Büro\";12.00;2.00;2;0\r\n"
         "\"2024\";01.05.2024;\"Zinsen\";0.10;0.00;3;0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.left(40).toStdString());
        TAsciiOptions o;
        o.tableFile = files_.buch;
        // REC is asked for by its table name but appears as _REC in the header.
        o.columns = QStringList{"JAHR", "BDA", "BTE", "BBR", "BST", "REC", "BM1"};
        o.separator = AsciiSeparator(c.separator);
        o.decimal = AsciiDecimal(c.decimal);
        o.quoteTexts = c.quote;
        EXPECT_EQ(Run(o), c.expected);
        EXPECT_EQ(rows_, 3);
    }
    // the bytes are Windows-1252: "ü" is one byte
    EXPECT_TRUE(ReadFile(out_.file("A001Y24U.TXT")).contains("B\xfcro"));
}

TEST_F(AsciiExportTest, AMonthRangeTakesTheBookingDatesOfThoseMonthsAndAnEmptyLastValueKeepsOneSeparator) {
    ScriptedMessages quiet;
    PostTexts();
    TAsciiOptions o;
    o.tableFile = files_.buch;
    o.columns = QStringList{"BTE", "BBD"};
    o.monthRange = true;
    o.year = 2024;
    // Both ends of the range are inclusive: from 4 to 4 still takes the booking of 30 April and
    // leaves out the one of 1 May.
    o.fromMonth = 4;
    o.toMonth = 4;
    // the last column is empty: only the final separator goes, so the line ends in the one before it
    EXPECT_EQ(Run(o), "BTE;BBD\r\nBüro;\r\n");
    EXPECT_EQ(rows_, 1);
    o.fromMonth = 3;
    o.toMonth = 5;
    Run(o);
    EXPECT_EQ(rows_, 3);
    // The upper end is still 5 from the step before, so only the booking of 1 May is left.
    o.fromMonth = 5;
    Run(o);
    EXPECT_EQ(rows_, 1);
}

TEST_F(AsciiExportTest, AccountsComeOutInAccountOrderWithLogicalsAsTAndF) {
    ScriptedMessages quiet;
    PostTexts();
    TAsciiOptions o;
    o.tableFile = files_.konto;
    // Tells the exporter that this is not the bookings table, so REC keeps its name and no booking
    // date is involved.
    o.bookings = false;
    o.columns = QStringList{"KNR", "KBE", "KL3", "KBR", "SREC"};
    const QString text = Run(o);
    const QStringList lines = text.split("\r\n");
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "KNR;KBE;KL3;KBR;SREC"); // REC is renamed only in the bookings file
    EXPECT_TRUE(lines.contains("1000;Erlöse 20%;F;1234,56;1")) << text.toStdString();
    EXPECT_TRUE(lines.contains("4110;ig Erwerb ohne VSt;T;0,00;0")) << text.toStdString();
    QStringList numbers;
    // Skips the header and the empty piece that split leaves after the final line end, so the
    // count below covers data rows only.
    for (int i = 1; i < lines.size() - 1; ++i)
        numbers << lines[i].section(';', 0, 0);
    QStringList sorted = numbers;
    sorted.sort();
    EXPECT_EQ(numbers, sorted);
    EXPECT_EQ(rows_, numbers.size());
}

TEST_F(AsciiExportTest, TheTargetIsReplacedOnlyByACompleteFile) {
    ScriptedMessages quiet;
    PostTexts();
    const QString target = out_.file("A001Y24U.TXT");
    {
        // The inner scope closes the file, so the old content is on disk before the export starts.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    TAsciiOptions o;
    o.tableFile = files_.buch;
    // A column the table does not have makes the export fail while the existing target is still
    // untouched.
    o.columns = QStringList{"NOSUCH"};
    o.target = target;
    EXPECT_FALSE(testsupport::ErrorOf([&] { WriteAsciiExport(o); }).isEmpty());
    EXPECT_EQ(ReadFile(target), QByteArray("old"));
    o.columns = QStringList{"BTE"};
    EXPECT_EQ(WriteAsciiExport(o), 3);
    EXPECT_EQ(ReadFile(target),
              QByteArray("BTE\r\n\"M\xfcller \"\"Bau\"\"; GmbH\"\r\nB\xfcro\r\nZinsen\r\n"));
    // A single entry also proves that neither the failed nor the successful run leaves a working
    // file beside the target.
    EXPECT_EQ(QDir(out_.path()).entryList(QDir::Files), QStringList{"A001Y24U.TXT"});
}

// Fields as other tools store them: amounts rounded half away from zero on the way to two decimals, a blank
// amount as 0, numbers not in the usual layout, NUL padding, impossible or blank dates, a tab in a text.
TEST_F(AsciiExportTest, FieldsStoredInOtherFormsComeOutAsTheirValues) {
    ScriptedMessages quiet;
    PostTexts();
    // Numbers are normally right-aligned in their field; the left-aligned helper below produces
    // the unusual layout as well as padded texts.
    const auto right = [](const char* text, int width) { return QByteArray(text).rightJustified(width); };
    const auto left = [](const QByteArray& text, int width) { return text.leftJustified(width); };
    // Each entry fills its field to the full width (15 for amounts, 5 for REC, 8 for dates, 30 for
    // texts), so no old bytes remain behind the new value.
    const struct {
        uint32_t recno;
        const char* field;
        QByteArray bytes;
    } stored[] = {
        {1, "BST", right("0.0050", 15)},
        {2, "BST", right("-0.0050", 15)},
        {3, "BST", right("-0.0049", 15)},
        {1, "BST_1", right("1234567.9950", 15)},
        {2, "BST_1", right("-0.0051", 15)},
        {3, "BST_1", right("99.9949", 15)},
        {2, "BBR", QByteArray(15, ' ')},
        {3, "BBR", left("1.5", 15)},
        {2, "REC", QByteArray(5, ' ')},
        {3, "REC", right("-7", 5)},
        {1, "BBD", "20240231"},
        {2, "BBD", "20240315"},
        {3, "BBD", QByteArray(8, ' ')},
        {1, "BTE_2", left("Tab\there", 30)},
        {2, "BTE_2", QByteArray(30, ' ')},
        {3, "BTE_2", QByteArray("Ende") + QByteArray(26, '\0')},
        {2, "BTE", QByteArray("B\x81ro") + QByteArray(26, '\0')},
    };
    // The bytes go directly into the table, past the posting code, which is how values that
    // posting would not write get there.
    for (const auto& f : stored)
        StoreFieldBytes(files_.buch, f.recno, f.field, f.bytes);
    TAsciiOptions o;
    o.tableFile = files_.buch;
    o.columns = QStringList{"BTE", "BTE_2", "BBD", "BBR", "BST", "BST_1", "REC"};
    // Rounding works on the magnitude: 0.0050 becomes 0,01 and -0.0050 becomes -0,01, while
    // -0.0049 becomes 0,00 without a minus sign. 1234567.9950 carries over into 1234568,00. The
    // 31st of February comes out empty like a blank date, NUL padding is dropped, and the stored
    // byte 0x81 comes out as "ü".
    EXPECT_EQ(Run(o), "BTE;BTE_2;BBD;BBR;BST;BST_1;_REC\r\n"
                      "\"Müller \"\"Bau\"\"; GmbH\";Tab\there;;1234,56;0,01;1234568,00;1\r\n"
                      "Büro;;15.03.2024;0,00;-0,01;-0,01;0\r\n"
                      "Zinsen;Ende;;1,50;0,00;99,99;-7\r\n");
    // with the tab as separator the text holding one is quoted
    o.separator = AsciiSeparator(1);
    o.decimal = AsciiDecimal(1);
    EXPECT_EQ(Run(o), "BTE\tBTE_2\tBBD\tBBR\tBST\tBST_1\t_REC\r\n"
                      "\"Müller \"\"Bau\"\"; GmbH\"\t\"Tab\there\"\t\t1234.56\t0.01\t1234568.00\t1\r\n"
                      "Büro\t\t15.03.2024\t0.00\t-0.01\t-0.01\t0\r\n"
                      "Zinsen\tEnde\t\t1.50\t0.00\t99.99\t-7\r\n");
    // an impossible booking date is in no month
    StoreFieldBytes(files_.buch, 3, "BDA", "20240431");
    // Starts from fresh options, so the tab and the decimal point of the previous run do not carry
    // over.
    o = TAsciiOptions{};
    o.tableFile = files_.buch;
    o.columns = QStringList{"BTE"};
    o.monthRange = true;
    o.year = 2024;
    o.fromMonth = 4;
    // April to May would take records 2 and 3, but the date of record 3 is now the 31st of April,
    // so only record 2 remains.
    o.toMonth = 5;
    EXPECT_EQ(Run(o), "BTE\r\nBüro\r\n");
    // a number no reader takes stops the export, and the rows before it are kept
    StoreFieldBytes(files_.buch, 3, "BBR", left("1x5", 15));
    // The month filter has to go, since it would leave out record 3 with its impossible date, and
    // the bad amount would not be reached.
    o.monthRange = false;
    o.columns = QStringList{"BTE", "BBR"};
    EXPECT_FALSE(testsupport::ErrorOf([&] { Run(o); }).isEmpty());
    // Records 1 and 2 were written before record 3 failed, so the target now holds the header and
    // these two lines, unlike the unknown column, which left the old file in place.
    EXPECT_EQ(settings::FromCp1252(ReadFile(out_.file("A001Y24U.TXT"))),
              "BTE;BBR\r\n\"Müller \"\"Bau\"\"; GmbH\";1234,56\r\nBüro;0,00\r\n");
}

// A generated year, many blocks of output: one line per booking with every column, and the amounts add up
// per account to what was generated.
TEST(AsciiExportYear, EveryBookingComesOutOnceAndTheAmountsAddUp) {
    testsupport::TempFolder folder;
    const bench::GeneratedYear year = GenerateYear2024(folder.path(), 3000);
    TAsciiOptions o;
    o.tableFile = year.bookings;
    // Takes the columns from the field list itself, so a listed field that the table lacks would
    // make the export fail.
    for (const TAsciiField& f : AsciiFields(u'U'))
        o.columns << f.name;
    o.target = folder.file("ALL.TXT");
    ASSERT_EQ(WriteAsciiExport(o), 3000);
    const QStringList lines = settings::FromCp1252(ReadFile(o.target)).split("\r\n");
    ASSERT_EQ(lines.size(), 3002); // the header, the rows, the empty rest after the last line end
    EXPECT_TRUE(lines.last().isEmpty());
    const QStringList header = lines[0].split(';');
    const int knr = int(header.indexOf("KNR")), bbr = int(header.indexOf("BBR")),
              bda = int(header.indexOf("BDA"));
    QHash<QString, qint64> gross;
    for (int i = 1; i <= 3000; ++i) {
        const QStringList values = lines[i].split(';');
        // The plain split ignores quoting, so the count only fits as long as no generated text
        // contains a semicolon.
        ASSERT_EQ(values.size(), 33) << lines[i].toStdString();
        EXPECT_TRUE(QDate::fromString(values[bda], "dd.MM.yyyy").isValid()) << lines[i].toStdString();
        QString amount = values[bbr];
        // Without the comma the two decimals read as whole cents, "1234,56" as 123456, so the sums
        // are exact integers. The text is copied first because remove changes it in place.
        gross[values[knr]] += amount.remove(u',').toLongLong();
    }
    // Comparing the whole hash also catches an account that is missing or should not be there.
    EXPECT_EQ(gross, year.grossPerAccount);
}

TEST(AsciiFields, TypesItemsAndDescriptionsFollowTheFieldTable) {
    // Table U stands for the bookings and O for the accounts. The bracketed name is padded to 9
    // characters in both forms; only the description also pads the bracketed type, to 14, so
    // "[BOOL]" is followed by eight blanks. An unknown column gives an empty type and text instead
    // of an error.
    const struct {
        QChar table;
        const char* column;
        const char* type;
        const char* item;
        const char* description;
    } cases[] = {
        {u'U', "JAHR", "CHAR ( 4)", "[JAHR]   [CHAR ( 4)] Belegjahr", "[JAHR]   [CHAR ( 4)]   Belegjahr"},
        {u'U', "BBR_SPL", "NUM (15,2)", "[BBR_SPL][NUM (15,2)] Splittbetrag brutto",
         "[BBR_SPL][NUM (15,2)]  Splittbetrag brutto"},
        {u'U', "REC_NO", "NUM ( 6,0)", "[REC_NO] [NUM ( 6,0)] Record Nr", "[REC_NO] [NUM ( 6,0)]  Record Nr"},
        {u'O', "KL1", "BOOL", "[KL1]    [BOOL] Tabstop auf Rechnungsdatum",
         "[KL1]    [BOOL]        Tabstop auf Rechnungsdatum"},
        {u'O', "KBE", "CHAR (40)", "[KBE]    [CHAR (40)] Kontobezeichnung",
         "[KBE]    [CHAR (40)]   Kontobezeichnung"},
        {u'U', "BDA", "DATE", "[BDA]    [DATE] Belegdatum", "[BDA]    [DATE]        Belegdatum"},
        {u'U', "XYZ", "", "[XYZ]    [] ", "[XYZ]    []            "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AsciiFieldType(c.column), c.type) << c.column;
        EXPECT_EQ(AsciiFieldItem(c.table, c.column), QString::fromUtf8(c.item)) << c.column;
        EXPECT_EQ(AsciiFieldDescription(c.table, c.column), QString::fromUtf8(c.description)) << c.column;
    }
    // The same 33 that the generated year expects as values per line; a new bookings field changes
    // both.
    EXPECT_EQ(AsciiFields(u'U').size(), 33u);
    EXPECT_EQ(AsciiFields(u'O').size(), 25u);
    // a name of nine or more characters pushes the type column along, it is never cut
    EXPECT_TRUE(AsciiFieldDescription(u'U', "VERYLONGNAME").startsWith("[VERYLONGNAME][]"));
}

TEST(AsciiFields, TheMessageCountsTheRows) {
    // With no rows the message leaves out the file name; one row has its own singular wording.
    EXPECT_EQ(AsciiExportMessage(0, "/x/A.TXT"), "KEIN Datensatz wurde exportiert");
    EXPECT_EQ(AsciiExportMessage(1, "/x/A.TXT"),
              "EIN Datensatz wurde in die Datei\r\n\r\n/x/A.TXT\r\n\r\nexportiert");
    EXPECT_EQ(AsciiExportMessage(7, "/x/A.TXT"),
              QString::fromUtf8("7 Datensätze wurden in die Datei\r\n\r\n/x/A.TXT\r\n\r\nexportiert"));
}

} // namespace
