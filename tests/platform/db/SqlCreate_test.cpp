#include "platform/base/AppException.h"
#include "platform/db/SqlCreate.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

QString Describe(const std::vector<FieldDef>& fields) {
    QStringList parts;
    for (const FieldDef& f : fields)
        parts << QStringLiteral("%1 %2(%3,%4)").arg(f.name).arg(QChar(f.type)).arg(f.width).arg(f.decimals);
    return parts.join(", ");
}

int Signature(const std::vector<FieldDef>& fields) {
    int length = 1;
    for (const FieldDef& f : fields)
        length += f.width;
    return int(fields.size()) + length;
}

} // namespace

TEST(SqlCreate, ReadsTheFieldList) {
    struct Case {
        const char* sql;
        const char* table;
        const char* fields;
    };
    const Case cases[] = {
        {"CREATE TABLE \"A001Y24P.DBF\"(GNR char( 3), GBE char(30), GART char(1), BETRAG numeric(12,2))",
         "A001Y24P.DBF", "GNR C(3,0), GBE C(30,0), GART C(1,0), BETRAG N(12,2)"},
        {"create table \"/tmp/x/T.DBF\" ( a CHAR(2) , b Numeric( 5 ) ,c date,d LOGICAL ) ;", "/tmp/x/T.DBF",
         "A C(2,0), B N(5,0), C D(8,0), D L(1,0)"},
        {"CREATE TABLE T (x character(4), y decimal(6,1), z float(10,3), i integer, b boolean, \"q\" "
         "varchar(9))",
         "T", "X C(4,0), Y N(6,1), Z F(10,3), I N(11,0), B L(1,0), Q C(9,0)"},
        {"CREATE TABLE dir\\T.DBF (x char(1))", "dir\\T.DBF", "X C(1,0)"},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseCreateTable(c.sql);
        ASSERT_TRUE(parsed) << c.sql;
        EXPECT_EQ(parsed->table, c.table) << c.sql;
        EXPECT_EQ(Describe(parsed->fields), c.fields) << c.sql;
    }
}

TEST(SqlCreate, TheClientMasterTextHasItsSignature) {
    const auto parsed = ParseCreateTable(
        "CREATE TABLE \"EAFSTAXY.DBF\"(FNR         char( 3), FIRMA       char(30), FIRMA_2     char(30), "
        "FIRMA_3     char(30), FNR_H       char( 1), STRASSE     char(30), PLZ         char( 4), ORT         "
        "char(15), TELEFON     char(20), FAX         char(20), EMAIL       char(45), E_BIC       char(11), "
        "E_IBAN      char(24), E_BEZEICH   char(40), F_BIC       char(11), F_IBAN      char(24), F_BEZEICH   "
        "char(40), FI_NR       char( 2), FI_AMT      char(36), STNR        char( 8), REF         char( 5), "
        "UID_NR      char(11), BILAN_MON   char( 2), LAST_YEAR   char( 4), CHANGE_Y    numeric( 4,0), "
        "BRU_NET     "
        "char( 1), EIN_UEB     char( 1), SOLL_IST    char( 1), CURR        char( 3), KUM_PROZ    numeric( "
        "5,2), "
        "M_TEILW     logical, M_KONTO     logical, ERI_W       logical, M_GAST      logical, BED_PROZ    "
        "numeric( "
        "5,2), P_COUNT     numeric( 3,0), PASSW       char(12), FM0         logical, FM1         logical, "
        "FM2   "
        "      logical, FM3         logical, FM4         logical, FM5         logical, FM6         logical, "
        "FM7  "
        "       logical, FM8         logical, FM9         logical)");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->fields.size(), 47u);
    EXPECT_EQ(Signature(parsed->fields), 543);
}

TEST(SqlCreate, OtherStatementsAreNotTaken) {
    EXPECT_FALSE(ParseCreateTable("SELECT * FROM \"CREATE TABLE.DBF\""));
    EXPECT_FALSE(ParseCreateTable("CREATE VIRTUAL TABLE x USING dbf('a')"));
    EXPECT_FALSE(ParseCreateTable("CREATE INDEX i ON t(a)"));
    EXPECT_FALSE(ParseDropTable("DELETE FROM \"T.DBF\""));
}

TEST(SqlCreate, MalformedTextsAreRefusedNamingTheStatement) {
    const char* const bad[] = {
        "CREATE TABLE \"T.DBF\"",
        "CREATE TABLE \"T.DBF\" ()",
        "CREATE TABLE \"T.DBF\" (a char)",
        "CREATE TABLE \"T.DBF\" (a char(x))",
        "CREATE TABLE \"T.DBF\" (a memo)",
        "CREATE TABLE \"T.DBF\" (a numeric(5,2,1))",
        "CREATE TABLE \"T.DBF\" (a date(8))",
        "CREATE TABLE \"T.DBF\" (a char(2) b char(2))",
        "CREATE TABLE \"T.DBF\" (a char(2)) garbage",
        "CREATE TABLE \"T.DBF\" (a char(2)",
    };
    for (const char* sql : bad) {
        try {
            ParseCreateTable(sql);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const AppException& e) {
            EXPECT_TRUE(e.message().contains(sql)) << e.message().toStdString();
        }
    }
}

TEST(SqlCreate, DropTable) {
    auto drop = ParseDropTable("drop table \"X.DBF\";");
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->table, "X.DBF");
    EXPECT_FALSE(drop->ifExists);
    drop = ParseDropTable("DROP TABLE IF EXISTS \"/a/b/X.DBF\"");
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->table, "/a/b/X.DBF");
    EXPECT_TRUE(drop->ifExists);
    EXPECT_THROW(ParseDropTable("DROP TABLE"), AppException);
    EXPECT_THROW(ParseDropTable("DROP TABLE \"a\" \"b\""), AppException);
}
