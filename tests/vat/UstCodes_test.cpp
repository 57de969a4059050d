/*
 * Tests the table of VAT and beverage tax codes without the form: creating it, building its
 * description texts, saving edited rates and listing the VAT codes for other editors. Rates start
 * in the tax context, go into the table on creation or saving, and return when the context
 * reloads. Most results are read with a separate small DBF reader, so an error shared by the table
 * class's writing and reading cannot hide. The fixture needs the data module before the context,
 * and a test must create the table before it can save to it.
 */
#include "support/DataFolderFixture.h"
#include "support/TinyDbfReader.h"

#include "core/model/DmAZU.h"
#include "core/model/YContext.h"
#include "platform/db/Table.h"
#include "vat/UstCodes.h"

#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>

using testsupport::ErrorKindOf;
using testsupport::ErrorOf;
using testsupport::ReadFile;

namespace {

// A data folder without a VAT code table and the tax context with its built-in rates, German format.
class UstCodesTest : public DataFolderFixture {
protected:
    testsupport::ScriptedMessages messages_; // the missing help file is reported at creation
    void SetUp() override {
        DataFolderFixture::SetUp();
        MakeDmAZU();
        CreateYContext();
    }
    QString File() const { return DataDir() + "AZUSTZ.DBF"; }
    testsupport::GermanFormat german_;
};

// One row of the table as the independent reader gives it.
struct Row {
    int recNo;
    int num;
    const char* proz;
    const char* wahl;
    const char* zsz;
    bool zedit;
    const char* zbe;
};

} // namespace

TEST_F(UstCodesTest, ANewTableHasTheLayoutAndTheSeventeenDefaultRows) {
    ASSERT_FALSE(QFile::exists(File()));
    ASSERT_TRUE(CreateUStCodeTable(File(), YContext()));
    const QJsonObject t = tinydbf::Read(File());
    ASSERT_FALSE(t.contains("error")) << t["error"].toString().toStdString();
    // Each entry holds name, type, width and decimals. Arrays compare in order, so a moved column
    // fails as well as a changed one.
    const QJsonArray expectedFields = QJsonArray{
        QJsonArray{"REC_NO", "N", 3, 0}, QJsonArray{"NUM", "N", 1, 0},  QJsonArray{"PROZ", "N", 5, 2},
        QJsonArray{"WAHL", "C", 1, 0},   QJsonArray{"ZSZ", "C", 1, 0},  QJsonArray{"ZBE", "C", 30, 0},
        QJsonArray{"ZNE", "N", 12, 2},   QJsonArray{"ZST", "N", 12, 2}, QJsonArray{"ZST1", "N", 12, 2},
        QJsonArray{"ZTXT", "C", 20, 0},  QJsonArray{"ZEDIT", "L", 1, 0}};
    EXPECT_EQ(t["fields"].toArray(), expectedFields);
    // The built-in rates: VAT 0, 10, 20, 12, 0, 0, 13, 0, 0, 0; beverage tax 0, 5, 5, 0, 10, 10.
    const std::vector<Row> rows = {
        {1, 1, "0.00", "0", "U", false, "  Code '0'  Umsatz  :  0,00%"},
        {2, 1, "10.00", "1", "U", true, "  Code '1'  Umsatz  : 10,00%"},
        {3, 1, "20.00", "2", "U", true, "  Code '2'  Umsatz  : 20,00%"},
        {4, 1, "12.00", "3", "U", true, "  Code '3'  Umsatz  : 12,00%"},
        {5, 1, "0.00", "4", "U", true, "  Code '4'  Umsatz  :  0,00%"},
        {6, 1, "0.00", "5", "U", true, "  Code '5'  Umsatz  :  0,00%"},
        {7, 1, "13.00", "6", "U", true, "  Code '6'  Umsatz  : 13,00%"},
        {8, 1, "0.00", "7", "U", true, "  Code '7'  Umsatz  :  0,00%"},
        {9, 1, "0.00", "8", "U", true, "  Code '8'  Umsatz  :  0,00%"},
        {10, 1, "0.00", "9", "U", true, "  Code '9' Export EU mit UID"},
        {11, 2, "0.00", "0", "", false, "  Keine Berechnung  :  0,00%"},
        {12, 2, "0.00", "1", "", true, "  Küche             :  0,00%"},
        {13, 2, "5.00", "2", "", true, "  Alk.freie Getränke:  5,00%"},
        {14, 2, "5.00", "3", "", true, "  Warmgetränke      :  5,00%"},
        {15, 2, "0.00", "4", "", true, "  Frühstücksgetränke:  0,00%"},
        {16, 2, "10.00", "5", "", true, "  Alkohol. Getränke : 10,00%"},
        {17, 2, "10.00", "6", "", true, "  Speiseeis         : 10,00%"},
    };
    // Ten VAT rows come first, NUM 1 with codes 0 to 9, then seven beverage rows, NUM 2 with codes
    // 0 to 6. A code is therefore found at REC_NO = code + 1 for VAT and code + 11 for beverages;
    // code 0 of both groups is not editable.
    const QJsonArray records = t["records"].toArray();
    ASSERT_EQ(records.size(), qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const QJsonObject r = records[qsizetype(i)].toObject();
        const Row& e = rows[i];
        SCOPED_TRACE(e.recNo);
        EXPECT_EQ(r["REC_NO"].toString(), QString::number(e.recNo));
        EXPECT_EQ(r["NUM"].toString(), QString::number(e.num));
        EXPECT_EQ(r["PROZ"].toString(), e.proz);
        EXPECT_EQ(r["WAHL"].toString(), e.wahl);
        EXPECT_EQ(r["ZSZ"].toString(), e.zsz);
        EXPECT_EQ(r["ZEDIT"].toBool(), e.zedit);
        EXPECT_EQ(r["ZBE"].toString(), QString::fromUtf8(e.zbe));
        // The amount columns are filled with 0.00 and not left blank, which the reader would show
        // as a different text.
        for (const char* zero : {"ZNE", "ZST", "ZST1"})
            EXPECT_EQ(r[zero].toString(), "0.00") << zero;
        EXPECT_EQ(r["ZTXT"].toString(), "");
    }
    // Another call leaves the table as it is.
    const QByteArray before = ReadFile(File());
    EXPECT_TRUE(CreateUStCodeTable(File(), YContext()));
    EXPECT_EQ(ReadFile(File()), before);
}

