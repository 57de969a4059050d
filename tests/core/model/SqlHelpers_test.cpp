/*
 * Runs the SQL helpers against a real DBF table in a temporary folder and compares the returned
 * counts, sums and flags with values worked out from three known rows. The fixture builds that
 * table anew before each of its tests, so a test may update, delete or rename rows freely. Where a
 * message or question is expected, a ScriptedMessages object is put in scope first; it gives the
 * scripted answers and records the texts. MakeWhere and CurrToSqlStr work on values alone and are
 * tested without the fixture.
 */
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/system/Format.h"
#include "platform/ui/WaitCursor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::ScriptedMessages;
using testsupport::TempFolder;

namespace {

// A small accounts table: three accounts, one of them with a quote in its text.
class SqlHelpersTest : public ::testing::Test {
protected:
    // The order of the inserts fixes the record numbers: 1000, 2000 and 3000 become records 1, 2
    // and 3, which the rename test relies on.
    void SetUp() override {
        file_ = dir_.file("A001Y24O.DBF");
        db::Connection conn(dir_.path());
        // KST has four decimals, so 12.3456 is stored whole and SqlMaxCurr can be checked to its
        // last digit.
        conn.Execute("CREATE TABLE \"A001Y24O.DBF\"(KNR char( 4), KBE char(40), KBR numeric(15,2), "
                     "KST numeric(15,4), SREC numeric( 5,0))");
        conn.Execute(
            "INSERT INTO \"A001Y24O.DBF\" (knr,kbe,kbr,kst,srec) VALUES ('1000','Kassa',100.50,12.3456,3)");
        conn.Execute(
            "INSERT INTO \"A001Y24O.DBF\" (knr,kbe,kbr,kst,srec) VALUES ('2000','Miete',-20.25,1.5,1)");
        // The doubled quote stores O'Brien with one quote. SREC is 1 here as for account 2000, so
        // three rows hold two different SREC values.
        conn.Execute("INSERT INTO \"A001Y24O.DBF\" (knr,kbe,kbr,kst,srec) VALUES ('3000','O''Brien',0,0,1)");
    }
    TempFolder dir_;
    QString file_;
};

} // namespace

// A condition gets WHERE in front unless its first word is already that keyword, in either case.
// Outer blanks are dropped, and a blank condition stays empty, which the helpers below take as all
// rows.
TEST(MakeWhere, OnlyALeadingKeywordCounts) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"    ", ""},
        {"(knr = '1000')", "WHERE (knr = '1000')"},
        {"  where (knr = '1000')  ", "where (knr = '1000')"},
        {"WHERE(knr = '1')", "WHERE(knr = '1')"},
        {"WHERE knr > '1' ORDER BY knr", "WHERE knr > '1' ORDER BY knr"},
        // "WHERE" inside a value or a word is no keyword
        {"(bte = 'WHERE')", "WHERE (bte = 'WHERE')"},
        {"(bte LIKE '%NOWHERE%')", "WHERE (bte LIKE '%NOWHERE%')"},
        {"(somewhere = 1)", "WHERE (somewhere = 1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeWhere(c.in), c.out) << c.in;
}

TEST_F(SqlHelpersTest, CountSumExistsMax) {
    EXPECT_EQ(SqlCountFile(file_, ""), 3);
    EXPECT_EQ(SqlCountFile(file_, "(knr > '1000')"), 2);
    EXPECT_EQ(SqlCountFile(file_, "WHERE kbe = 'O''Brien'"), 1);
    // 100.50 - 20.25 + 0 = 80.25.
    EXPECT_EQ(SqlSum(file_, "kbr", ""), Money::FromDecimalText("80.25"));
    EXPECT_EQ(SqlSum(file_, "kbr", "(knr = '9999')"), Money::FromDecimalText("0.0")); // matches nothing
    EXPECT_EQ(SqlCountGroups(file_, "srec", ""), 2);
    // The value is passed with its single quote, not doubled as in a WHERE text; the helper has to
    // treat it as plain text. The next check does the same with a text that would match every row
    // if it were read as SQL.
    EXPECT_TRUE(SqlExistsFile(file_, "kbe", "O'Brien"));
    EXPECT_FALSE(SqlExistsFile(file_, "knr", "' OR '1'='1"));
    // Scaled counts ten-thousandths: 12.3456 is 123456, and 1.5 is 15000.
    EXPECT_EQ(SqlMaxCurr(file_, "kst", "").Scaled(), 123456);
    EXPECT_EQ(SqlMaxCurr(file_, "kst", "WHERE (knr = '2000')").Scaled(), 15000);
    EXPECT_EQ(SqlMaxInt(file_, "srec", ""), 3);
}

// Counting and updating treat a missing file as one without rows and return 0, while SqlExistsFile
// raises an AppException that names the file.
TEST_F(SqlHelpersTest, MissingFiles) {
    const QString missing = dir_.file("A001Y24U.DBF");
    // Taken before the call and compared afterwards, so hourglasses shown by earlier tests do not
    // matter.
    const int hourglasses = ui::WaitCursor::ShownCount();
    EXPECT_EQ(SqlCountFile(missing, ""), 0);
    EXPECT_EQ(ui::WaitCursor::ShownCount(), hourglasses); // no statement, no hourglass
    EXPECT_EQ(SqlUpdateFile(missing, "kbr = 0", ""), 0);
    try {
        SqlExistsFile(missing, "knr", "1");
        FAIL() << "no exception";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), QString("Datei '%1' nicht vorhanden").arg(missing));
    }
}

