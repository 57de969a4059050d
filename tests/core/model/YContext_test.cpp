/*
 * Runs the tax context against real tables and list files in a test data folder, from rates and
 * code texts to balances, automatic bookings and the creation of a client's year. A test makes the
 * context with MakeY and then sets the client in DmAZU().FNr and the year in ActYear; both go into
 * the table names unless a year source replaces them. Results are mostly read back from the files
 * through Stored or SqlCountFile. Creating a year is also run with failing writes, a failing sync
 * and a nearly full disk, and YearState sums up what is left in the folder.
 */
#include "support/DataFolderFixture.h"
#include "support/SmallDisk.h"

#include "core/model/ClientYearTables.h"
#include "core/model/ListFiles.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "platform/settings/Cp1252.h"
#include "platform/system/Format.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using testsupport::ErrorOf;
using testsupport::ScriptedMessages;
using testsupport::WriteFile;

namespace {

// The placeholder takes the file name. The columns must stay in the order in which WriteUStCodes
// passes its values.
const char* const kCreateUStCodes =
    "CREATE TABLE \"%s\"(REC_NO      numeric( 3,0), NUM         numeric( 1,0), PROZ        numeric( 5,2), "
    "WAHL        char( 1), ZSZ         char( 1), ZBE         char(30), ZNE         numeric(12,2), ZST        "
    " numeric(12,2), ZST1        numeric(12,2), ZTXT        char(20), ZEDIT       logical)";

class YContextTest : public DataFolderFixture {
protected:
    // The data module is made after the base class has set up the folder, and before each test
    // body, since the tests set the client through DmAZU().
    void SetUp() override {
        DataFolderFixture::SetUp();
        MakeDmAZU();
    }
    // The tax context as the program makes it; the missing help file's message is swallowed.
    TY& MakeY() {
        // Lives only for this call, so messages that come later in a test are not swallowed.
        ScriptedMessages quiet;
        return CreateYContext();
    }
    // A VAT code table with rows (NUM, WAHL, PROZ).
    void WriteUStCodes(const QList<std::tuple<int, QString, double>>& rows) {
        const QString file = DataDir() + "AZUSTZ.DBF";
        // Replaces a table left by an earlier call, so each case of a loop starts with its own
        // rows alone.
        ASSERT_TRUE(RecreateTableFmt(file, kCreateUStCodes));
        db::Table t(file);
        t.Open();
        int recNo = 0;
        // The tuple holds the code before the rate, but the record wants PROZ before WAHL.
        for (const auto& [num, wahl, proz] : rows)
            t.AppendRecord({++recNo, num, proz, wahl, "U", "", 0, 0, 0, "", true});
    }
};

} // namespace

// --- creation and end -------------------------------------------------------------------------------------

TEST_F(YContextTest, MissingHelpFileIsReportedAndThePresentOneAttached) {
    {
        ScriptedMessages msgs;
        CreateYContext();
        EXPECT_EQ(msgs.texts(),
                  QStringList({QString("Hilfedatei '%1' nicht gefunden").arg(PathRec.HelpFile)}));
        EXPECT_EQ(YContext().HelpSystem, "");
    }
    WriteFile(PathRec.HelpFile, "Hilfe");
    ScriptedMessages msgs;
    // Creating the context again looks for the help file anew: now it exists, so no message comes
    // and its path is kept in HelpSystem.
    CreateYContext();
    EXPECT_TRUE(msgs.asked().empty());
    EXPECT_EQ(YContext().HelpSystem, PathRec.HelpFile);
}

// Files go only if they lie directly in the program folder, start with _QSQL in either case and
// end in .DBF. The other three names each break one condition: no underscore, another ending, a
// subfolder. The two split lists are emptied as well.
TEST_F(YContextTest, EndDeletesTheTemporaryQueryTablesOfTheProgramFolder) {
    const QString prog = PathRec.ProgDir;
    for (const char* name : {"_QSQL1.DBF", "_qsql22.dbf", "QSQL.DBF", "_QSQL1.CDX", "LIST/_QSQL3.DBF"})
        WriteFile(prog + name, "x");
    MakeY();
    ListLeft() << "links";
    ListRight() << "rechts";
    FreeYContext();
    EXPECT_FALSE(QFileInfo::exists(prog + "_QSQL1.DBF"));
    EXPECT_FALSE(QFileInfo::exists(prog + "_qsql22.dbf"));
    EXPECT_TRUE(QFileInfo::exists(prog + "QSQL.DBF"));
    EXPECT_TRUE(QFileInfo::exists(prog + "_QSQL1.CDX"));
    EXPECT_TRUE(QFileInfo::exists(prog + "LIST/_QSQL3.DBF"));
    EXPECT_TRUE(ListLeft().isEmpty());
    EXPECT_TRUE(ListRight().isEmpty());
}

// --- rates
// --------------------------------------------------------------------------------------------------