TEST_F(UstCodesTest, ANewTableTakesTheRatesTheContextHolds) {
    // The context is changed before the table is created, as creation is the moment its rates are
    // taken over.
    YContext().UStRates[4] = 5;
    YContext().GetraRates[1] = 2.5;
    ASSERT_TRUE(CreateUStCodeTable(File(), YContext()));
    const QJsonArray records = tinydbf::Read(File())["records"].toArray();
    ASSERT_EQ(records.size(), kUStCodeRows);
    EXPECT_EQ(records[4].toObject()["PROZ"].toString(), "5.00");
    // Beverage code 1 follows the ten VAT rows and beverage code 0, which puts it at index 11. The
    // rate of 2.5 appears both as a number and inside the text.
    EXPECT_EQ(records[11].toObject()["PROZ"].toString(), "2.50");
    EXPECT_EQ(records[11].toObject()["ZBE"].toString(), QString::fromUtf8("  Küche             :  2,50%"));
}

TEST_F(UstCodesTest, DescriptionTextsLineUpTheirRates) {
    struct Case {
        int recNo;
        double rate;
        const char* text;
    };
    // Record numbers 1 to 10 select the VAT texts and 11 to 17 the beverage texts; 0 and 18 lie
    // just outside and give an empty text. The rate gets six characters with its percent sign, so
    // 100,00% loses the sign.
    const Case cases[] = {
        {5, 5, "  Code '4'  Umsatz  :  5,00%"},    // one blank before a one-digit rate
        {5, 12.5, "  Code '4'  Umsatz  : 12,50%"}, // six characters exactly
        {5, 0, "  Code '4'  Umsatz  :  0,00%"},
        {5, 100, "  Code '4'  Umsatz  : 100,00"}, // cut to six characters
        {1, 20, "  Code '0'  Umsatz  :  0,00%"},  // the templates of code 0 and 9 carry no rate
        {10, 20, "  Code '9' Export EU mit UID"},
        {11, 7, "  Keine Berechnung  :  0,00%"},
        {17, 9.99, "  Speiseeis         :  9,99%"},
        {0, 10, ""},
        {18, 10, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UStCodeText(c.recNo, c.rate), QString::fromUtf8(c.text)) << c.recNo << " " << c.rate;
}

TEST_F(UstCodesTest, SavingWritesTheEditableRatesAndRebuildsEveryText) {
    ASSERT_TRUE(CreateUStCodeTable(File(), YContext()));
    {
        // texts spoilt and codes 8 and beverage 0 given rates the editor does not touch
        db::Table t(File());
        // The enclosing block ends the table object's life before saving opens the same file.
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            t.SetFieldValue("ZBE", "kaputt");
            if (t.AsInteger("REC_NO") == 9 || t.AsInteger("REC_NO") == 11)
                t.SetFieldValue("PROZ", 3.0);
            t.Post();
        }
    }
    // Starts from the rates the context holds, so the fields not set below are saved with the
    // values they already had.
    TUStCodeRates rates = RatesOfContext(YContext());
    rates.ust[4] = 5;
    rates.ust[7] = 12.5;
    rates.ust[8] = 40; // not written: code 8 has no edit
    rates.getra[6] = 0;
    ASSERT_TRUE(SaveUStCodes(File(), rates));
    const QJsonArray records = tinydbf::Read(File())["records"].toArray();
    ASSERT_EQ(records.size(), kUStCodeRows);
    // REC_NO counts from 1 and the JSON array from 0. Keeping the shift here lets the checks use
    // record numbers.
    const auto rec = [&](int recNo) { return records[recNo - 1].toObject(); };
    EXPECT_EQ(rec(5)["PROZ"].toString(), "5.00");
    EXPECT_EQ(rec(5)["ZBE"].toString(), "  Code '4'  Umsatz  :  5,00%");
    EXPECT_EQ(rec(8)["ZBE"].toString(), "  Code '7'  Umsatz  : 12,50%");
    EXPECT_EQ(rec(9)["PROZ"].toString(), "3.00") << "code 8 keeps its rate";
    // The text is rebuilt even for a row whose rate is not written, and from the rate in the row:
    // 3.00 as set above, not the 40 that was passed in.
    EXPECT_EQ(rec(9)["ZBE"].toString(), "  Code '8'  Umsatz  :  3,00%");
    EXPECT_EQ(rec(11)["PROZ"].toString(), "3.00") << "beverage code 0 keeps its rate";
    EXPECT_EQ(rec(17)["PROZ"].toString(), "0.00");
    EXPECT_EQ(rec(17)["ZBE"].toString(), "  Speiseeis         :  0,00%");
    // No row may keep its spoilt text, including those whose rate did not change.
    for (const QJsonValue& r : records)
        EXPECT_NE(r.toObject()["ZBE"].toString(), "kaputt");
    // The tax context takes the new rates when it reloads.
    YContext().LoadUStCodes();
    EXPECT_EQ(YContext().GetUStRate("4"), 5);
    EXPECT_EQ(YContext().GetUStRate("7"), 12.5);
}