// The steps build on each other: two rows set to 1.00 and the 0 of account 3000 sum to 2.00; the
// delete leaves two rows and the insert makes three again.
TEST_F(SqlHelpersTest, UpdateDeleteInsert) {
    EXPECT_EQ(SqlUpdateFile(file_, "kbr = 1.00", "(knr <= '2000')"), 2);
    EXPECT_EQ(SqlSum(file_, "kbr", ""), Money::FromDecimalText("2.0"));
    EXPECT_EQ(SqlDeleteFile(file_, "(knr = '3000')"), 1);
    SqlInsertFile(file_, "(knr,kbe) VALUES ('4000','Neu')");
    EXPECT_EQ(SqlCountFile(file_, ""), 3);
    EXPECT_TRUE(SqlExistsFile(file_, "knr", "4000"));
}

TEST_F(SqlHelpersTest, RejectedDeleteAndInsertAreReportedAndSwallowed) {
    ScriptedMessages msgs;
    EXPECT_EQ(SqlDeleteFile(file_, "(nosuchfield = 1)"), 0);
    SqlInsertFile(file_, "(nosuchfield) VALUES (1)");
    // An ASSERT, because the next lines index into the list.
    ASSERT_EQ(msgs.texts().size(), 2);
    EXPECT_EQ(msgs.texts()[0], "\"" + file_ + "\"");
    EXPECT_EQ(msgs.texts()[1], "\"" + file_ + "\" (nosuchfield) VALUES (1)");
    EXPECT_EQ(SqlCountFile(file_, ""), 3); // nothing changed
}

// The new value comes before the old one in the arguments. Rows with the old value are counted
// first: none gives true without a question, the answer No gives false and leaves the rows alone,
// Yes changes them.
TEST_F(SqlHelpersTest, UpdateKeyConfirmed) {
    {
        ScriptedMessages msgs;
        EXPECT_TRUE(UpdateKeyConfirmed(file_, "KNR", "5000", "9999")); // no row: no question
        EXPECT_TRUE(msgs.asked().empty());
    }
    {
        ScriptedMessages msgs({ui::BtnNo});
        EXPECT_FALSE(UpdateKeyConfirmed(file_, "knr", "5000", "1000"));
        ASSERT_EQ(msgs.texts().size(), 1);
        EXPECT_EQ(msgs.texts()[0], "Kontonummer : 1 Datensatz von '1000' nach '5000' updaten?");
        EXPECT_TRUE(SqlExistsFile(file_, "knr", "1000"));
    }
    {
        ScriptedMessages msgs({ui::BtnYes});
        EXPECT_TRUE(UpdateKeyConfirmed(file_, "srec", "7", "1"));
        // SREC has no label, so nothing stands before the colon; two rows select the plural form.
        EXPECT_EQ(msgs.texts()[0], " : 2 Datensätze von '1' nach '7' updaten?");
        EXPECT_EQ(SqlCountFile(file_, "(srec = 7)"), 2);
    }
}

TEST_F(SqlHelpersTest, AKeyRenameThatCannotWriteChangesNothingAndSaysWhichTable) {
    {
        // another workstation holds the table for maintenance
        const auto held = db::DbfFile::Open(file_, db::OpenMode::Exclusive);
        ScriptedMessages msgs({ui::BtnYes});
        // The scripted Yes gets past the question, so that the write itself meets the lock.
        const QString error = testsupport::ErrorOf([&] { UpdateKeyConfirmed(file_, "KNR", "5000", "1000"); });
        EXPECT_TRUE(
            error.startsWith("Kontonummer '1000' konnte in \"A001Y24O.DBF\" nicht nach '5000' geändert "
                             "werden."))
            << error.toStdString();
        EXPECT_FALSE(testsupport::ErrorOf([&] { UpdateKeyRows(file_, "KNR", "5000", "1000"); }).isEmpty());
    }
    EXPECT_EQ(SqlCountFile(file_, "(knr = '1000')"), 1);
    EXPECT_EQ(SqlCountFile(file_, "(knr = '5000')"), 0);

    // the rename answers the records it changed, and they go back with RestoreKeyRows
    const std::vector<uint32_t> renamed = UpdateKeyRows(file_, "SREC", "7", "1");
    // Record numbers count from 1. The restore needs them because rows that held 7 already could
    // not be told from renamed ones by value.
    EXPECT_EQ(renamed, (std::vector<uint32_t>{2, 3}));
    RestoreKeyRows(file_, "SREC", "1", renamed);
    EXPECT_EQ(SqlCountFile(file_, "(srec = 1)"), 2);
    EXPECT_EQ(SqlCountFile(file_, "(srec = 7)"), 0);
    EXPECT_EQ(UpdateKeyRows(file_, "KNR", "5000", "9999"), std::vector<uint32_t>{})
        << "no row: nothing to do";
}

TEST(CurrToSqlStr, PointWhateverTheLocale) {
    // The settings are shared by the whole program, so a copy is kept and put back at the end.
    const txt::FormatSettings saved = txt::UserSettings();
    txt::UserSettings().decimalSeparator = ',';
    // 12345000 ten-thousandths are 1234.5000; zeros at the end are dropped, and so is the point
    // when no decimals remain.
    EXPECT_EQ(CurrToSqlStr(Money::FromScaled(12345000)), "1234.5");
    EXPECT_EQ(CurrToSqlStr(Money::FromScaled(-500)), "-0.05");
    EXPECT_EQ(CurrToSqlStr(Money::FromScaled(0)), "0");
    // Every digit of a large amount, where a double's fifteen would round it.
    EXPECT_EQ(CurrToSqlStr(Money::FromScaled(12345678901234567)), "1234567890123.4567");
    txt::UserSettings() = saved;
}
