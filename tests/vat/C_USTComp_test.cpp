/*
 * Writes small booking tables to disk, runs ComputeUVA over them and compares the resulting slots
 * with amounts worked out by hand. A Case carries a table name, its rows, the options and the
 * expected slots; RunCases turns it into a file in a fresh folder, computes it with one and with
 * three forced parts, and hands the result to ExpectSlots. The table name is part of the input,
 * since the fiscal year is taken from it and several rules depend on the year. Tests of errors,
 * file lookup and damaged fields call ComputeUVA directly, and the KZArray tests cover the zero
 * check, the message helpers and the labels.
 */
#include "vat/C_USTComp.h"

#include "core/model/ClientYearTables.h"
#include "platform/base/Parts.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <vector>

using testsupport::ErrorOf;
using testsupport::ScriptedMessages;
using testsupport::TempFolder;

namespace {

// One booking row with the columns the return reads; everything else stays blank.
struct Row {
    // The defaults describe an ordinary turnover at 20 % booked in January, so a case names just
    // the columns that matter to it.
    const char* bsz = "U";
    const char* kms = "1";
    const char* bea = "1";
    double proz = 20;
    double bbr = 0;
    double bst = 0;
    // Second tax amount of a row. For kinds X, Y and Z it feeds the deductible side (66, 82, 89)
    // while bst feeds the owed side (57, 48, 32); for kind W it enters slot 65.
    double bst1 = 0;
    std::optional<double> bne = std::nullopt; // bbr - bst when not given
    int bmo = 1;
    // Marker of the row; 21 keeps a row out of the ordinary slots, but not out of the three-month
    // sum in 104.
    int bm1 = 0;
    // 1 adds the row's input tax to slot 27 and 2 adds it to slot 28, in the fiscal years that
    // have these slots.
    int bm2 = 0;
};

// Settings passed on to ComputeUVA in the same order as the fields. The defaults take the whole
// year with each switch off, so slots 102, 104 and 16 are then expected to be 0.
struct Options {
    // First and last month, both included. ComputeUVA accepts 1 to 12 with from not after to;
    // anything else raises an error.
    quint16 from = 1;
    quint16 to = 12;
    // Fills slot 102 with the net turnover of the whole year, whatever period is asked for.
    bool withNetto = false;
    bool withBEA6 = false;
    bool smallBusiness = false;
    bool withoutKZ021 = false;
    // Fills slot 104 with the input tax of the three months ending with the month in "to", cut off
    // at January.
    bool withVStSum = false;
};

// Slot -> amount as decimal text; every slot not named must be 0.
using Expected = std::map<int, const char*>;

// One scenario for RunCases. The letter and two digits in the file name give the year: Y07 is 2007
// and X99 is 1999, so the same rows under another name can give other slots.
struct Case {
    const char* name;
    const char* file; // bare name of the bookings table
    std::vector<Row> rows;
    Options options;
    Expected expected;
};

// Amounts are given as text, so a value such as 0.2383 reaches Money without passing through a
// binary double.
Money M(const char* text) {
    return Money::FromDecimalText(QString::fromLatin1(text));
}

// Creates the table and inserts the rows in the given order, which also fixes their record
// numbers. It returns void because ASSERT_TRUE can only leave a function that returns nothing.
void WriteBookings(const QString& path, const std::vector<Row>& rows) {
    ASSERT_TRUE(CreateTableFmt(path, kCreateBuchungen, true));
    // The connection is opened on the folder, with its trailing slash, and the SQL names the table
    // by its file name with the extension. Both therefore have to be cut at the same last slash.
    const QString bare = path.mid(path.lastIndexOf('/') + 1);
    db::Connection connection(path.left(path.lastIndexOf('/') + 1));
    for (const Row& r : rows) {
        // A net amount left out is derived from gross less tax, such as 120 - 20 = 100. The month
        // is bound as text of width two, so January goes in as " 1" and December as "12".
        connection.Execute(
            QStringLiteral(
                "INSERT INTO \"%1\" (bsz, kms, bea, proz, bbr, bst, bst_1, bne, bmo, bm1, bm2) VALUES "
                "(:bsz, :kms, :bea, :proz, :bbr, :bst, :bst1, :bne, :bmo, :bm1, :bm2)")
                .arg(bare),
            {{"bsz", QString::fromLatin1(r.bsz)},
             {"kms", QString::fromLatin1(r.kms)},
             {"bea", QString::fromLatin1(r.bea)},
             {"proz", r.proz},
             {"bbr", r.bbr},
             {"bst", r.bst},
             {"bst1", r.bst1},
             {"bne", r.bne.value_or(r.bbr - r.bst)},
             {"bmo", QStringLiteral("%1").arg(r.bmo, 2)},
             {"bm1", r.bm1},
             {"bm2", r.bm2}});
    }
}

TKZArray Compute(const QString& path, const Options& o) {
    TKZArray kz;
    ComputeUVA(path, o.from, o.to, o.withNetto, o.withBEA6, o.smallBusiness, o.withoutKZ021, o.withVStSum,
               kz);
    return kz;
}

// Walks through all slots up to and including kKZHigh, so an amount landing in an unexpected slot
// fails the case too. Naming a slot with "0" checks the same as leaving it out and just makes the
// point visible.
void ExpectSlots(const TKZArray& kz, const Expected& expected) {
    for (int slot = 0; slot <= kKZHigh; ++slot) {
        const auto it = expected.find(slot);
        const Money want = it == expected.end() ? Money() : M(it->second);
        // Both sides go through Money and back to text, so "4.9" and "4.90" count as equal and a
        // failure prints readable amounts.
        EXPECT_EQ(kz[size_t(slot)].ToDecimalText().toStdString(), want.ToDecimalText().toStdString())
            << "slot " << slot;
    }
}

// Each case gets its own folder because many cases use the same table name. The two traces put the
// case name and the number of parts into a failure message.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const QString path = dir.file(QString::fromLatin1(c.file));
        WriteBookings(path, c.rows);
        // in one pass and in parts read at once: the same slots
        for (const int parts : {1, 3}) {
            SCOPED_TRACE(parts);
            // Kept in a named object so that it is still alive while Compute runs; an unnamed
            // temporary would be gone at the end of its own statement.
            const par::ForcedParts forced(parts);
            ExpectSlots(Compute(path, c.options), c.expected);
        }
    }
}