TEST_F(YContextTest, WithoutVatCodeTableTheBuiltInRatesApply) {
    TY& y = MakeY();
    EXPECT_EQ(y.MaxRate, 20);
    // The index is the VAT code, so code 3 has 12 per cent and code 6 has 13.
    const double vat[] = {0, 10, 20, 12, 0, 0, 13, 0, 0, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(y.GetUStRate(QString::number(i)), vat[i]) << i;
    // Beverage codes start at 1, hence the index i - 1 below.
    const double getra[] = {0, 5, 5, 0, 10, 10};
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(y.GetGetraRate(QString::number(i), "1"), getra[i - 1]) << i;
    EXPECT_FALSE(QFileInfo::exists(DataDir() + "AZUSTZ.DBF")); // nothing was created
}

// NUM tells the kind of row: 1 sets the VAT rate of the code in WAHL, 2 a beverage rate. Codes
// without a row keep their built-in rate.
TEST_F(YContextTest, RatesComeFromTheVatCodeTable) {
    struct Case {
        const char* name;
        QList<std::tuple<int, QString, double>> rows;
        double maxRate;
        double rate2;
        double getra6;
        double rate9;
    };
    // The highest rate starts at 20 and follows VAT rows alone: a VAT row of 25 without a code
    // raises it, a beverage row of 30 does not.
    const Case cases[] = {
        {"code 2 at 22 per cent raises the highest rate", {{1, "2", 22}, {1, "1", 10}}, 22, 22, 10, 0},
        {"rates up to 20 keep 20", {{1, "2", 19}, {1, "6", 13}}, 20, 19, 10, 0},
        {"beverage-tax rows set only beverage rates",
         {{2, "6", 7.5}, {2, "2", 30}, {1, "9", 5}},
         20,
         20,
         7.5,
         5},
        {"rows without code set no rate", {{1, "", 25}, {2, "", 9}}, 25, 20, 10, 0},
        {"beverage code 0 and 7 are no categories", {{2, "0", 3}, {2, "7", 4}}, 20, 20, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteUStCodes(c.rows);
        TY& y = MakeY();
        EXPECT_EQ(y.MaxRate, c.maxRate);
        EXPECT_EQ(y.GetUStRate("2"), c.rate2);
        EXPECT_EQ(y.GetUStRate("9"), c.rate9);
        EXPECT_EQ(y.GetGetraRate("6", "1"), c.getra6);
        EXPECT_EQ(y.GetUStRate("M"), 4.9); // whatever the table holds
    }
    // Reloading after the table changed.
    WriteUStCodes({{1, "3", 11}});
    TY& y = YContext();
    // The context is not made anew here; loading again is enough to take over the changed table.
    y.LoadUStCodes();
    EXPECT_EQ(y.GetUStRate("3"), 11);
    // The value can only go up: 15 leaves the 20 standing, 21.5 replaces it.
    y.RaiseMaxRate(15);
    EXPECT_EQ(y.MaxRate, 20);
    y.RaiseMaxRate(21.5);
    EXPECT_EQ(y.MaxRate, 21.5);
}

// A result of -1 means that the code has no rate, which differs from a rate of 0 as for B, F and
// S. Case counts: "B" has a rate, "b" has none.
TEST_F(YContextTest, RatesOfSpecialCodes) {
    TY& y = MakeY();
    const struct {
        const char* code;
        double rate;
    } cases[] = {{"M", 4.9}, {"B", 0}, {"F", 0},  {"S", 0},  {"L", -1}, {"G", -1},
                 {"N", -1},  {"", -1}, {"x", -1}, {"b", -1}, {"10", 10}};
    for (const auto& c : cases)
        EXPECT_EQ(y.GetUStRate(c.code), c.rate) << c.code;
    EXPECT_EQ(y.GetGetraRate("2", "2"), -1); // only account kind "1"
    EXPECT_EQ(y.GetGetraRate("0", "1"), -1);
    EXPECT_EQ(y.GetGetraRate("7", "1"), -1);
}

// --- texts
// ----------------------------------------------------------------------------------------------------

TEST_F(YContextTest, CodeTexts) {
    TY& y = MakeY();
    // The text of code L depends on the year, so the year must be set before the table is checked.
    y.ActYear = 2024;
    const struct {
        const char* code;
        const char* text;
        const char* shortText;
        const char* longText;
    } cases[] = {
        {"0", "0 = steuerfreie Umsätze § 6 [KZ-011]", "USt-frei § 6", "Ausfuhrlieferung [KZ-011]"},
        {"1", "1 = 10,00%", "1 = 10,00%", "Umsatz 10,00%"},
        {"6", "6 = 13,00%", "6 = 13,00%", "Umsatz 13,00%"},
        {"7", "7 = 0,00%", "7 = 0,00%", "Umsatz 0,00%"},
        {"M", "M = 4,90%", "M = 4,90%", "Umsatz 4,90%"},
        {"8", "8 = Seeschiff-,Luftfahrt [KZ-015]", "Seeschiff-,Luftfahrt", "Seeschiff-,Luftfahrt [KZ-015]"},
        {"9", "9 = Innergem.Lief. [KZ-017]", "Innergem.Lief.", "Innergem.Lieferung  [KZ-017]"},
        {"B", "B = Bauleistungen  [KZ-048]", "Bauleistungen", "Bauleistungen § 19 Abs 1 [KZ-048]"},
        {"F", "F = unecht befreit [KZ-020]", "unecht befreit", "unecht befreit § 6 [KZ-020]"},
        {"G", "G = echt befreit (Masken) [KZ-015]", "echt befreit", "echt befreit § 28 Abs.53 [KZ-015]"},
        {"L", "L = Innergem.Leist. [KZ-021]", "Innergem.Leist.", "Innergem.Leistung  [nicht in UVA]"},
        {"N", "N = nicht steuerbar [nicht in UVA]", "nicht steuerbar", "nicht steuerbar [nicht in UVA]"},
        {"S", "S = Umsätze Schrott [KZ-021]", "Umsätze Schrott", "Umsätze Schrott § 19 Abs 1d [KZ-021]"},
        {"X", "", "KEINE USt", "KEINE USt"},
        {"", "", "KEINE USt", "KEINE USt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(y.GetUStCodeText(c.code), QString::fromUtf8(c.text));
        EXPECT_EQ(y.GetUStCodeShort(c.code), QString::fromUtf8(c.shortText));
        EXPECT_EQ(y.GetUStCodeLong(c.code), QString::fromUtf8(c.longText));
    }
    // Code 8 has a text above but no rate text. GetUStRateText leaves such codes empty, while the
    // Def form answers "KEINE USt".
    const struct {
        const char* code;
        const char* rate;
        const char* rateDef;
    } rateCases[] = {{"0", "0 = 0,00%", "0 = 0,00%"}, {"2", "2 = 20,00%", "2 = 20,00%"},
                     {"M", "M = 4,90%", "M = 4,90%"}, {"8", "", "KEINE USt"},
                     {"B", "", "KEINE USt"},          {"", "", "KEINE USt"}};
    for (const auto& c : rateCases) {
        EXPECT_EQ(y.GetUStRateText(c.code), c.rate) << c.code;
        EXPECT_EQ(y.GetUStRateTextDef(c.code), c.rateDef) << c.code;
    }
    // The user's decimal separator.
    txt::UserSettings().decimalSeparator = '.';
    EXPECT_EQ(y.GetUStCodeText("3"), "3 = 12.00%");
    // The settings are shared, so the comma is put back after the check.
    txt::UserSettings().decimalSeparator = ',';
}

// The wording changes between 2010 and 2011. ActYear is read at each call, so the same context
// gives both texts.
TEST_F(YContextTest, IntraCommunityServicesTextDependsOnTheFiscalYear) {
    TY& y = MakeY();
    y.ActYear = 2010;
    EXPECT_EQ(y.GetUStCodeText("L"), "L = Innergem.Leist. [nicht in UVA]");
    y.ActYear = 2011;
    EXPECT_EQ(y.GetUStCodeText("L"), "L = Innergem.Leist. [KZ-021]");
}

// The amounts are the built-in beverage rates. A blank before the code is ignored when the rate is
// looked up but stays in the text; unknown and blank codes give an empty text.
TEST_F(YContextTest, BeverageTaxTexts) {
    TY& y = MakeY();
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"0", "0 keine Berechnung"},
        {"1", "1 Küche 0,00"},
        {"2", "2 Alk.freie Getränke 5,00"},
        {"3", "3 Warmgetränke 5,00"},
        {"4", "4 Frühstücksgetränke 0,00"},
        {" 5", " 5 Alkohol. Getränke 10,00"}, // the argument as given
        {"6", "6 Speiseeis 10,00"},
        {"7", ""},
        {" ", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(y.GetGetraText(c.code), QString::fromUtf8(c.text)) << c.code;
}

// Just the capital letters E and U are known. Anything else, a small "e" and an empty code
// included, returns the second argument.
TEST(EinUebText, KindsOfStatement) {
    EXPECT_EQ(GetEinUebText("E"), "Einnahmen/Ausgaben-Rechnung");
    EXPECT_EQ(GetEinUebText("U", "vorher"), "Überschuss-Rechnung");
    EXPECT_EQ(GetEinUebText("X", "vorher"), "vorher");
    EXPECT_EQ(GetEinUebText("", "vorher"), "vorher");
    EXPECT_EQ(GetEinUebText("e", "vorher"), "vorher");
}

// --- balances
// -------------------------------------------------------------------------------------------------

namespace {

// In each row below h1 - h2 equals bbr. A payment of 12 thus has bbr -12 and h2 12, while a
// reversed receipt is negative in h1 itself.
struct Booking {
    double bbr, bne, bst, h1, h2;
};

// The expected sums are texts because Stored returns fields in that form, with two decimals.
struct BalanceCase {
    const char* name;
    const char* bba;
    const char* knr;
    double opening; // ASA_A of the booking type
    std::vector<Booking> rows;
    const char* abr; // the booking type's balance afterwards
    int srec;
    const char* kbr; // the account's sums afterwards
    const char* kne;
    const char* kst;
};

// In the first case 100 + 50 - 12 - 8 gives the balance 130.00, while the account's own sum leaves
// out the opening amount and is 30.00. In the case with four decimals the tax is added before it
// is rounded: 1.2345 twice is 2.469, shown as 2.47, whereas rounding each row first would give
// 2.46.
const BalanceCase kBalanceCases[] = {
    {"opening, receipts and payments",
     "KA",
     "4000",
     100,
     {{50, 41.67, 8.33, 50, 0}, {-12, -10, -2, 0, 12}, {-8, -8, 0, 0, 8}},
     "130.00",
     3,
     "30.00",
     "23.67",
     "6.33"},
    {"reversed pair cancels",
     "BK",
     "4010",
     0,
     {{30, 25, 5, 30, 0}, {-30, -25, -5, -30, 0}},
     "0.00",
     2,
     "0.00",
     "0.00",
     "0.00"},
    {"binary fractions add up exactly",
     "KB",
     "4020",
     0.1,
     {{0.1, 0.1, 0, 0.1, 0}, {0.2, 0.2, 0, 0.2, 0}},
     "0.40",
     2,
     "0.30",
     "0.30",
     "0.00"},
    {"no bookings", "SP", "4030", 55.55, {}, "55.55", 0, "0.00", "0.00", "0.00"},
    {"quote in the keys", "Q'", "4'01", 0, {{5, 5, 0, 5, 0}}, "5.00", 1, "5.00", "5.00", "0.00"},
    {"tax with four decimals",
     "ST",
     "4040",
     0,
     {{10, 8.77, 1.2345, 10, 0}, {10, 8.77, 1.2345, 10, 0}},
     "20.00",
     2,
     "20.00",
     "17.54",
     "2.47"},
    {"negative balance", "BA", "7000", -10, {{-40, -40, 0, 0, 40}}, "-50.00", 1, "-40.00", "-40.00", "0.00"},
};

// A year 2024 of client 001 with a booking type and an account per case, every stored sum stale.
void MakeFixtureYear(const QString& folder) {
    QDir().mkpath(folder);
    ASSERT_TRUE(CreateYearTables(folder, "001", 2024));
    db::Table types(folder + "A001Y24R.DBF");
    types.Open();
    db::Table accounts(folder + "A001Y24O.DBF");
    accounts.Open();
    db::Table bookings(folder + "A001Y24U.DBF");
    bookings.Open();
    int n = 0;
    for (const BalanceCase& c : kBalanceCases) {
        types.Append();
        types.SetFieldValue("BBA", c.bba);
        types.SetFieldValue("ASA_A", c.opening);
        // No case expects 999.99 or 99, so a field that the recalculation leaves out is noticed.
        types.SetFieldValue("ABR", 999.99);
        types.SetFieldValue("SREC", 99);
        types.Post();
        accounts.Append();
        accounts.SetFieldValue("KNR", c.knr);
        accounts.SetFieldValue("KBR", 999.99);
        accounts.SetFieldValue("KNE", 999.99);
        accounts.SetFieldValue("KST", 999.99);
        accounts.SetFieldValue("SREC", 99);
        accounts.Post();
        for (const Booking& b : c.rows) {
            bookings.Append();
            bookings.SetFieldValue("JAHR", "2024");
            // The counter runs on through all cases, so no two bookings share a number: the third
            // one gets "202400000003".
            bookings.SetFieldValue("CHRON", QString("2024%1").arg(++n, 8, 10, QChar('0')));
            bookings.SetFieldValue("KNR", c.knr);
            bookings.SetFieldValue("BBA", c.bba);
            bookings.SetFieldValue("BDA", QDate(2024, 5, 2));
            bookings.SetFieldValue("BBR", b.bbr);
            bookings.SetFieldValue("BNE", b.bne);
            bookings.SetFieldValue("BST", b.bst);
            bookings.SetFieldValue("BBR_H1", b.h1);
            bookings.SetFieldValue("BBR_H2", b.h2);
            bookings.Post();
        }
    }
}

// Opens the table for each call and so reads what is in the file by then. Numbers come back with
// two decimals and a point, a count of 3 as "3.00". A missing key gives a text that no expected
// value equals.
QString Stored(const QString& file, const QString& keyField, const QString& key, const QString& field) {
    db::Table t(file);
    t.Open();
    if (!t.Locate(keyField, key))
        return "<kein Satz>";
    const QVariant v = t.FieldByName(field);
    return v.typeId() == QMetaType::Double ? txt::Format("%.2f", {v.toDouble()}, txt::SqlSettings())
                                           : v.toString();
}

} // namespace

TEST_F(YContextTest, BalancesOfBookingTypesAndAccountsFollowTheirBookings) {
    const QString folder = DataDir() + "001/";
    MakeFixtureYear(folder);
    const QString r = folder + "A001Y24R.DBF", o = folder + "A001Y24O.DBF", u = folder + "A001Y24U.DBF";
    TY& y = MakeY();
    DmAZU().FNr = "001";
    y.ActYear = 2024;
    for (const BalanceCase& c : kBalanceCases) {
        SCOPED_TRACE(c.name);
        // Untouched until its own recalculation.
        EXPECT_EQ(Stored(r, "BBA", c.bba, "ABR"), "999.99");
        EXPECT_EQ(Stored(o, "KNR", c.knr, "KBR"), "999.99");

        // Starts at -1, so that a count of 0 for the case without bookings is known to come from
        // the call.
        int count = -1;
        Money receipts, payments;
        const Money net = y.SumBelegBuchungen(c.bba, count, receipts, payments);
        EXPECT_EQ(count, int(c.rows.size()));
        EXPECT_EQ(net, receipts - payments);

        y.UpdateBelegSaldo(c.bba);
        EXPECT_EQ(Stored(r, "BBA", c.bba, "ABR"), c.abr);
        EXPECT_EQ(Stored(r, "BBA", c.bba, "SREC"), QString("%1.00").arg(c.srec));
        // The opening amount is input to the balance. If the recalculation changed it, the next
        // one would start from a wrong figure.
        EXPECT_EQ(Stored(r, "BBA", c.bba, "ASA_A"), txt::Format("%.2f", {c.opening}, txt::SqlSettings()));

        y.UpdateKontoSaldo(c.knr);
        EXPECT_EQ(Stored(o, "KNR", c.knr, "KBR"), c.kbr);
        EXPECT_EQ(Stored(o, "KNR", c.knr, "KNE"), c.kne);
        EXPECT_EQ(Stored(o, "KNR", c.knr, "KST"), c.kst);
        EXPECT_EQ(Stored(o, "KNR", c.knr, "SREC"), QString("%1.00").arg(c.srec));
    }
    // The system rows kept their zero balances.
    EXPECT_EQ(Stored(r, "BBA", "AA", "ABR"), "0.00");
    EXPECT_EQ(Stored(o, "KNR", "9999", "KBR"), "0.00");

    // The same through the named files.
    SqlUpdateFile(r, "abr = 1", "");
    // This form takes the two files by name instead of deriving them from client and year. Each
    // balance was set to 1 before, so the 1.00 left at KB shows that the call writes the row of KA
    // alone.
    TY::UpdateBelegSaldo(r, u, "KA");
    EXPECT_EQ(Stored(r, "BBA", "KA", "ABR"), "130.00");
    EXPECT_EQ(Stored(r, "BBA", "KB", "ABR"), "1.00");
}

// A year source supplies the fiscal year, the client number, the folder and the file name for a
// table letter. While it is set, it takes the place of ActYear and the data module's client for
// texts as well as for sums.
TEST_F(YContextTest, TheYearSourceChoosesTheYearOfTheSumsAndTexts) {
    const QString folder = DataDir() + "001/";
    MakeFixtureYear(folder);
    ASSERT_TRUE(CreateYearTables(folder, "001", 2010));
    ASSERT_TRUE(CreateTableFmt(folder + "A001Y10R.DBF", kCreateBelegart, false));
    SqlInsertFile(folder + "A001Y10R.DBF", "(bba, asa_a, abr) VALUES ('KA', 7.00, 1.00)");
    const QString r24 = folder + "A001Y24R.DBF", r10 = folder + "A001Y10R.DBF";
    TY& y = MakeY();
    y.ActYear = 2011;  // not used while a source is set
    DmAZU().FNr = "0"; // the source's client counts

    int year = 2010;
    // The functions hold year and folder by reference, so changing year is enough to switch years
    // without setting a new source. Both variables must live as long as the source is in use.
    y.SetYearSource({[&] { return year; }, [] { return QStringLiteral("001"); }, [&] { return folder; },
                     [&](QChar letter) { return folder + BuildClientYearFileName("001", year, letter); }});
    EXPECT_EQ(y.FiscalYear(), 2010);
    EXPECT_EQ(y.GetUStCodeText("L"), "L = Innergem.Leist. [nicht in UVA]");
    EXPECT_EQ(y.GetFilePrefix(), "A001");
    y.UpdateBelegSaldo("KA");
    EXPECT_EQ(Stored(r10, "BBA", "KA", "ABR"), "7.00"); // 2010 has no bookings
    EXPECT_EQ(Stored(r24, "BBA", "KA", "ABR"), "999.99");

    year = 2024;
    EXPECT_EQ(y.GetUStCodeText("L"), "L = Innergem.Leist. [KZ-021]");
    y.UpdateBelegSaldo("KA");
    y.UpdateKontoSaldo("4000");
    // 2024 has its opening 100 and bookings of 30, whereas 2010 keeps the bare opening 7.00.
    EXPECT_EQ(Stored(r24, "BBA", "KA", "ABR"), "130.00");
    EXPECT_EQ(Stored(folder + "A001Y24O.DBF", "KNR", "4000", "KBR"), "30.00");
    EXPECT_EQ(Stored(r10, "BBA", "KA", "ABR"), "7.00");

    // An empty source brings ActYear back into use.
    y.SetYearSource({});
    EXPECT_EQ(y.FiscalYear(), 2011);
}

// The record goes in with the account number as the key and with stale sums. The number stays, the
// sums are replaced and not added to.
TEST_F(YContextTest, AccountSumsKeepTheAccountNumberAndCountEveryColumn) {
    const QString folder = DataDir() + "001/";
    MakeFixtureYear(folder);
    TKto kto;
    kto.KNR = "4040";
    kto.BBR = Money::FromScaled(123);
    kto.RECS = 77;
    kto.PROZ = Money::FromScaled(20 * Money::kScale);
    TY::SumKontoBuchungen(folder + "A001Y24U.DBF", kto);
    EXPECT_EQ(kto.KNR, "4040");
    // Two bookings of 10.00 make 20.00, scaled 200000. The tax keeps its four decimals here:
    // 1.2345 twice is 2.4690, scaled 24690.
    EXPECT_EQ(kto.BBR, Money::FromScaled(200000));
    EXPECT_EQ(kto.BNE, Money::FromScaled(175400));
    EXPECT_EQ(kto.BST, Money::FromScaled(24690));
    EXPECT_EQ(kto.BBR_H1, Money::FromScaled(200000));
    EXPECT_EQ(kto.BBR_H2, Money());
    EXPECT_EQ(kto.RECS, 2);
    EXPECT_EQ(kto.PROZ, Money()); // cleared with the sums

    kto.KNR = "9000"; // no bookings
    TY::SumKontoBuchungen(folder + "A001Y24U.DBF", kto);
    EXPECT_EQ(kto.BBR, Money());
    EXPECT_EQ(kto.BST, Money());
    EXPECT_EQ(kto.RECS, 0);
}

// The client is checked before the year, so with neither set the message is about the client. With
// both set, the missing tables raise an error whose text the test leaves open.
TEST_F(YContextTest, SumsNeedAYearAndAClient) {
    TY& y = MakeY();
    EXPECT_EQ(ErrorOf([&] { y.UpdateBelegSaldo("KA"); }), "Kein Mandant gewählt");
    DmAZU().FNr = "001";
    EXPECT_EQ(ErrorOf([&] { y.UpdateBelegSaldo("KA"); }), "Kein Jahr gewählt");
    y.ActYear = 2024;
    EXPECT_NE(ErrorOf([&] { y.UpdateBelegSaldo("KA"); }), ""); // the tables are missing
}

// The tax of investment bookings within a range of months is summed, and the sum is posted as one
// automatic booking.
TEST_F(YContextTest, InputTaxOnInvestmentsGetsItsAutomaticBooking) {
    const QString folder = DataDir() + "001/";
    QDir().mkpath(folder);
    ASSERT_TRUE(CreateYearTables(folder, "001", 2024));
    const QString u = folder + "A001Y24U.DBF";
    // Appends one booking to the same account each time. Only the date, the kind, the split or
    // reversal mark and the tax differ, as these decide whether a row counts.
    const auto add = [&](QDate date, const char* bart, const char* bsz, double bst) {
        db::Table t(u);
        t.Open();
        t.Append();
        t.SetFieldValue("JAHR", "2024");
        t.SetFieldValue("KNR", "0700");
        t.SetFieldValue("BDA", date);
        t.SetFieldValue("BART", bart);
        t.SetFieldValue("BSZ", bsz);
        t.SetFieldValue("BST", bst);
        t.Post();
    };
    TY& y = MakeY();
    DmAZU().FNr = "001";
    // Nothing of the first quarter counts yet: other kinds, reversed and split rows, another month.
    add(QDate(2024, 1, 10), "A", "", 11);
    add(QDate(2024, 2, 10), "I", "W", 12);
    add(QDate(2024, 3, 10), "I", "X", 13);
    add(QDate(2024, 4, 1), "I", "", 14);
    EXPECT_EQ(y.SumInvestVSt(2024, 1, 3), Money());
    // A sum of zero posts nothing, so the table keeps its four rows.
    y.AddInvestVStBuchung(2024, 1, 3);
    EXPECT_EQ(SqlCountFile(u, ""), 4);

    // The first of these lies on the last day of February and the next on the last day of March,
    // so the sums show that the end of the range is included.
    add(QDate(2024, 2, 29), "I", "", 25);
    add(QDate(2024, 3, 31), "I", "", 15);
    // 25 + 15 = 40 for January to March, 25 up to February, and 54 for the whole year, which adds
    // the April row of 14.
    EXPECT_EQ(y.SumInvestVSt(2024, 1, 3), Money::FromScaled(400000));
    EXPECT_EQ(y.SumInvestVSt(2024, 1, 2), Money::FromScaled(250000));
    EXPECT_EQ(y.SumInvestVSt(2024, 1, 12), Money::FromScaled(540000));
    ScriptedMessages msgs;
    y.AddInvestVStBuchung(2024, 1, 3);
    EXPECT_TRUE(msgs.asked().empty()) << msgs.texts().join("|").toStdString();
    // Four rows that did not count, two that did and the automatic one. The assertion comes before
    // the table's last record is read as the new booking.
    ASSERT_EQ(SqlCountFile(u, ""), 7);
    db::Table t(u);
    t.Open();
    t.Last();
    EXPECT_EQ(t.AsString("JAHR"), "2024");
    EXPECT_EQ(t.AsString("KNR"), "9997");
    EXPECT_EQ(t.AsString("BBA"), "AA");
    EXPECT_EQ(t.AsString("BZZ"), "-");
    EXPECT_EQ(t.AsString("BBN"), "9999");
    // The booking is dated on the last day of the range, and BMO holds that month.
    EXPECT_EQ(t.AsDate("BDA"), QDate(2024, 3, 31));
    EXPECT_TRUE(t.AsDate("BBD").isNull());
    EXPECT_EQ(t.AsString("CHRON"), "");
    EXPECT_EQ(t.AsString("BMO"), "3");
    EXPECT_EQ(t.AsString("BTE"), "AA-Buchung");
    // The summed tax of 40 becomes the gross amount of the booking, which carries no tax of its
    // own.
    EXPECT_EQ(t.AsFloat("BBR"), 40.0);
    EXPECT_EQ(t.AsFloat("BST"), 0.0);
    EXPECT_EQ(t.AsString("KMS"), "0");
    EXPECT_EQ(t.AsString("BEA"), "5");
    // Kind A is not summed, as the first row of this test shows, so an automatic booking does not
    // enter a later sum.
    EXPECT_EQ(t.AsString("BART"), "A");

    // The month range ends on the last day of its last month, in a leap year too.
    y.AddInvestVStBuchung(2024, 2, 2);
    // Closed and opened again so that Last goes to the record that was appended through another
    // handle.
    t.Close();
    t.Open();
    t.Last();
    EXPECT_EQ(t.AsDate("BDA"), QDate(2024, 2, 29));
    EXPECT_EQ(t.AsString("BMO"), "2");
    EXPECT_EQ(t.AsFloat("BBR"), 25.0);
}

// --- a new client's first year
// --------------------------------------------------------------------------------

TEST_F(YContextTest, NewClientGetsItsFolderAndFirstYear) {
    // The client folder does not exist yet, so this also covers making it.
    TY& y = MakeY();
    ScriptedMessages msgs;
    ASSERT_TRUE(y.CreateNewClientYear("001", "ATS", 2024)); // the currency the client editor passes
    EXPECT_TRUE(msgs.asked().empty()) << msgs.texts().join("|").toStdString();
    const QString folder = DataDir() + "001/";
    // each table with its index file
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({"A001Y24O.CDX", "A001Y24O.DBF", "A001Y24P.CDX", "A001Y24P.DBF", "A001Y24R.CDX",
                           "A001Y24R.DBF", "A001Y24U.CDX", "A001Y24U.DBF"}));
    // The signatures compare the structure of each table with the one the program expects,
    // independently of the rows.
    EXPECT_EQ(db::DbfFile::Open(folder + "A001Y24R.DBF")->signature(), kSignatureBelegart);
    EXPECT_EQ(db::DbfFile::Open(folder + "A001Y24P.DBF")->signature(), kSignatureGliederung);
    EXPECT_EQ(db::DbfFile::Open(folder + "A001Y24O.DBF")->signature(), kSignatureKonten);
    EXPECT_EQ(db::DbfFile::Open(folder + "A001Y24U.DBF")->signature(), kSignatureBuchungen);

    // From here on the files are read with Python's dbfread, a reader that shares no code with the
    // program. Without it the test is marked as skipped, though the checks above have already run.
    if (!dbfprobe::Available())
        GTEST_SKIP() << "python3-dbfread is not installed";
    const auto column = [](const QJsonObject& table, const char* field) {
        QStringList values;
        for (const QJsonValue& r : table["records"].toArray())
            values << r.toObject()[field].toString();
        return values;
    };
    const QJsonObject r = dbfprobe::Read(folder + "A001Y24R.DBF");
    ASSERT_FALSE(r.contains("error")) << r["error"].toString().toStdString();
    ASSERT_EQ(r["records"].toArray().size(), 1);
    const QJsonObject aa = r["records"].toArray()[0].toObject();
    EXPECT_EQ(aa["BBA"].toString(), "AA");
    EXPECT_EQ(aa["ABE_LANG"].toString(), "Automatische Buchungen");
    EXPECT_EQ(aa["AFWC"].toString(), "ATS");
    // The default is true, so a missing field or one that is not logical fails the check; a real
    // false is needed.
    EXPECT_EQ(aa["AART"].toBool(true), false);

    const QJsonObject p = dbfprobe::Read(folder + "A001Y24P.DBF");
    // The group numbers are padded to three places on the left.
    EXPECT_EQ(column(p, "GNR"), QStringList({"  0", "  1", "  2"}));
    EXPECT_EQ(column(p, "GBE"), QStringList({"keine Gliederung möglich", "EINNAHMEN", "AUSGABEN"}));

    const QJsonObject o = dbfprobe::Read(folder + "A001Y24O.DBF");
    EXPECT_EQ(column(o, "KNR"), QStringList({"9991", "9997", "9998", "9999"}));
    EXPECT_EQ(column(o, "KBE"), QStringList({"Splittbuchung", "Bezahlte Vorsteuer Investition",
                                             "Bezahlte Umsatzsteuer", "Verrechnung Kassa/Bank"}));
    for (const QJsonValue& row : o["records"].toArray())
        EXPECT_TRUE(row.toObject()["SDEL"].toBool());

    const QJsonObject u = dbfprobe::Read(folder + "A001Y24U.DBF");
    EXPECT_TRUE(u["records"].toArray().isEmpty());
    EXPECT_EQ(u["fields"].toArray().size(), 33);
    // Entry 5 counts from 0 and is therefore the sixth field.
    EXPECT_EQ(u["fields"].toArray()[5].toArray(), QJsonArray({"BDA", "D", 8, 0}));
}

TEST_F(YContextTest, NewClientYearKeepsTablesLeftFromBefore) {
    TY& y = MakeY();
    const QString folder = DataDir() + "002/";
    const QString p = folder + "A002Y24P.DBF";
    QDir().mkpath(folder);
    // An older table with a single group stands in the folder before the year is created. Default
    // rows go only into tables that the creation makes itself, so this one must keep its one row.
    ASSERT_TRUE(CreateTableFmt(p, kCreateGliederung, false));
    SqlInsertFile(p, "(gnr, gbe) VALUES ('  0', 'von früher')");
    ASSERT_TRUE(y.CreateNewClientYear("002", "EUR", 2024));
    EXPECT_EQ(SqlCountFile(p, ""), 1); // no second set of system groups
    EXPECT_EQ(SqlCountFile(folder + "A002Y24O.DBF", ""), 4);
    // The currency passed to the call ends up in the AA row, so the condition checks both at once.
    EXPECT_EQ(SqlCountFile(folder + "A002Y24R.DBF", "(bba = 'AA') AND (afwc = 'EUR')"), 1);
    // Again: nothing doubles.
    ASSERT_TRUE(y.CreateNewClientYear("002", "EUR", 2024));
    EXPECT_EQ(SqlCountFile(folder + "A002Y24O.DBF", ""), 4);
    EXPECT_EQ(SqlCountFile(folder + "A002Y24R.DBF", ""), 1);
}

// A new client's tables reach the disk before they have their names, the folder after; where the disk
// cannot sync, the failure is raised and no table of the client appears.
TEST_F(YContextTest, ANewClientsTablesAreSyncedBeforeTheyAreNamed) {
    TY& y = MakeY();
    QStringList tables;
    for (const char* name : {"A001Y24R.DBF", "A001Y24P.DBF", "A001Y24O.DBF", "A001Y24U.DBF"})
        tables << DataDir() + "001/" + name;
    // The answer holds one entry per table, in the order of the list; "durable" is expected for
    // each of the four.
    EXPECT_EQ(
        testsupport::SyncOrderOf(tables, [&] { ASSERT_TRUE(y.CreateNewClientYear("001", "EUR", 2024)); }),
        QStringList({"durable", "durable", "durable", "durable"}));
    // The folder is made beforehand, so the failing sync can be set on it.
    QDir().mkpath(DataDir() + "002/");
    QString error;
    {
        testsupport::FailingSync failing(DataDir() + "002/");
        error = ErrorOf([&] { y.CreateNewClientYear("002", "EUR", 2024); });
    }
    EXPECT_TRUE(error.contains(QStringLiteral("kann nicht auf den Datenträger geschrieben werden")))
        << error.toStdString();
    // Hidden entries are listed too, so a temporary file left behind would also fail the check.
    EXPECT_EQ(QDir(DataDir() + "002/").entryList(QDir::Files | QDir::Hidden), QStringList());
}

namespace {

// The state of a client's year 2024 in its folder: "whole" (every table with exactly its default rows),
// "absent" (no table of it and nothing else left), or what is wrong.
QString YearState(const QString& folder, const QString& fnr, const QString& currency) {
    // The order P, O, R, U is used again below: the row counts are taken by index into this list.
    const QStringList names{BuildClientYearFileName(fnr, 2024, 'P'), BuildClientYearFileName(fnr, 2024, 'O'),
                            BuildClientYearFileName(fnr, 2024, 'R'), BuildClientYearFileName(fnr, 2024, 'U')};
    QStringList there;
    for (const QString& name : names)
        if (QFileInfo::exists(folder + name))
            there << name;
    // Without a table the folder must be empty altogether. Any other entry gives a "left:" text,
    // so remains of a broken creation do not pass as absent.
    if (there.isEmpty()) {
        const QStringList left = testsupport::FolderEntries(folder);
        return left.isEmpty() ? QStringLiteral("absent") : "left: " + left.join(' ');
    }
    if (there.size() < 4)
        return "part: " + there.join(' ');
    // A whole year has 3 groups, 4 accounts, 1 booking type in the given currency and no bookings.
    // A wrong currency therefore shows up as a count of 0 for R.
    const int rows[] = {SqlCountFile(folder + names[0], ""), SqlCountFile(folder + names[1], ""),
                        SqlCountFile(folder + names[2], "(bba = 'AA') AND (afwc = '" + currency + "')"),
                        SqlCountFile(folder + names[3], "")};
    if (rows[0] != 3 || rows[1] != 4 || rows[2] != 1 || rows[3] != 0)
        return QStringLiteral("rows P %1, O %2, R %3, U %4")
            .arg(rows[0])
            .arg(rows[1])
            .arg(rows[2])
            .arg(rows[3]);
    return QStringLiteral("whole");
}

} // namespace

// A new client's first year with one write of its creation failing, each in turn, once and from then on:
// the year is afterwards whole or absent, a failure says so in German without a statement or a private
// name, and a second try makes it whole.
TEST_F(YContextTest, ANewClientsYearIsWholeOrAbsentWhateverWriteFails) {
    TY& y = MakeY();
    const QString folder = DataDir() + "001/";
    int writes = 0;
    {
        // A first run in which no write fails counts the writes, and the loops below then let each
        // of them fail.
        testsupport::FailingWrites counting(folder, [](int) { return false; });
        ASSERT_TRUE(y.CreateNewClientYear("001", "EUR", 2024));
        writes = counting.count();
    }
    ASSERT_EQ(YearState(folder, "001", "EUR").toStdString(), "whole");
    // Guards the loops: with a count near 0 they would pass while testing next to nothing.
    ASSERT_GT(writes, 8);
    // With a single failure the clean-up can still write; with failures from then on, it has to
    // cope with a disk that stays broken.
    for (const bool fromThenOn : {false, true}) {
        for (int n = 1; n <= writes; ++n) {
            SCOPED_TRACE(QStringLiteral("write %1%2").arg(n).arg(fromThenOn ? " and on" : "").toStdString());
            // Each run starts without the folder; tables left by the run before would be kept and
            // would change what is written.
            QDir(folder).removeRecursively();
            ScriptedMessages boxes;
            QString error;
            bool made = false;
            {
                // The writes are numbered from 1. The object ends with this block, so the state
                // check and the second try work on a disk that writes again.
                testsupport::FailingWrites failing(
                    folder, [n, fromThenOn](int i) { return fromThenOn ? i >= n : i == n; });
                error = ErrorOf([&] { made = y.CreateNewClientYear("001", "EUR", 2024); });
            }
            EXPECT_TRUE(boxes.asked().empty()) << boxes.texts().join('|').toStdString();
            const std::string state = YearState(folder, "001", "EUR").toStdString();
            // A failed write need not fail the creation. If no error is raised, though, the year
            // must be whole and the call must have answered true.
            if (error.isEmpty()) {
                EXPECT_TRUE(made);
                EXPECT_EQ(state, "whole");
            } else {
                EXPECT_EQ(state, "absent");
                EXPECT_TRUE(error.startsWith("Das Jahr 2024 des Mandanten 001 wurde nicht angelegt.\n"))
                    << error.toStdString();
                // The user's message must not contain parts of a statement, nor the "$$" of
                // temporary names.
                for (const char* technical : {"$$", "INSERT", "VALUES", "CREATE"})
                    EXPECT_FALSE(error.contains(technical)) << error.toStdString();
                // The second try runs in the folder as the failure left it, so leftovers must not
                // get in its way.
                ASSERT_TRUE(y.CreateNewClientYear("001", "EUR", 2024));
                EXPECT_EQ(YearState(folder, "001", "EUR").toStdString(), "whole");
            }
        }
    }
}

// The year chooser's creation on a disk with little room: at every size of free room the year is whole or
// absent, and a second try with room makes it whole.
TEST_F(YContextTest, AYearCreatedOnAFullDiskIsWholeOrAbsent) {
    // A file system of its own with 1 MiB, so the disk can be filled without touching the real
    // one.
    testsupport::SmallDisk disk(1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString folder = disk.path() + "002/";
    // Thirteen sizes from 0 to 48 KiB in steps of 4 KiB, so the room runs out at different points
    // of the creation.
    for (qint64 free = 0; free <= 48 * 1024; free += 4096) {
        SCOPED_TRACE(free);
        QDir(folder).removeRecursively();
        // The filling of the round before is removed first, since making the folder needs room
        // itself. The free room is set after that, so it is there for the tables alone.
        disk.FreeAll();
        QDir().mkpath(folder);
        disk.LeaveFree(free);
        ScriptedMessages boxes;
        const QString error = ErrorOf([&] { CreateYearTables(folder, "002", 2024); });
        // Room is given back before the state is read, and the second try below needs it as well.
        disk.FreeAll();
        EXPECT_TRUE(boxes.asked().empty()) << boxes.texts().join('|').toStdString();
        // CreateYearTables is called without a currency, and the booking type is expected to have
        // EUR.
        const std::string state = YearState(folder, "002", "EUR").toStdString();
        if (error.isEmpty()) {
            EXPECT_EQ(state, "whole");
        } else {
            EXPECT_EQ(state, "absent") << error.toStdString();
            EXPECT_FALSE(error.contains("$$")) << error.toStdString();
            ASSERT_TRUE(CreateYearTables(folder, "002", 2024));
            EXPECT_EQ(YearState(folder, "002", "EUR").toStdString(), "whole");
        }
    }
}

TEST_F(YContextTest, NewClientYearFailures) {
    TY& y = MakeY();
    // A client number has to be three digits. It becomes part of the folder and file names, so
    // "../x" must be refused before a path is built from it.
    for (const char* bad : {"", "12", "../x", "abc"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorOf([&] { y.CreateNewClientYear(bad, "EUR", 2024); }), "Ungültige Mandantennummer");
    }
    EXPECT_NE(ErrorOf([&] { y.CreateNewClientYear("003", "EUR", 1979); }), "");
    // A file in place of the client folder.
    WriteFile(DataDir() + "004", "kein Ordner");
    // A folder that cannot be made gives false, unlike a bad number or year, which raises an
    // error.
    EXPECT_FALSE(y.CreateNewClientYear("004", "EUR", 2024));
    // No data folder.
    FreeDmAZU();
    // A data module without a folder; the creation answers false here too.
    CreateDmAZUOn({});
    EXPECT_FALSE(y.CreateNewClientYear("005", "EUR", 2024));
    // Neither 003 nor 005 left a folder behind, and the file 004 is still there.
    EXPECT_EQ(QDir(DataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"004", "EAFSTAXY.DBF"}));
}

// --- names
// ---------------------------------------------------------------------------------------------------

TEST_F(YContextTest, NamesOfTheCurrentClientsTables) {
    TY& y = MakeY();
    DmAZU().FNr = "012";
    EXPECT_EQ(y.GetFilePrefix(), "A012");
    // The four placeholders stand for the century letter, two digits of the year and the table
    // letter.
    EXPECT_EQ(y.GetYearMask(), "A012????.DBF");
    EXPECT_EQ(y.GetBelegTableName(2024), "A012Y24R.DBF");
    // The letter before the digits marks the century: 2024 becomes Y24 and 1999 becomes X99.
    EXPECT_EQ(y.GetBuchTableName(1999), "A012X99U.DBF");

    const QString folder = DataDir() + "012/";
    for (const char* name : {"A012Y24U.DBF", "A012Y24R.DBF", "A012Y24U.CDX", "A012Y24E.TXT", "A012Y23U.DBF",
                             "A013Y24U.DBF", "DAT012.INI"})
        WriteFile(folder + name, "x");
    // Each file of the client's year goes, whatever its ending. Another year, another client and
    // the INI file stay.
    EXPECT_TRUE(y.DeleteYearFiles(2024));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({"A012Y23U.DBF", "A013Y24U.DBF", "DAT012.INI"}));
}

// Non-digits are dropped, zeros are put in front up to seven places, and a longer number is cut to
// its first seven digits.
TEST_F(YContextTest, TaxNumberPaddedToSevenDigits) {
    TY& y = MakeY();
    const struct {
        const char* stnr;
        const char* padded;
    } cases[] = {{"12/345", "0012345"}, {"123/4567", "1234567"}, {"", "0000000"}, {"12345678", "1234567"}};
    for (const auto& c : cases) {
        DmAZU().Mand.STNR = c.stnr;
        EXPECT_EQ(y.GetStNrPadded(), c.padded) << c.stnr;
    }
}

TEST_F(YContextTest, ResetOfWindowPositions) {
    TY& y = MakeY();
    const QString buch = "Software\\zarnWERK\\AZUw\\Form_FmBuch";
    WriteRegValue(RegCurrentUser, buch, "XPos", 120);
    WriteRegValue(RegCurrentUser, buch, "XSize", 800);
    // Not a position value, so the reset has to leave it alone; the last check reads it back.
    WriteRegValue(RegCurrentUser, buch, "XYMax", 1);
    y.ResetFormPositions();
    ASSERT_EQ(FormPositionNames().size(), 15);
    for (const QString& form : FormPositionNames()) {
        // The default of -1 tells a missing value from a stored 0. The reset therefore has to
        // write the zeros for each window, including those that had no values before.
        for (const char* value : {"XPos", "YPos", "XSize", "YSize"})
            EXPECT_EQ(ReadRegValue(RegCurrentUser, "Software\\zarnWERK\\AZUw\\Form_" + form, value, -1), 0)
                << form.toStdString() << " " << value;
    }
    EXPECT_EQ(ReadRegValue(RegCurrentUser, buch, "XYMax", -1), 1);
}

// --- list folder
// ---------------------------------------------------------------------------------------------

TEST_F(YContextTest, SplitListsAndTheirDefaults) {
    // Lines are split at their first "#", so "a#b#c" gives "a" and "b#c". A line without one goes
    // whole to the right list and leaves the left entry empty. Each line, even a blank one, adds
    // an entry to both lists, so equal indexes belong together.
    WriteFile(PathRec.ListDir + "Liste.TXT", settings::ToCp1252("Küche#9100\r\n"
                                                                "ohne Raute\r\n"
                                                                "#nur rechts\r\n"
                                                                "a#b#c\r\n"
                                                                "\r\n"
                                                                "links#"));
    // The old entry must be gone afterwards, as loading replaces the lists.
    ListLeft() << "alt";
    LoadSplitList("Liste.TXT");
    EXPECT_EQ(ListLeft(), QStringList({"Küche", "", "", "a", "", "links"}));
    EXPECT_EQ(ListRight(), QStringList({"9100", "ohne Raute", "nur rechts", "b#c", "", ""}));

    // UTF-8 with signature and Unix line ends read the same.
    WriteFile(PathRec.ListDir + "utf8.txt", "\xEF\xBB\xBFK\xC3\xBC"
                                            "che#9100\nZeile 2#x\n");
    // The literal above is split after \xBC because the "c" that follows would be read as another
    // hex digit. The signature must not end up in the first line.
    QStringList lines;
    EXPECT_TRUE(LoadListFile("utf8.txt", lines));
    EXPECT_EQ(lines, QStringList({"Küche#9100", "Zeile 2#x"}));
}

TEST_F(YContextTest, DamagedOrMissingListFiles) {
    ListLeft() << "alt";
    ListRight() << "alt";
    const QString missing = PathRec.ListDir + "Finanz0.TXT";
    EXPECT_EQ(ErrorOf([] { LoadSplitList("Finanz0.TXT"); }),
              QString("Datei '%1' nicht vorhanden").arg(missing));
    EXPECT_TRUE(ListLeft().isEmpty()); // cleared before the file was looked for
    EXPECT_TRUE(ListRight().isEmpty());

    // The lengths are given because a zero byte would otherwise end the text early. In the second
    // one the break after \x7F keeps the "E" from being read as a hex digit.
    const QByteArray garbage[] = {
        QByteArray("\x00\x01\x02\x03garbage", 11),
        QByteArray("Zeile#1\r\n\x7F"
                   "ELF\x02\x01\x01",
                   16),
        QByteArray("a#b\x1B[31m", 8),
    };
    for (const QByteArray& bytes : garbage) {
        WriteFile(PathRec.ListDir + "kaputt.TXT", bytes);
        // Filled beforehand, to show that a rejected file leaves the caller's list as it was.
        QStringList lines = {"vorher"};
        EXPECT_EQ(ErrorOf([&] { LoadListFile("kaputt.TXT", lines); }),
                  QString("Datei '%1kaputt.TXT' ist keine Textdatei").arg(PathRec.ListDir));
        EXPECT_EQ(lines, QStringList({"vorher"})); // nothing half-loaded
    }
    // The end-of-file mark of old editors ends the text.
    WriteFile(PathRec.ListDir + "dos.TXT", QByteArray("01 Amt#AT11\r\n\x1A\x00\x00", 16));
    // The zero bytes after the \x1A mark are not looked at, so they do not make the file count as
    // damaged.
    QStringList lines;
    EXPECT_TRUE(LoadListFile("dos.TXT", lines));
    EXPECT_EQ(lines, QStringList({"01 Amt#AT11"}));
    // Names are found whatever their case.
    EXPECT_TRUE(LoadListFile("DOS.txt", lines));
}

TEST_F(YContextTest, ShippedSampleListsHaveTheLineFormsTheirReadersExpect) {
    // Points the list folder at the samples in the source tree, so the real files are read and not
    // copies made by the test.
    PathRec.ListDir = QStringLiteral(AZU_SOURCE_DIR "/install/LIST/");
    ASSERT_TRUE(QFileInfo::exists(PathRec.ListDir + "README"));
    // The "#" separates the two halves that LoadSplitList would give. Which side holds the number
    // differs from file to file: the account number comes first in List_kkz0.TXT and last in the
    // other two account lists.
    const struct {
        const char* file;
        const char* line; // each line's form
    } cases[] = {
        {"Finanz0.TXT", "^[^#]+#[0-9]{2}$"},    {"Finanz1.TXT", "^[0-9]{2} [^#]+#AT[0-9]{18}$"},
        {"List_kkz0.TXT", "^[0-9]{4}#.+$"},     {"List_kkz1a.TXT", "^[^#]+#[0-9]{4}$"},
        {"List_kkz1b.TXT", "^[^#]+#[0-9]{4}$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QStringList lines;
        ASSERT_TRUE(LoadListFile(c.file, lines));
        // Without this check an empty file would pass, as the loop below would have nothing to
        // match.
        EXPECT_FALSE(lines.isEmpty());
        const QRegularExpression form(c.line);
        for (const QString& line : lines)
            EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    }
    // The sample offices' accounts are well-formed IBANs (check digits mod 97).
    QStringList lines;
    LoadListFile("Finanz1.TXT", lines);
    for (const QString& line : lines) {
        const QString iban = line.mid(line.indexOf('#') + 1);
        QString digits;
        // The country code and check digits move to the end, and letters become numbers from A =
        // 10, so "AT" turns into 1029.
        for (const QChar ch : iban.mid(4) + iban.left(4))
            digits += ch.isDigit() ? QString(ch) : QString::number(ch.unicode() - 'A' + 10);
        int rest = 0;
        // The number is far too long for an int, so the remainder is carried from digit to digit;
        // it never exceeds 96 * 10 + 9 = 969 before the division. A well-formed IBAN leaves 1.
        for (const QChar d : digits)
            rest = (rest * 10 + d.digitValue()) % 97;
        EXPECT_EQ(rest, 1) << iban.toStdString();
    }
    // The data module reads the same file.
    EXPECT_EQ(DmAZU().GetFinanzamtIBAN("02"), "AT610000000000000002");
}
