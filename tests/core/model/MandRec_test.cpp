/*
 * Checks the path of a client's master data between the table and a TMandRec in memory.
 * MandColumns() drives both directions: each entry names a column and points to the record member
 * that holds it, and the tests walk the same list. Loading also fills derived fields such as
 * BilanMonth and FnrFirma, and saving takes the fiscal month from BilanMonth, not from the text
 * column. Both work on an existing row only, and saving never adds one.
 */
#include "support/DataFolderFixture.h"

#include "core/model/ClientYearTables.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "platform/ui/WaitCursor.h"

#include <gtest/gtest.h>

namespace {

class MandRecTest : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        ASSERT_TRUE(CreateTableFmt(File(), kCreateMandant, false));
    }
    QString File() const { return DataDir() + "EAFSTAXY.DBF"; }
    void AddRow(const QString& fnr, const QList<QPair<QString, QVariant>>& values = {}) {
        AddMasterRow(File(), fnr, values);
    }
    // Reads a column straight from the table, so that a save can be judged without relying on
    // LoadMandRec. The text for a missing row keeps that case apart from an empty column.
    QVariant Stored(const QString& fnr, const QString& column) {
        db::Table t(File());
        t.Open();
        return t.Locate("FNR", fnr) ? t.FieldByName(column) : QVariant("<kein Satz>");
    }
};

// Every column of the record gets a value of its own.
TMandRec DistinctRecord(const QString& fnr) {
    TMandRec r;
    int n = 0;
    for (const TMandColumn& c : MandColumns()) {
        ++n;
        // The member pointer that is set decides the kind of value. The text for n = 3 is "d3",
        // cut to "d" in a column one character wide; the letter comes first so that even narrow
        // columns differ from their neighbours. The 0.25 is exact in binary and needs two decimals
        // to survive the table.
        if (c.text)
            r.*c.text = QString("%1%2").arg(QChar('a' + n % 26)).arg(n).left(c.width);
        else if (c.integer)
            r.*c.integer = n;
        else if (c.real)
            r.*c.real = n + 0.25;
        else if (c.logical)
            r.*c.logical = n % 2 == 0;
    }
    r.FNR = fnr;
    r.FIRMA = "Müller & Söhne GmbH, Großhandel"; // 31 characters: one too many
    // The text is empty while BilanMonth is 7, so a "7" found in the table can only come from
    // BilanMonth.
    r.BILAN_MON = "";
    r.BilanMonth = 7;
    return r;
}

} // namespace

TEST_F(MandRecTest, ColumnListMatchesTheCreateText) {
    auto dbf = db::DbfFile::Open(File());
    // The loop below uses one index for both lists, so unequal sizes have to end the test here.
    ASSERT_EQ(dbf->fields().size(), MandColumns().size());
    for (size_t i = 0; i < MandColumns().size(); ++i) {
        EXPECT_EQ(dbf->fields()[i].name, MandColumns()[i].name);
        EXPECT_EQ(dbf->fields()[i].type, MandColumns()[i].type);
        EXPECT_EQ(dbf->fields()[i].width, MandColumns()[i].width);
        EXPECT_EQ(dbf->fields()[i].decimals, MandColumns()[i].decimals);
    }
    // The signature is the number of fields plus the record length. A new column 5 wide raises it
    // by 6, so kSignatureMandant has to change together with the column list and the create text.
    EXPECT_EQ(int(dbf->fields().size()) + dbf->recordLength(), kSignatureMandant);
}

TEST_F(MandRecTest, SaveWritesEveryColumnButChangeYearAndLoadReadsThemBack) {
    // 2019 is stored beforehand, while the record to be saved carries the column's running number
    // in CHANGE_Y. Finding 2019 afterwards shows that the save left the column out.
    AddRow("001", {{"CHANGE_Y", 2019}, {"FIRMA", "alt"}});
    AddRow("002", {{"FIRMA", "Nachbar"}});
    const TMandRec saved = DistinctRecord("001");
    const int cursors = ui::WaitCursor::ShownCount();
    ASSERT_TRUE(SaveMandRec(DataDir(), "001", saved));
    EXPECT_GT(ui::WaitCursor::ShownCount(), cursors);

    TMandRec loaded;
    LoadMandRec(DataDir(), "001", true, loaded);
    for (const TMandColumn& c : MandColumns()) {
        SCOPED_TRACE(c.name);
        const QString name = c.name;
        if (name == "CHANGE_Y")
            EXPECT_EQ(loaded.CHANGE_Y, 2019); // never written by the save
        else if (name == "BILAN_MON")
            EXPECT_EQ(loaded.BILAN_MON, "7"); // from BilanMonth
        else if (name == "FIRMA")
            EXPECT_EQ(loaded.FIRMA, "Müller & Söhne GmbH, Großhande"); // cut to 30
        else if (c.text)
            EXPECT_EQ(loaded.*c.text, saved.*c.text);
        else if (c.integer)
            EXPECT_EQ(loaded.*c.integer, saved.*c.integer);
        else if (c.real)
            EXPECT_DOUBLE_EQ(loaded.*c.real, saved.*c.real);
        else
            EXPECT_EQ(loaded.*c.logical, saved.*c.logical);
    }
    EXPECT_EQ(loaded.BilanMonth, 7);
    EXPECT_EQ(loaded.FnrFirma, "001 Müller & Söhne GmbH, Großhande");
    EXPECT_EQ(Stored("002", "FIRMA").toString(), "Nachbar"); // the other row is untouched
}