// Shorthands for the kinds of rows.
Row Turnover(const char* kms, double proz, double bbr, double bst) {
    // The tax is passed as booked, and the net follows from it: 120.00 and 20.00 give 100.00. The
    // tax payable is recomputed from net and rate, so bst matters here through the net.
    return Row{.kms = kms, .proz = proz, .bbr = bbr, .bst = bst};
}
// Six times the tax is the gross amount at 20 %: a tax of 20 gives 120 gross and 100 net. The tax
// is summed in slot 60, or in 67 when the total is negative.
Row InputTax(double bst, int bm2 = 0) {
    return Row{.bsz = "V", .bea = "2", .bbr = bst * 6, .bst = bst, .bm2 = bm2};
}
// The tax is not contained in the amount of an acquisition, so bne is set to bbr instead of being
// derived as bbr - bst. Slot 65 is the sum of bst1, plus the tax recomputed in slot 100, less the
// sum of bst.
Row Acquisition(double proz, double bbr, double bst, double bst1, int bm2 = 0) {
    return Row{
        .bsz = "W", .bea = "2", .proz = proz, .bbr = bbr, .bst = bst, .bst1 = bst1, .bne = bbr, .bm2 = bm2};
}
// As with acquisitions, the net equals the full amount. Kinds E and G use bst alone, for slots 61
// and 83, which is why their cases pass 0 for the other two amounts.
Row SelfAssessed(const char* bsz, double bbr, double bst, double bst1) {
    return Row{.bsz = bsz, .bea = "2", .bbr = bbr, .bst = bst, .bst1 = bst1, .bne = bbr};
}

} // namespace

// Slot 0 collects the net of turnovers, and own consumption goes to slot 1 instead. For the
// ordinary codes the rate picks the second slot, not the code: code 1 at 12.5 % lands in 25, the
// slot for 12 %. Code M is different, as it goes to 124 and pays at its exact 4.9 %, while code 2
// at 4.9 % is rounded to 5 %.
TEST(ComputeUVA, TurnoverByVatCodeAndRate) {
    // Slot 101 comes from net times rate, not from the booked tax: the rows at 12 % and 14 % carry
    // tax but add nothing to it. Code N, and code 5 at 0 %, reach slot 0 alone; they are the 45 by
    // which the 1435 there exceeds the other slots of that case.
    RunCases({
        {"code 1 at 20 %: net to 0 and 22, tax payable",
         "A001Y24U.DBF",
         {Turnover("1", 20, 120.00, 20.00)},
         {},
         // 100.00 * 0.2 = 20.00
         {{0, "100"}, {22, "100"}, {101, "20"}}},
        {"own consumption (account kind 7) goes to 1 and 106 and still by its rate",
         "A001Y24U.DBF",
         {Row{.bea = "7", .bbr = 120.00, .bst = 20.00}},
         {},
         {{1, "100"}, {106, "20"}, {22, "100"}, {101, "20"}}},
        {"every rate slot",
         "A001Y24U.DBF",
         {Turnover("2", 10, 110.00, 10.00), Turnover("3", 13, 113.00, 13.00), Turnover("4", 5, 105.00, 5.00),
          Turnover("5", 12, 112.00, 12.00), Turnover("6", 19, 119.00, 19.00), Turnover("1", 20, 60.00, 10.00),
          Turnover("7", 14, 114.00, 14.00)},
         {},
         // 0: 6 * 100 + 50; 101: 50*0.2 + 100*0.1 + 100*0.13 + 100*0.05 + 100*0.19 = 10+10+13+5+19 (12 % and
         // the unknown 14 % pay nothing)
         {{0, "650"},
          {29, "100"},
          {6, "100"},
          {9, "100"},
          {25, "100"},
          {37, "100"},
          {22, "50"},
          {101, "57"}}},
        {"rates rounded to whole per cent, halves to even; a user code at 4.9 % counts at 5 %",
         "A001Y24U.DBF",
         {Turnover("1", 12.5, 112.50, 12.50), Turnover("1", 19.5, 119.50, 19.50),
          Turnover("2", 4.9, 104.90, 4.90)},
         {},
         // 12.5 -> 12 (slot 25), 19.5 -> 20 (slot 22), 4.9 -> 5 (slot 9); 101: 100*0.2 + 100*0.05
         {{0, "300"}, {25, "100"}, {22, "100"}, {9, "100"}, {101, "25"}}},
        {"codes without a rate slot",
         "A001Y24U.DBF",
         {Turnover("9", 20, 500.00, 0), Turnover("B", 0, 300.00, 0), Turnover("S", 0, 200.00, 0),
          Turnover("F", 0, 150.00, 0), Turnover("G", 0, 70.00, 0), Turnover("0", 0, 40.00, 0),
          Turnover("8", 0, 30.00, 0), Turnover("N", 0, 20.00, 0), Turnover("M", 4.9, 104.90, 4.90),
          Turnover("5", 0, 25.00, 0)},
         {},
         // 0: 500+300+200+150+70+40+30+20+100+25; 9 at 20 % touches no rate slot; 15: G 70 + 8 30;
         // 101: 100 * 0.049
         {{0, "1435"},
          {17, "500"},
          {21, "500"},
          {20, "150"},
          {15, "100"},
          {11, "40"},
          {124, "100"},
          {101, "4.9"}}},
        {"amounts beyond a hundred million add exactly",
         "A001Y24U.DBF",
         {Turnover("1", 20, 1234567890.12, 205761315.02)},
         {},
         // 1234567890.12 - 205761315.02; 101: 1028806575.10 * 0.2
         {{0, "1028806575.1"}, {22, "1028806575.1"}, {101, "205761315.02"}}},
        {"payable keeps four decimals",
         "A001Y24U.DBF",
         {Turnover("1", 20, 1.43, 0.2383), Turnover("M", 4.9, 1.05, 0.0490)},
         {},
         // nets 1.1917 and 1.0010; 1.1917*0.2 = 0.23834 -> 0.2383; 1.001*0.049 = 0.049049 -> 0.0490
         {{0, "2.1927"}, {22, "1.1917"}, {124, "1.001"}, {101, "0.2873"}}},
    });
}