TEST_F(UstCodesTest, ARateOutsideZeroToFiftyIsRefusedAndNothingIsWritten) {
    ASSERT_TRUE(CreateUStCodeTable(File(), YContext()));
    const QByteArray before = ReadFile(File());
    struct Case {
        bool vat;
        int code;
        double rate;
    };
    // One bad rate per case, in both groups and at both ends: 50.01 is just above the limit and -1
    // is below zero. The negative rate gets the same message, which names the largest value.
    const Case cases[] = {
        {true, 1, 100.5}, {true, 7, 150}, {false, 6, 101}, {true, 2, 50.01}, {false, 1, -1}};
    for (const Case& c : cases) {
        // Fresh rates for each case, so an earlier bad value cannot cause the refusal.
        TUStCodeRates rates = RatesOfContext(YContext());
        (c.vat ? rates.ust[size_t(c.code)] : rates.getra[size_t(c.code)]) = c.rate;
        const QString error = ErrorOf([&] { SaveUStCodes(File(), rates); });
        EXPECT_TRUE(error.contains(QString::fromUtf8("Größtmöglicher Wert = 50,00"))) << error.toStdString();
        // Saving runs a second time here, once for the message and once for the kind of error, so
        // the byte comparison below covers both attempts.
        EXPECT_EQ(ErrorKindOf([&] { SaveUStCodes(File(), rates); }), ErrorKind::InvalidInput);
        EXPECT_EQ(ReadFile(File()), before) << c.rate;
    }
    // The limit itself is a rate.
    TUStCodeRates rates = RatesOfContext(YContext());
    // Exactly 50 is accepted, which shows that the limit belongs to the range.
    rates.ust[1] = 50;
    EXPECT_TRUE(SaveUStCodes(File(), rates));
}

TEST_F(UstCodesTest, TheListOfVatCodesForOtherEditors) {
    // Without the table: the ten codes with the context's rates.
    std::vector<TUStCode> codes = ReadUStCodes(DataDir(), YContext());
    ASSERT_EQ(codes.size(), 10u);
    EXPECT_EQ(codes[2].code, QChar('2'));
    EXPECT_EQ(codes[2].rate, 20);
    // The list drops the two leading blanks that the table stores in front of each description.
    EXPECT_EQ(codes[6].text, "Code '6'  Umsatz  : 13,00%");
    EXPECT_FALSE(QFile::exists(File())) << "reading creates nothing";
    // With the table: its rows of VAT codes only.
    ASSERT_TRUE(CreateUStCodeTable(File(), YContext()));
    TUStCodeRates rates = RatesOfContext(YContext());
    rates.ust[5] = 7;
    ASSERT_TRUE(SaveUStCodes(File(), rates));
    codes = ReadUStCodes(DataDir(), YContext());
    // The table has 17 rows; the seven beverage rows are left out, so the index still equals the
    // code.
    ASSERT_EQ(codes.size(), 10u);
    // The new rate was saved to the table and the context was not reloaded here, so the 7 comes
    // from the row.
    EXPECT_EQ(codes[5].rate, 7);
    EXPECT_EQ(codes[5].text, "Code '5'  Umsatz  :  7,00%");
    EXPECT_EQ(codes[9].text, "Code '9' Export EU mit UID");
}