TEST_F(MandRecTest, EmptyFiscalMonthLoadsAsTwelveAndIsSavedAsTwelve) {
    AddRow("003", {{"FIRMA", "Ohne Monat"}});
    TMandRec rec;
    LoadMandRec(DataDir(), "003", true, rec);
    EXPECT_EQ(rec.BILAN_MON, "");
    EXPECT_EQ(rec.BilanMonth, 12);
    // Loading and saving back is not neutral: the load leaves BILAN_MON empty and puts 12 in
    // BilanMonth only, and the save then writes that 12 to the row.
    ASSERT_TRUE(SaveMandRec(DataDir(), "003", rec));
    EXPECT_EQ(Stored("003", "BILAN_MON").toString(), "12");
}

TEST_F(MandRecTest, MissingRowsAndUnforcedLoadsLeaveTheRecordAsItWas) {
    AddRow("001", {{"FIRMA", "Erste"}});
    TMandRec rec;
    rec.FNR = "001";
    rec.FIRMA = "im Speicher";
    LoadMandRec(DataDir(), "001", false, rec); // same client, not forced: nothing read
    EXPECT_EQ(rec.FIRMA, "im Speicher");
    LoadMandRec(DataDir(), "009", true, rec); // no such row
    // After a load that finds no row the record still carries the old number, so a caller can
    // compare FNR with the number asked for to notice it.
    EXPECT_EQ(rec.FNR, "001");
    EXPECT_EQ(rec.FIRMA, "im Speicher");
    LoadMandRec(DataDir(), "001", true, rec);
    EXPECT_EQ(rec.FIRMA, "Erste");

    // Saving to a number without a row returns false and inserts nothing; the count stays at 1.
    EXPECT_FALSE(SaveMandRec(DataDir(), "009", rec));
    EXPECT_EQ(SqlCountFile(File(), ""), 1);
    // A number with a quote is a value, not SQL.
    LoadMandRec(DataDir(), "0' OR '1'='1", true, rec);
    EXPECT_EQ(rec.FIRMA, "Erste");
}

TEST_F(MandRecTest, DerivedFields) {
    struct Case {
        const char* einUeb;
        const char* bilanMon;
        const char* gewinn;
        const char* verlust;
        int month;
    };
    // Only a capital "U" selects the surplus wording; "u", "E" and an empty text give profit and
    // loss. The month is read with blanks allowed, so " 4" is 4, and whatever is not a number from
    // 1 to 12 falls back to 12.
    const Case cases[] = {
        {"E", "", "Gewinn", "Verlust", 12},
        {"U", "7", "Einnahmenüberschuss", "Werbungskostenüberschuss", 7},
        {"", "12", "Gewinn", "Verlust", 12},
        {"u", " 4", "Gewinn", "Verlust", 4},
        {"E", "ab", "Gewinn", "Verlust", 12},
        {"E", "13", "Gewinn", "Verlust", 12},
        {"E", "0", "Gewinn", "Verlust", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.einUeb) + "/" + c.bilanMon);
        TMandRec r;
        r.EIN_UEB = c.einUeb;
        r.BILAN_MON = c.bilanMon;
        r.FNR = "012";
        r.FIRMA = "Firma mit einem sehr langen Namen";
        r.PLZ = "1010";
        r.ORT = "Wien-Innere Stadt";
        FillMandDerived(r);
        EXPECT_EQ(r.GewinnText, c.gewinn);
        EXPECT_EQ(r.VerlustText, c.verlust);
        EXPECT_EQ(r.BilanMonth, c.month);
        // Four characters of number and blank plus the first 30 of the name. PlzOrt is cut as a
        // whole, so "1010 " leaves 15 characters for the town.
        EXPECT_EQ(r.FnrFirma, "012 Firma mit einem sehr langen Na"); // 34 characters
        EXPECT_EQ(r.PlzOrt, "1010 Wien-Innere Sta");                 // 20 characters
    }
}

TEST(MandRecNumbers, OnlyThreeDigitNumbersFromOneNameAClient) {
    // Three digits are not enough on their own, as "000" is refused. The last entry consists of
    // Arabic-Indic digits, which QChar::isDigit would accept, so the check has to be limited to 0
    // to 9.
    const struct {
        const char* fnr;
        bool valid;
    } cases[] = {{"001", true},  {"999", true},  {"042", true},  {"000", false},
                 {"", false},    {"1", false},   {"01", false},  {"0001", false},
                 {"ab1", false}, {"../", false}, {"0 1", false}, {"١٢٣", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidFNr(QString::fromUtf8(c.fnr)), c.valid) << c.fnr;
}