// Slot 103 sums the deductible amounts (60 or 67, 61, 83, 65, 66, 82), and 101 is the tax owed
// less 103. A negative input tax total thus raises the amount payable: -50 + 20 = -30 in 67 and
// 103 gives +30 in 101. The three amounts of 0.10 show that tenths are added without binary
// rounding errors.
TEST(ComputeUVA, InputTaxImportAndSelfAssessedKinds) {
    RunCases({
        {"import VAT paid (E) and on the tax account (G); tenths add exactly",
         "A001Y24U.DBF",
         {SelfAssessed("E", 0, 50.00, 0), SelfAssessed("G", 0, 30.00, 0), SelfAssessed("E", 0, 0.10, 0),
          SelfAssessed("E", 0, 0.10, 0), SelfAssessed("E", 0, 0.10, 0)},
         {},
         {{61, "50.3"}, {83, "30"}, {103, "80.3"}, {101, "-80.3"}}},
        {"reverse charge, construction, scrap",
         "A001Y24U.DBF",
         {SelfAssessed("X", 1000, 200.00, 0), SelfAssessed("Y", 500, 100.00, 100.00),
          SelfAssessed("Z", 300, 60.00, 60.00)},
         {},
         // 103: 66 (0) + 82 (100); 101: 57 + 48 - 103 = 200 + 100 - 100; scrap enters neither sum
         {{57, "200"},
          {66, "0"},
          {48, "100"},
          {82, "100"},
          {32, "60"},
          {89, "60"},
          {103, "100"},
          {101, "200"}}},
        {"blank and unknown tax kinds count nowhere",
         "A001Y24U.DBF",
         {Row{.bsz = "", .bbr = 120, .bst = 20}, Row{.bsz = "Q", .bbr = 120, .bst = 20}},
         {},
         {}},
        {"negative input tax moves to 67; 103 keeps it",
         "A001Y24U.DBF",
         {InputTax(-50.00), InputTax(20.00)},
         {},
         {{60, "0"}, {67, "-30"}, {103, "-30"}, {101, "30"}}},
    });
}

