#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace db;
using testsupport::TempFolder;

namespace {

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        con = std::make_unique<Connection>(tmp.path());
        con->Execute("CREATE TABLE \"T.DBF\" (KNR char(4), TXT char(20), BBR numeric(10,2), N numeric(3,0), "
                     "BDA date, OK logical)");
        con->Execute("INSERT INTO \"T.DBF\" VALUES ('1000', 'eins', 1.5, 7, '2024-01-31', True)");
        con->Execute("INSERT INTO \"T.DBF\" VALUES ('2000', ' 42', -2.25, NULL, NULL, False)");
        con->Execute("INSERT INTO \"T.DBF\" VALUES ('3000', 'Öl', 1000000, 999, '29.02.2024', NULL)");
    }
    TempFolder tmp;
    std::unique_ptr<Connection> con;
};

} // namespace

TEST_F(QueryTest, NavigatesTheRowsInDeliveryOrder) {
    Query q(*con, "SELECT knr FROM \"T.DBF\" ORDER BY knr DESC");
    EXPECT_FALSE(q.active());
    q.Open();
    EXPECT_TRUE(q.active());
    EXPECT_EQ(q.RecordCount(), 3);
    QStringList seen;
    for (q.First(); !q.Eof(); q.Next())
        seen << q.AsString("KNR");
    EXPECT_EQ(seen, (QStringList{"3000", "2000", "1000"}));
    EXPECT_EQ(q.RecNo(), 2); // Next at the last row sets Eof and stays
    seen.clear();
    for (q.Last(); !q.Bof(); q.Prior())
        seen << q.AsString("knr");
    EXPECT_EQ(seen, (QStringList{"1000", "2000", "3000"}));
    q.MoveTo(1);
    EXPECT_EQ(q.AsString("Knr"), "2000");
    EXPECT_FALSE(q.Eof());
    EXPECT_FALSE(q.Bof());

    q.SetSql("SELECT * FROM \"T.DBF\" WHERE knr = 'none'");
    EXPECT_FALSE(q.active());
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.Bof());
    EXPECT_TRUE(q.FieldByName("KNR").isNull());
    EXPECT_EQ(q.FieldIndex("bda"), 4);
    EXPECT_EQ(q.FieldNames(), (QStringList{"KNR", "TXT", "BBR", "N", "BDA", "OK"}));
}

TEST_F(QueryTest, ValueHelpers) {
    Query q(*con, "SELECT * FROM \"T.DBF\" ORDER BY rowid");
    q.Open();
    EXPECT_EQ(q.AsInteger("N"), 7);
    EXPECT_EQ(q.AsInteger("BBR"), 2); // rounds
    EXPECT_DOUBLE_EQ(q.AsFloat("BBR"), 1.5);
    EXPECT_EQ(q.AsDate("BDA"), QDate(2024, 1, 31));
    EXPECT_EQ(q.AsString("BDA"), "31.01.2024");
    EXPECT_TRUE(q.AsBool("OK"));
    EXPECT_EQ(q.AsString("OK"), "True");
    EXPECT_THROW(q.AsInteger("TXT"), AppException);
    try {
        q.FieldByName("NOPE");
        ADD_FAILURE() << "no error";
    } catch (const AppException& e) {
        EXPECT_TRUE(e.message().contains("NOPE"));
    }
    q.Next();
    EXPECT_EQ(q.AsInteger("TXT"), 42); // text that is a number
    EXPECT_EQ(q.AsInteger("N"), 0);    // blank
    EXPECT_DOUBLE_EQ(q.AsFloat("BDA"), 0);
    EXPECT_FALSE(q.AsDate("BDA").isValid());
    EXPECT_TRUE(q.IsNull("BDA"));
    EXPECT_FALSE(q.AsBool("OK"));
    EXPECT_EQ(q.AsString("BBR"), "-2,25"); // the user's decimal separator

    Query closed(*con, "SELECT * FROM \"T.DBF\"");
    EXPECT_THROW(closed.FieldByName("KNR"), AppException);
}

TEST_F(QueryTest, ExecSqlAnswersRowsAffected) {
    Query q(*con);
    q.SetSql("UPDATE \"T.DBF\" SET txt = :Txt WHERE bbr > :Min");
    q.SetParam(":Txt", "neu");
    q.SetParam("MIN", 0);
    EXPECT_EQ(q.ExecSQL(), 2);
    EXPECT_EQ(q.Param("txt"), QVariant("neu"));
    q.SetSql("DELETE FROM \"T.DBF\" WHERE txt = 'neu'");
    EXPECT_EQ(q.ExecSQL(), 2);
    q.SetSql("CREATE TABLE \"U.DBF\" (A char(1))");
    EXPECT_EQ(q.ExecSQL(), 0);
    EXPECT_TRUE(QFileInfo::exists(tmp.file("U.DBF")));
}

TEST_F(QueryTest, SaveToTableKeepsSourceFieldsAndSizesComputedOnes) {
    Query q(*con, "SELECT knr, txt + '-' + knr AS label, bbr * 2 AS twice, n, COUNT(*) AS cnt, bda, ok, "
                  "MAX(bda) AS last FROM \"T.DBF\" GROUP BY knr ORDER BY knr");
    q.Open();
    q.SaveToTable("TMP_1.DBF");
    auto file = DbfFile::Open(tmp.file("TMP_1.DBF"));
    QStringList layout;
    for (const FieldDef& f : file->fields())
        layout << QStringLiteral("%1 %2(%3,%4)").arg(f.name).arg(QChar(f.type)).arg(f.width).arg(f.decimals);
    EXPECT_EQ(layout, (QStringList{"KNR C(4,0)", "LABEL C(9,0)", "TWICE N(11,2)", "N N(3,0)", "CNT N(10,0)",
                                   "BDA D(8,0)", "OK L(1,0)", "LAST D(8,0)"}));
    ASSERT_EQ(file->RecordCount(), 3u);
    QByteArray raw;
    ASSERT_TRUE(file->ReadRecord(3, raw));
    EXPECT_EQ(file->Value(raw.constData(), 1), QVariant(QString("Öl-3000")));
    EXPECT_EQ(file->Value(raw.constData(), 2), QVariant(2000000.0));
    EXPECT_EQ(file->Value(raw.constData(), 5), QVariant(QDate(2024, 2, 29)));
    ASSERT_TRUE(file->ReadRecord(2, raw));
    EXPECT_TRUE(file->Value(raw.constData(), 3).isNull());
    EXPECT_EQ(file->Value(raw.constData(), 6), QVariant(false));
    file.reset();

    // the next run replaces the temporary table, and it reads back through SQL
    q.SetSql("SELECT knr FROM \"T.DBF\" WHERE knr = '2000'");
    q.Open();
    q.SaveToTable("tmp_1.dbf");
    Query back(*con, "SELECT * FROM \"TMP_1.DBF\"");
    back.Open();
    EXPECT_EQ(back.RecordCount(), 1);
    EXPECT_EQ(back.FieldCount(), 1);
    EXPECT_EQ(back.AsString("KNR"), "2000");
}