// Slot 70 takes the base of each acquisition, and the rate then picks a further slot. The tax in
// 100 is computed from the summed base per rate and rounded to cents, unlike 101, which keeps four
// decimals. The 19 % row has no rate slot and adds nothing to 100, yet its booked tax of 19 still
// lowers 65, so 19 remains payable in 101.
TEST(ComputeUVA, AcquisitionsAndTheirTax) {
    RunCases({
        {"every acquisition rate, tax recomputed from the bases",
         "A001Y24U.DBF",
         {Acquisition(20, 1000.00, 200.00, 200.00), Acquisition(10, 500.00, 50.00, 50.00),
          Acquisition(13, 100.05, 13.01, 13.01), Acquisition(5, 200.00, 10.00, 10.00),
          Acquisition(4.9, 10.10, 0.49, 0.49), Acquisition(0, 300.00, 0, 0),
          Acquisition(19, 100.00, 19.00, 0)},
         {},
         // 70: 1000+500+100.05+200+10.10+300+100; 100: 200 + 50 + round(13.0065)=13.01 + 10 +
         // round(0.4949)=0.49 = 273.50; 65: booked 273.50 + 273.50 - booked tax 292.50 = 254.50;
         // 101: 273.50 - 254.50
         {{70, "2210.15"},
          {72, "1000"},
          {73, "500"},
          {8, "100.05"},
          {10, "200"},
          {125, "10.1"},
          {71, "300"},
          {100, "273.5"},
          {65, "254.5"},
          {103, "254.5"},
          {101, "19"}}},
        {"an acquisition at 4.9 % goes to 125 whatever its code",
         "A001Y24U.DBF",
         {Row{.bsz = "W",
              .kms = "M",
              .bea = "2",
              .proz = 4.9,
              .bbr = 100,
              .bst = 4.9,
              .bst1 = 4.9,
              .bne = 100},
          Row{.bsz = "W",
              .kms = "3",
              .bea = "2",
              .proz = 4.9,
              .bbr = 100,
              .bst = 4.9,
              .bst1 = 4.9,
              .bne = 100}},
         {},
         // 100: round(200 * 0.049) = 9.80; 65: 9.80 + 9.80 - 9.80
         {{70, "200"}, {125, "200"}, {100, "9.8"}, {65, "9.8"}, {103, "9.8"}}},
    });
}

// Slots 27 and 28 only break down input tax that is already counted elsewhere. Filling them must
// not change 103 or 101, so the expected values differ between the years in these two slots alone.
TEST(ComputeUVA, CarAndBuildingInputTaxOnlyForFiscalYears2008To2013) {
    const std::vector<Row> rows = {InputTax(20.00), InputTax(16.6667, 1), InputTax(10.00, 2),
                                   Acquisition(20, 100, 20, 20, 1), Acquisition(20, 50, 10, 10, 2)};
    // 60: 20 + 16.6667 + 10; 72 = 70 = 150, 100 = 30, 65 = 30 + 30 - 30; 27: 16.6667 + 20; 28: 10 + 10;
    // 103: 46.6667 + 30; 101: 30 - 76.6667
    const Expected common = {{60, "46.6667"}, {70, "150"},      {72, "150"},      {100, "30"},
                             {65, "30"},      {103, "76.6667"}, {101, "-46.6667"}};
    // Copied from the common result, so the fiscal years 2008 to 2013 differ by just the two slots
    // added here. Under "common" the same slots are unnamed and must be 0.
    Expected kept = common;
    kept[27] = "36.6667";
    kept[28] = "20";
    // The years on both sides of each limit: 2007 and 2014 lie just outside, 2008 and 2013 are the
    // first and last inside.
    RunCases({
        {"2007", "A001Y07U.DBF", rows, {}, common},
        {"2008", "A001Y08U.DBF", rows, {}, kept},
        {"2013", "A001Y13U.DBF", rows, {}, kept},
        {"2014", "A001Y14U.DBF", rows, {}, common},
    });
}

// Checks which rows are left out before any slot is filled: by the marker in bm1, and by account
// kind 6 unless withBEA6 is set.
TEST(ComputeUVA, MarkersAndAccountKindSix) {
    // Only the first row's net of 100 remains. The two rows marked 21 are skipped, including the
    // input tax of 5, and the rows marked 98 and 99 add up to 50 - 50 = 0.
    const std::vector<Row> markers = {
        Turnover("1", 20, 120, 20),
        Row{.bbr = 240, .bst = 40, .bm1 = 21},
        Row{.bbr = 60, .bst = 10, .bm1 = 98},
        Row{.bbr = -60, .bst = -10, .bm1 = 99},
        Row{.bsz = "V", .bea = "2", .bbr = 30, .bst = 5, .bm1 = 21},
    };
    // Nets of 100 for kind 6 and 200 for kind 1, plus an input tax of 10. Counting kind 6
    // therefore moves slots 0, 22 and 102 by 100 and slot 101 by 20.
    const std::vector<Row> kinds = {
        Row{.bea = "6", .bbr = 120, .bst = 20},
        Row{.bea = "1", .bbr = 240, .bst = 40},
        Row{.bsz = "V", .bea = "2", .bbr = 50, .bst = 10, .bne = 40},
    };
    RunCases({
        {"incomplete rows never count, a reversed pair cancels",
         "A001Y24U.DBF",
         markers,
         {},
         {{0, "100"}, {22, "100"}, {101, "20"}}},
        {"account kind 6 left out, also from the year's net turnover",
         "A001Y24U.DBF",
         kinds,
         {.withNetto = true},
         // 101: 200 * 0.2 - 10
         {{0, "200"}, {22, "200"}, {60, "10"}, {103, "10"}, {101, "30"}, {102, "200"}}},
        {"account kind 6 counted when asked",
         "A001Y24U.DBF",
         kinds,
         {.withNetto = true, .withBEA6 = true},
         // 101: 300 * 0.2 - 10
         {{0, "300"}, {22, "300"}, {60, "10"}, {103, "10"}, {101, "50"}, {102, "300"}}},
    });
}

// Whether code L counts is decided by the first month of the period, not by the month of the
// booking. A period from June to July 2011 thus drops the July row of 1000 as well. The same
// decision governs slot 102: with L it holds the year's 1600, including the June row outside the
// period, and without L just 100.
TEST(ComputeUVA, CodeLOnlyForPeriodsFromJuly2011) {
    // intra-Community services in June and July, an ordinary turnover in July
    const std::vector<Row> rows = {
        Row{.kms = "L", .proz = 0, .bbr = 500, .bmo = 6},
        Row{.kms = "L", .proz = 0, .bbr = 1000, .bmo = 7},
        Row{.bbr = 120, .bst = 20, .bmo = 7},
    };
    // without L: the July turnover alone; the year's net turnover likewise
    const Expected withoutL = {{0, "100"}, {22, "100"}, {101, "20"}, {102, "100"}};
    RunCases({
        {"July 2011 with L",
         "A001Y11U.DBF",
         rows,
         {.from = 7, .to = 7, .withNetto = true},
         // 0: 1000 + 100; 102: the whole year 500 + 1000 + 100
         {{0, "1100"}, {21, "1000"}, {22, "100"}, {101, "20"}, {102, "1600"}}},
        {"July 2011 with L left out by option",
         "A001Y11U.DBF",
         rows,
         {.from = 7, .to = 7, .withNetto = true, .withoutKZ021 = true},
         withoutL},
        {"a period starting in June 2011 never has L",
         "A001Y11U.DBF",
         rows,
         {.from = 6, .to = 7, .withNetto = true},
         withoutL},
        {"July 2010 never has L", "A001Y10U.DBF", rows, {.from = 7, .to = 7, .withNetto = true}, withoutL},
        {"June and July 2012 with L",
         "A001Y12U.DBF",
         rows,
         {.from = 6, .to = 7, .withNetto = true},
         {{0, "1600"}, {21, "1500"}, {22, "100"}, {101, "20"}, {102, "1600"}}},
    });
}

// The rule compares slot 0 plus slot 1 with 30 000.00. Up to and including that limit the total
// goes to 16 and the other slots are cleared, input tax and acquisitions too; one cent above it
// the normal return stands and 16 stays 0.
TEST(ComputeUVA, SmallBusinessRule) {
    // The tax is fixed at 5800, so a change in the gross amount moves the net by the same amount:
    // 34800.00 gives 29000.00, and the own consumption of 1000 brings the total to exactly
    // 30000.00.
    const auto rows = [](double bbr) {
        return std::vector<Row>{Turnover("1", 20, bbr, 5800.00), Row{.bea = "7", .bbr = 1200, .bst = 200},
                                InputTax(100), Acquisition(20, 1000, 200, 200)};
    };
    RunCases({
        {"a total of exactly 30 000.00 applies",
         "A001Y24U.DBF",
         rows(34800.00),
         {.smallBusiness = true},
         // 0: 34800 - 5800; 1: 1000; all else cleared
         {{0, "29000"}, {1, "1000"}, {16, "30000"}}},
        {"30 000.01 does not apply",
         "A001Y24U.DBF",
         rows(34800.01),
         {.smallBusiness = true},
         // 22: 29000.01 + 1000; 101: 30000.01*0.2 = 6000.002 + acquisition tax 200 - (100 + 200)
         {{0, "29000.01"},
          {1, "1000"},
          {106, "200"},
          {22, "30000.01"},
          {60, "100"},
          {70, "1000"},
          {72, "1000"},
          {100, "200"},
          {65, "200"},
          {103, "300"},
          {101, "5900.002"}}},
        {"without the option the rule is not applied",
         "A001Y24U.DBF",
         rows(34800.00),
         {},
         {{0, "29000"},
          {1, "1000"},
          {106, "200"},
          {22, "30000"},
          {60, "100"},
          {70, "1000"},
          {72, "1000"},
          {100, "200"},
          {65, "200"},
          {103, "300"},
          {101, "5900"}}},
        {"no turnover at all: the return stays empty, acquisitions included",
         "A001Y24U.DBF",
         {Acquisition(20, 1000, 200, 0)},
         {.smallBusiness = true},
         {}},
    });
}

// Up to 2001 a positive amount payable is rounded to whole units, and it goes up only from .51. A
// credit keeps its decimals, and from 2002 on nothing is rounded to units.
TEST(ComputeUVA, SchillingYearsPayWholeUnits) {
    const std::vector<Row> half = {Turnover("1", 20, 603.00, 100.50)};  // 502.50 * 0.2 = 100.50
    const std::vector<Row> above = {Turnover("1", 20, 603.06, 100.51)}; // 502.55 * 0.2 = 100.51
    // An input tax of 0.0001 takes the payable amount just under .51. The result of 100 instead of
    // 101 shows that 100.5099 is not first rounded to 100.51.
    std::vector<Row> justBelow = above;                                 // 100.51 - 0.0001 = 100.5099
    justBelow.push_back(InputTax(0.0001));
    RunCases({
        {"2001: 100.50 rounds down", "A001Y01U.DBF", half, {}, {{0, "502.5"}, {22, "502.5"}, {101, "100"}}},
        {"2001: 100.51 rounds up", "A001Y01U.DBF", above, {}, {{0, "502.55"}, {22, "502.55"}, {101, "101"}}},
        {"1999: 100.51 rounds up", "A001X99U.DBF", above, {}, {{0, "502.55"}, {22, "502.55"}, {101, "101"}}},
        {"2001: 100.5099 rounds down",
         "A001Y01U.DBF",
         justBelow,
         {},
         {{0, "502.55"}, {22, "502.55"}, {60, "0.0001"}, {103, "0.0001"}, {101, "100"}}},
        {"2001: a credit stays",
         "A001Y01U.DBF",
         {InputTax(100.50)},
         {},
         {{60, "100.5"}, {103, "100.5"}, {101, "-100.5"}}},
        {"2002 is a euro year", "A001Y02U.DBF", half, {}, {{0, "502.5"}, {22, "502.5"}, {101, "100.5"}}},
    });
}

// Slot 104 has its own window and its own row filter. It covers the three months ending with "to",
// whatever "from" is, and includes rows that the marker or account kind 6 keeps out of the other
// slots. Kinds W, X, Y and Z enter it with bst1, the others with bst.
TEST(ComputeUVA, PeriodAndInputTaxOfTheLastThreeMonths) {
    // The tax amounts are chosen so that a wrongly included or missing row shows in the sum. W has
    // a bst1 that differs from its bst, and Y has a bst1 of 0, to tell the two columns apart. The
    // large row in July lies outside all the windows for 104.
    const std::vector<Row> rows = {
        Row{.bsz = "V", .bea = "2", .bbr = 60, .bst = 10, .bmo = 1},
        Row{.bsz = "V", .bea = "2", .bbr = 120, .bst = 20, .bmo = 3},
        Row{.bsz = "V", .bea = "2", .bbr = 240, .bst = 40, .bmo = 4, .bm1 = 21},
        Row{.bsz = "E", .bea = "2", .bst = 5, .bmo = 4},
        Row{.bsz = "G", .bea = "2", .bst = 3, .bmo = 4},
        Row{.bsz = "W", .bea = "2", .bbr = 35, .bst = 7, .bst1 = 6, .bne = 35, .bmo = 4},
        Row{.bsz = "X", .bea = "2", .bbr = 40, .bst = 8, .bst1 = 8, .bne = 40, .bmo = 4},
        Row{.bsz = "Y", .bea = "2", .bbr = 45, .bst = 9, .bst1 = 0, .bne = 45, .bmo = 4},
        Row{.bsz = "Z", .bea = "2", .bbr = 10, .bst = 2, .bst1 = 2, .bne = 10, .bmo = 4},
        Row{.bbr = 600, .bst = 100, .bmo = 4},
        Row{.bsz = "V", .bea = "6", .bbr = 6, .bst = 1, .bmo = 5},
        Row{.bsz = "V", .bea = "2", .bbr = 6000, .bst = 1000, .bmo = 7},
    };
    // In May the one row is of kind 6, so the ordinary slots stay empty and 104 alone is filled.
    // The last case mixes one-digit and two-digit months: compared as unpadded text, "3" would
    // come after "12" and the period would contain nothing.
    RunCases({
        {"April: months 2 to 4 for 104",
         "A001Y24U.DBF",
         rows,
         {.from = 4, .to = 4, .withVStSum = true},
         // 104: V 20 + 40 (marker ignored) + E 5 + G 3 + W 6 + X 8 + Y 0 + Z 2 = 84;
         // 100: 35 * 0.2 = 7, 65: 6 + 7 - 7; 103: 8 + 0 + 5 + 3 + 6; 101: 500*0.2 + 7 + 8 + 9 - 22
         {{104, "84"},
          {61, "5"},
          {83, "3"},
          {70, "35"},
          {72, "35"},
          {100, "7"},
          {65, "6"},
          {57, "8"},
          {66, "8"},
          {48, "9"},
          {32, "2"},
          {89, "2"},
          {0, "500"},
          {22, "500"},
          {103, "22"},
          {101, "102"}}},
        {"a period ending in February starts the sum in January",
         "A001Y24U.DBF",
         rows,
         {.from = 1, .to = 2, .withVStSum = true},
         {{104, "10"}, {60, "10"}, {103, "10"}, {101, "-10"}}},
        {"a period ending in January likewise",
         "A001Y24U.DBF",
         rows,
         {.from = 1, .to = 1, .withVStSum = true},
         {{104, "10"}, {60, "10"}, {103, "10"}, {101, "-10"}}},
        {"May: only 104, which ignores the account kind",
         "A001Y24U.DBF",
         rows,
         {.from = 5, .to = 5, .withVStSum = true},
         // 104: months 3 to 5: 20 + 40 + 5 + 3 + 6 + 8 + 0 + 2 + 1
         {{104, "85"}}},
        {"without the option 104 stays 0",
         "A001Y24U.DBF",
         rows,
         {.from = 1, .to = 2},
         {{60, "10"}, {103, "10"}, {101, "-10"}}},
        {"two-digit months",
         "A001Y24U.DBF",
         rows,
         {.from = 3, .to = 12},
         // V 20 + V 1000; U 500; the month-4 figures as in April but without 104
         {{60, "1020"},
          {61, "5"},
          {83, "3"},
          {70, "35"},
          {72, "35"},
          {100, "7"},
          {65, "6"},
          {57, "8"},
          {66, "8"},
          {48, "9"},
          {32, "2"},
          {89, "2"},
          {0, "500"},
          {22, "500"},
          {103, "1042"},
          {101, "-918"}}},
    });
}

// The options for slots 102 and 104 are switched on, so their sums over no rows at all are covered
// as well.
TEST(ComputeUVA, EmptyTableGivesZeros) {
    TempFolder dir;
    const QString path = dir.file("A001Y24U.DBF");
    WriteBookings(path, {});
    TKZArray kz;
    ComputeUVA(path, 1, 12, true, true, false, false, true, kz);
    EXPECT_TRUE(IsKZArrayZero(kz));
}

// The table is written in lower case and asked for in upper case. Where the file system tells the
// two apart, opening the given path as it stands would not find the file.
TEST(ComputeUVA, FileNameFoundWithoutRegardToCase) {
    TempFolder dir;
    WriteBookings(dir.file("a001y24u.dbf"), {Turnover("1", 20, 120, 20)});
    TKZArray kz;
    ComputeUVA(dir.file("A001Y24U.DBF"), 1, 12, false, false, false, false, false, kz);
    EXPECT_EQ(kz[22], M("100"));
}

// The three tables with unsuitable names exist on disk, so their errors come from the name and not
// from a missing file. Only A001Y23U.DBF is really absent, and all four give the same message.
TEST(ComputeUVA, BadInputRaisesAndLeavesNoResult) {
    TempFolder dir;
    WriteBookings(dir.file("A001Y24U.DBF"), {Turnover("1", 20, 120, 20)});
    WriteBookings(dir.file("A001Y24O.DBF"), {});
    WriteBookings(dir.file("A001X49U.DBF"), {});
    WriteBookings(dir.file("Buchungen.DBF"), {});
    struct Bad {
        QString file;
        quint16 from, to;
        QString message;
    };
    // The message quotes the full path as it was passed in, so the expected text is built from the
    // same dir.file call.
    const auto missing = [&](const char* name) {
        return QStringLiteral("Datei '%1' nicht vorhanden").arg(dir.file(name));
    };
    const std::vector<Bad> cases = {
        {dir.file("A001Y23U.DBF"), 1, 12, missing("A001Y23U.DBF")},
        {dir.file("A001Y24O.DBF"), 1, 12, missing("A001Y24O.DBF")}, // chart of accounts, not bookings
        {dir.file("A001X49U.DBF"), 1, 12, missing("A001X49U.DBF")}, // 'X' with a year below 51
        {dir.file("Buchungen.DBF"), 1, 12, missing("Buchungen.DBF")},
        {dir.file("A001Y24U.DBF"), 0, 3, "Ungültiger Zeitraum"},
        {dir.file("A001Y24U.DBF"), 1, 13, "Ungültiger Zeitraum"},
        {dir.file("A001Y24U.DBF"), 5, 4, "Ungültiger Zeitraum"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.file.toStdString() + " " + std::to_string(b.from) + "-" + std::to_string(b.to));
        TKZArray kz;
        // Filled with 1 beforehand, so the check after the error proves that ComputeUVA cleared
        // the array and did not merely leave it untouched.
        kz.fill(M("1"));
        EXPECT_EQ(ErrorOf([&] { ComputeUVA(b.file, b.from, b.to, true, false, false, false, true, kz); }),
                  b.message);
        EXPECT_TRUE(IsKZArrayZero(kz));
    }
    // the good file itself computes
    TKZArray kz;
    // Counter-check that the table behind the three invalid periods is itself readable, so those
    // errors come from the months.
    ComputeUVA(dir.file("A001Y24U.DBF"), 1, 12, false, false, false, false, false, kz);
    EXPECT_EQ(kz[0], M("100"));
}

TEST(KZArray, ZeroOnlyWhenEverySlotIs) {
    TKZArray kz{};
    EXPECT_TRUE(IsKZArrayZero(kz));
    // The lowest slot, one in between and the highest. A loop that starts too late or stops before
    // kKZHigh would miss one of the ends.
    for (int slot : {0, 67, kKZHigh}) {
        TKZArray one{};
        // A negative value, because a test for amounts greater than 0 would wrongly take it for
        // zero.
        one[size_t(slot)] = Money::FromScaled(-1);
        EXPECT_FALSE(IsKZArrayZero(one)) << slot;
    }
}

// Equal bases pass without a message. The inner block ends the first ScriptedMessages before the
// second one, with its scripted answer, is set up.
TEST(KZArray, AcquisitionBasesCompared) {
    {
        ScriptedMessages msgs;
        CheckIGEBases(M("1000"), M("1000"));
        EXPECT_TRUE(msgs.asked().empty());
    }
    ScriptedMessages msgs({ui::BtnOk});
    // The text names the second argument first, as the total of the bases, and then the first
    // argument as the taxed acquisitions. Swapping them would still show a message, so the exact
    // text is compared.
    CheckIGEBases(M("1000"), M("1234.5"));
    // Stops the test here when no message came, since the lines below read element 0.
    ASSERT_EQ(msgs.asked().size(), 1u);
    EXPECT_EQ(msgs.asked()[0].type, ui::MsgType::Information);
    EXPECT_EQ(msgs.asked()[0].buttons, ui::BtnOk);
    EXPECT_EQ(msgs.asked()[0].text,
              QString("Der Gesamtbetrag der Bemessungsgrunlage für innergemeinschaftlicher "
                      "Erwerbe (1.234,50)\r\nist ungleich der zu versteuernden Erwerbe "
                      "(1.000,00)"));
}

// A zero amount counts as confirmed without asking. Otherwise the user decides, and the return
// value is true for Yes and false for No.
TEST(KZArray, TaxFreeAcquisitionsConfirmed) {
    {
        ScriptedMessages msgs;
        EXPECT_TRUE(ConfirmKZ071(Money()));
        EXPECT_TRUE(msgs.asked().empty());
    }
    const QString question =
        "Es wurden steuerfreie innergem. Erwerbe (Art 6 Zif 2 - KZ 071) gebucht.\r\n\r\nIST DAS RICHTIG? ";
    for (const auto& [answer, result] : {std::pair{ui::BtnYes, true}, std::pair{ui::BtnNo, false}}) {
        ScriptedMessages msgs({answer});
        EXPECT_EQ(ConfirmKZ071(M("300")), result);
        ASSERT_EQ(msgs.asked().size(), 1u);
        EXPECT_EQ(msgs.asked()[0].type, ui::MsgType::Confirmation);
        EXPECT_EQ(msgs.asked()[0].buttons, ui::BtnYes | ui::BtnNo);
        EXPECT_EQ(msgs.asked()[0].text, question);
    }
}

// The count guards against a label being lost or added by accident; the single texts check that
// they sit at the right codes. Codes without a label, such as 2, 57 and 126, give an empty text.
TEST(KZArray, Labels) {
    int filled = 0;
    for (const char* text : KZLabel)
        filled += QString::fromUtf8(text).isEmpty() ? 0 : 1;
    EXPECT_EQ(filled, 41);
    EXPECT_EQ(KZLabelText(0), QString("Gesamte Umsätze"));
    EXPECT_EQ(KZLabelText(1), QString("Umsätze Eigenverbrauch KtoArt \"7\""));
    EXPECT_EQ(KZLabelText(56), QString("Umsätze netto 0%"));
    EXPECT_EQ(KZLabelText(65), QString("Vorsteuer"));
    EXPECT_EQ(KZLabelText(77), QString("innerg.Erwerb 10%"));
    EXPECT_EQ(KZLabelText(100), QString("Dummy"));
    EXPECT_TRUE(KZLabelText(2).isEmpty());
    EXPECT_TRUE(KZLabelText(57).isEmpty());
    for (int code : {124, 125}) {
        EXPECT_FALSE(KZLabelText(code).isEmpty());
        // The labels of these two codes may have at most 20 characters.
        EXPECT_LE(KZLabelText(code).size(), 20);
    }
    EXPECT_TRUE(KZLabelText(126).isEmpty());
}

// A numeric field whose bytes are no number ("12,50" written by another program) stops the return with a
// message naming the table, the record and the field, instead of counting it as 0. Read in parts, the
// return names the first such record, as one pass would.
TEST(ComputeUVA, ANumberThatIsNoneStopsTheReturn) {
    // The damaged records and the one the message has to name. In the last case record 5 is
    // damaged before record 2, and 2 must still be reported, even if another part comes upon
    // record 5 first.
    const struct {
        std::vector<int> damaged; // records
        int named;
    } cases[] = {{{2}, 2}, {{5}, 5}, {{5, 2}, 2}};
    for (const auto& c : cases) {
        TempFolder dir;
        const QString path = dir.file("A001Y24U.DBF");
        WriteBookings(path, std::vector<Row>(6, Turnover("1", 20, 60, 10)));
        // Opened only to learn the layout: header length, record length and the position of BST.
        // The damage itself is written past the database layer as raw bytes.
        const auto file = db::DbfFile::Open(path, db::OpenMode::Shared, true);
        const db::FieldDef& bst = file->fields()[size_t(file->FieldIndex("BST"))];
        for (const int recno : c.damaged) {
            // Created anew for each record, so the file is closed, and its bytes written out,
            // before ComputeUVA reads the table.
            QFile raw(path);
            ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
            // Record numbers start at 1, so record 5 begins four record lengths after the header.
            raw.seek(file->headerLength() + qint64(recno - 1) * file->recordLength() + bst.offset);
            // Padded with blanks to the field width, so the old number is fully overwritten and
            // the neighbouring fields stay intact.
            raw.write(QByteArray("12,50").rightJustified(bst.width, ' '));
        }
        for (const int parts : {1, 2, 3, 6}) {
            const par::ForcedParts forced(parts);
            // Switches on the sums for slots 102 and 104 together, so the error must be the same
            // with and without this extra work.
            for (const bool slip : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "record " << c.named << ", parts " << parts << ", slip " << slip);
                TKZArray kz;
                const QString message =
                    ErrorOf([&] { ComputeUVA(path, 1, 12, slip, false, false, false, slip, kz); });
                EXPECT_TRUE(message.contains(file->path())) << message.toStdString();
                // The blank after the number is part of the text searched for, so "Satz 2" cannot
                // match a longer number such as 20.
                EXPECT_TRUE(message.contains(QStringLiteral("Satz %1 ").arg(c.named)))
                    << message.toStdString();
                EXPECT_TRUE(message.contains(QStringLiteral("Feld BST"))) << message.toStdString();
                EXPECT_TRUE(message.contains(QStringLiteral("12,50"))) << message.toStdString();
            }
        }
    }
}
