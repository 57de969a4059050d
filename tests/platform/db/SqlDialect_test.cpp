#include "platform/db/SqlDialect.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

// Tables as the connection names them after resolution: bookings "u1", accounts "o1", clients "e1".
std::vector<SqlColumn> Schema(const QString& table) {
    if (table == "u1")
        return {{"KNR", 'C'}, {"BBA", 'C'}, {"BZZ", 'C'}, {"BBN", 'C'}, {"BDA", 'D'},
                {"BBD", 'D'}, {"BMO", 'C'}, {"BTE", 'C'}, {"BBR", 'N'}, {"BST", 'N'},
                {"BM1", 'N'}, {"UID", 'C'}, {"BSZ", 'C'}, {"REC", 'N'}};
    if (table == "o1")
        return {{"KNR", 'C'}, {"KBE", 'C'}, {"GNR", 'C'}, {"M_KONTO", 'L'}};
    if (table == "e1")
        return {{"FNR", 'C'}, {"FIRMA", 'C'}, {"CHANGE_Y", 'N'}};
    return {};
}

struct Case {
    const char* in;
    const char* out;
};

} // namespace

TEST(SqlDialect, TranslatesTheXBaseConstructs) {
    const Case cases[] = {
        // CONVERT
        {R"(SELECT MAX(CONVERT(bmo, SQL_NUMERIC)) AS max_mon, MIN(CONVERT(bmo, SQL_NUMERIC)) AS min_mon FROM "u1";)",
         R"(SELECT MAX(CAST(bmo AS NUMERIC)) AS max_mon, MIN(CAST(bmo AS NUMERIC)) AS min_mon FROM "u1";)"},
        {R"(SELECT MAX(CONVERT(BDA, SQL_DATE)) AS max_date FROM "u1";)",
         R"(SELECT MAX(BDA) AS max_date FROM "u1";)"},
        {R"(SELECT * FROM "u1" u WHERE CONVERT(u.knr,SQL_NUMERIC) BETWEEN :MinKnr AND :MaxKnr)",
         R"(SELECT * FROM "u1" u WHERE CAST(u.knr AS NUMERIC) BETWEEN :MinKnr AND :MaxKnr)"},
        {"SELECT CONVERT(bbr, SQL_CHAR) FROM \"u1\"", "SELECT CAST(bbr AS TEXT) FROM \"u1\""},
        {"SELECT CONVERT(bbr, SQL_INTEGER), CONVERT(bmo, SQL_DOUBLE) FROM \"u1\"",
         "SELECT CAST(bbr AS INTEGER), CAST(bmo AS REAL) FROM \"u1\""},
        {"SELECT convert( bmo , sql_numeric ) FROM \"u1\"", "SELECT CAST(bmo AS NUMERIC) FROM \"u1\""},
        // EXTRACT, TRIM, SUBSTRING, UCASE
        {R"(SELECT SUM(bbr) FROM "u1" WHERE (EXTRACT(MONTH FROM bda) < 3) AND (EXTRACT(YEAR FROM bbd) = 2024))",
         R"(SELECT SUM(bbr) FROM "u1" WHERE (MONTH(bda) < 3) AND (YEAR(bbd) = 2024))"},
        {R"(SELECT * FROM "u1" u WHERE EXTRACT(MONTH FROM u.bda) BETWEEN 1 AND 3;)",
         R"(SELECT * FROM "u1" u WHERE MONTH(u.bda) BETWEEN 1 AND 3;)"},
        {"SELECT extract(day from bda) FROM \"u1\"", "SELECT DAY(bda) FROM \"u1\""},
        {"SELECT TRIM(LEADING FROM knr) FROM \"u1\"", "SELECT LTRIM(knr) FROM \"u1\""},
        {"SELECT TRIM(TRAILING '0' FROM knr), TRIM(knr) FROM \"u1\"",
         "SELECT RTRIM(knr, '0'), TRIM(knr) FROM \"u1\""},
        {"SELECT SUBSTRING(bte FROM 2 FOR 3), SUBSTRING(bte, 1, 2) FROM \"u1\"",
         "SELECT SUBSTR(bte, 2, 3), SUBSTR(bte, 1, 2) FROM \"u1\""},
        {"SELECT UCASE(bte) FROM \"u1\" ORDER BY UPPER(bte)",
         "SELECT UPPER(bte) FROM \"u1\" ORDER BY UPPER(bte)"},
        // IS [NOT] NULL
        {R"(SELECT bsz FROM "u1" WHERE bsz IS NOT NULL AND (bsz IN ('E','G')) GROUP BY bsz;)",
         R"(SELECT bsz FROM "u1" WHERE NOT EMPTY(bsz) AND (bsz IN ('E','G')) GROUP BY bsz ORDER BY bsz;)"},
        {R"(SELECT * FROM "u1" U WHERE (u.uid IS NULL) AND (bbd is  null))",
         R"(SELECT * FROM "u1" U WHERE (EMPTY(u.uid)) AND (EMPTY(bbd)))"},
        {"SELECT * FROM \"u1\" WHERE UPPER(bte) IS NOT NULL",
         "SELECT * FROM \"u1\" WHERE NOT EMPTY(UPPER(bte))"},
        // + between texts
        {R"(SELECT fnr, '['+fnr+'] '+firma AS firm FROM "e1" ORDER BY UPPER(firma))",
         R"(SELECT fnr, '['||fnr||'] '||firma AS firm FROM "e1" ORDER BY UPPER(firma))"},
        {R"(SELECT fnr+' - '+firma AS fnr_long FROM "e1" WHERE (fnr = '001'))",
         R"(SELECT fnr||' - '||firma AS fnr_long FROM "e1" WHERE (fnr = '001'))"},
        {R"(SELECT u.knr, u.bba+u.bzz+u.bbn AS beleg, o.kbe FROM "u1" u LEFT OUTER JOIN "o1" o ON (u.knr = o.knr))",
         R"(SELECT u.knr, u.bba||u.bzz||u.bbn AS beleg, o.kbe FROM "u1" u LEFT OUTER JOIN "o1" o ON (u.knr = o.knr))"},
        {R"(SELECT (SUM(bbr)+SUM(bst)) AS total, bbr + bst, bbr + 1, rec+1 FROM "u1")",
         R"(SELECT (SUM(bbr)+SUM(bst)) AS total, bbr + bst, bbr + 1, rec+1 FROM "u1")"},
        {"SELECT (knr) + 'x', UPPER(bte) + bba, MAX(knr) + '!' FROM \"u1\"",
         "SELECT (knr) || 'x', UPPER(bte) || bba, MAX(knr) || '!' FROM \"u1\""},
        {"SELECT \"u1\".knr + o.kbe FROM \"u1\", \"o1\" o",
         "SELECT \"u1\".knr || o.kbe FROM \"u1\", \"o1\" o"},
        // date literals
        {R"(SELECT SUM(u.bst) AS betrag FROM "u1" u WHERE u.bda >= '01.02.2024' AND u.bda <= '29.02.2024')",
         R"(SELECT SUM(u.bst) AS betrag FROM "u1" u WHERE u.bda >= '2024-02-01' AND u.bda <= '2024-02-29')"},
        {"SELECT * FROM \"u1\" WHERE bda BETWEEN '1.1.2024' AND '31.12.2024'",
         "SELECT * FROM \"u1\" WHERE bda BETWEEN '2024-01-01' AND '2024-12-31'"},
        {"SELECT * FROM \"u1\" WHERE bte = '01.02.2024' OR '03.04.2024' = bte OR bte LIKE '05.06.2024'",
         "SELECT * FROM \"u1\" WHERE bte = '01.02.2024' OR '03.04.2024' = bte OR bte LIKE '05.06.2024'"},
        {"SELECT * FROM \"u1\" WHERE bte BETWEEN '01.02.2024' AND '03.04.2024'",
         "SELECT * FROM \"u1\" WHERE bte BETWEEN '01.02.2024' AND '03.04.2024'"},
        {"SELECT * FROM \"u1\" WHERE bda IN ('01.02.2024') OR bte IN ('01.02.2024') OR bte NOT IN "
         "('01.02.2024')",
         "SELECT * FROM \"u1\" WHERE bda IN ('2024-02-01') OR bte IN ('01.02.2024') OR bte NOT IN "
         "('01.02.2024')"},
        {"SELECT * FROM \"u1\" WHERE bda = '31.02.2024' OR bda = '1.2.24'",
         "SELECT * FROM \"u1\" WHERE bda = '31.02.2024' OR bda = '1.2.24'"},
        {"INSERT INTO \"u1\" (KNR, BDA, BTE, BBR) VALUES ('9997', '15.03.2024', '01.01.2024', 1.5)",
         "INSERT INTO \"u1\" (KNR, BDA, BTE, BBR) VALUES ('9997', '2024-03-15', '01.01.2024', 1.5)"},
        {"INSERT INTO \"o1\" VALUES ('01.01.2024', '02.01.2024', '  1', True)",
         "INSERT INTO \"o1\" VALUES ('01.01.2024', '02.01.2024', '  1', 1)"},
        {"UPDATE \"u1\" SET bte = '01.01.2024', bda = '02.01.2024' WHERE (knr = '1000')",
         "UPDATE \"u1\" SET bte = '01.01.2024', bda = '2024-01-02' WHERE (knr = '1000')"},
        // a parenthesised assignment list after SET
        {"UPDATE \"o1\" SET (KL1 = False) WHERE (knr = '1')",
         "UPDATE \"o1\" SET  KL1 = 0  WHERE (knr = '1')"},
        {"UPDATE \"o1\" SET (KL1 = True, KBE = 'a(b)');", "UPDATE \"o1\" SET  KL1 = 1, KBE = 'a(b)' ;"},
        {"UPDATE \"u1\" SET bbr = (bbr + 1) WHERE (knr = '1')",
         "UPDATE \"u1\" SET bbr = (bbr + 1) WHERE (knr = '1')"},
        {"SELECT * FROM \"u1\" WHERE CONVERT(bda, SQL_DATE) >= CONVERT('01.02.2024', SQL_DATE)",
         "SELECT * FROM \"u1\" WHERE bda >= '2024-02-01'"},
        // texts compare as if padded with blanks
        {"SELECT * FROM \"u1\" WHERE (bsz = ' ') OR (knr <> '10  ') OR bba BETWEEN 'A ' AND 'B  ' OR "
         "bsz IN ('V ', ' ') OR 'x ' = bte",
         "SELECT * FROM \"u1\" WHERE (bsz = '') OR (knr <> '10') OR bba BETWEEN 'A' AND 'B' OR "
         "bsz IN ('V', '') OR 'x' = bte"},
        {"UPDATE \"u1\" SET bsz = ' ', bte = '  a  ' WHERE bte LIKE 'a %' AND bbr = '1 ' AND ' 1' = knr",
         "UPDATE \"u1\" SET bsz = '', bte = '  a' WHERE bte LIKE 'a %' AND bbr = '1 ' AND ' 1' = knr"},
        {"INSERT INTO \"u1\" (KNR, BTE) VALUES ('1 ', ' x ')",
         "INSERT INTO \"u1\" (KNR, BTE) VALUES ('1 ', ' x ')"},
        // True / False
        {"SELECT * FROM \"o1\" WHERE (m_konto = True) OR (m_konto = false)",
         "SELECT * FROM \"o1\" WHERE (m_konto = 1) OR (m_konto = 0)"},
        // nothing inside literals, quoted names or comments changes
        {"SELECT 'a + b IS NULL True 01.02.2024' + bte FROM \"u1\" -- x IS NULL\n",
         "SELECT 'a + b IS NULL True 01.02.2024' || bte FROM \"u1\" -- x IS NULL\n"},
        {"SELECT \"IS NULL\" FROM \"/data/CONVERT(x, SQL_DATE).DBF\"",
         "SELECT \"IS NULL\" FROM \"/data/CONVERT(x, SQL_DATE).DBF\""},
        {"SELECT 'it''s' + bte FROM \"u1\"", "SELECT 'it''s' || bte FROM \"u1\""},
        // statements without anything to map pass unchanged
        {R"(SELECT r.bba, SUM(u.bbr_h1) AS ein FROM "u1" u RIGHT OUTER JOIN "r1" r ON (u.bba = r.bba) GROUP BY r.bba)",
         R"(SELECT r.bba, SUM(u.bbr_h1) AS ein FROM "u1" u RIGHT OUTER JOIN "r1" r ON (u.bba = r.bba) GROUP BY r.bba ORDER BY r.bba)"},
        {"DELETE FROM \"u1\" WHERE (bm1 > 97)", "DELETE FROM \"u1\" WHERE (bm1 > 97)"},
        // grouped rows come in the order of their groups
        {"SELECT MONTH(bda) as Mon, YEAR(bda) as Jahr FROM \"u1\" GROUP BY jahr, Mon",
         "SELECT MONTH(bda) as Mon, YEAR(bda) as Jahr FROM \"u1\" GROUP BY jahr, Mon ORDER BY jahr, Mon"},
        {"SELECT knr FROM \"u1\" GROUP BY knr HAVING COUNT(*) > 1 ;",
         "SELECT knr FROM \"u1\" GROUP BY knr HAVING COUNT(*) > 1 ORDER BY knr ;"},
        {"SELECT knr FROM \"u1\" GROUP BY knr ORDER BY knr DESC",
         "SELECT knr FROM \"u1\" GROUP BY knr ORDER BY knr DESC"},
        {"SELECT * FROM (SELECT knr FROM \"u1\" GROUP BY knr) x",
         "SELECT * FROM (SELECT knr FROM \"u1\" GROUP BY knr) x"},
        {"INSERT INTO \"o1\" (KNR) SELECT knr FROM \"u1\" GROUP BY knr",
         "INSERT INTO \"o1\" (KNR) SELECT knr FROM \"u1\" GROUP BY knr"},
        {"", ""},
        {"SELECT (", "SELECT ("},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateDialect(c.in, Schema), QString(c.out)) << c.in;
}

TEST(SqlDialect, WithoutSchemaOnlyLiteralsDecideTheConcatenation) {
    EXPECT_EQ(TranslateDialect("SELECT a + b, a + 'x' FROM t"), "SELECT a + b, a || 'x' FROM t");
    EXPECT_EQ(TranslateDialect("SELECT * FROM t WHERE d = '24.12.2024'"),
              "SELECT * FROM t WHERE d = '2024-12-24'");
}

TEST(SqlDialect, TokensJoinBackToTheStatement) {
    const QString sql =
        "SELECT u.knr,'it''s' AS \"a\"\"b\", 1.5e3, :Par -- c\n/* d */ FROM \"X.DBF\" u WHERE a<>b";
    const auto tokens = TokenizeSql(sql);
    QString joined;
    for (const SqlToken& t : tokens)
        joined += t.text;
    EXPECT_EQ(joined, sql);

    std::vector<std::pair<SqlToken::Kind, QString>> significant;
    for (const SqlToken& t : tokens)
        if (t.kind != SqlToken::Space)
            significant.emplace_back(t.kind, t.text);
    const std::vector<std::pair<SqlToken::Kind, QString>> expected = {
        {SqlToken::Word, "SELECT"}, {SqlToken::Word, "u"},
        {SqlToken::Punct, "."},     {SqlToken::Word, "knr"},
        {SqlToken::Punct, ","},     {SqlToken::String, "'it''s'"},
        {SqlToken::Word, "AS"},     {SqlToken::Quoted, "\"a\"\"b\""},
        {SqlToken::Punct, ","},     {SqlToken::Number, "1.5e3"},
        {SqlToken::Punct, ","},     {SqlToken::Param, ":Par"},
        {SqlToken::Word, "FROM"},   {SqlToken::Quoted, "\"X.DBF\""},
        {SqlToken::Word, "u"},      {SqlToken::Word, "WHERE"},
        {SqlToken::Word, "a"},      {SqlToken::Punct, "<>"},
        {SqlToken::Word, "b"},
    };
    EXPECT_EQ(significant, expected);
    EXPECT_EQ(tokens[10].Unquoted(), "a\"b");
}

TEST(SqlDialect, FindsTablesAndAliases) {
    struct TableCase {
        const char* sql;
        std::vector<std::pair<QString, QString>> tables; // name, alias
    };
    const TableCase cases[] = {
        {"SELECT * FROM \"A.DBF\"", {{"A.DBF", ""}}},
        {"SELECT * FROM \"A.DBF\" u WHERE EXTRACT(MONTH FROM u.bda) = 1", {{"A.DBF", "u"}}},
        {"SELECT * FROM \"a\" o,\"b\" p WHERE (p.gnr = o.gnr)", {{"a", "o"}, {"b", "p"}}},
        {"SELECT * FROM \"a\" U LEFT OUTER JOIN \"b\" AS o ON (u.knr = o.knr) RIGHT JOIN \"c\" ON 1",
         {{"a", "U"}, {"b", "o"}, {"c", ""}}},
        {"INSERT INTO \"t\" SELECT * FROM \"s\" WHERE (knr = '9998')", {{"t", ""}, {"s", ""}}},
        {"INSERT INTO \"t\" (a, b) VALUES (1, 2)", {{"t", ""}}},
        {"UPDATE \"t\" SET a = 1 WHERE b IN (SELECT b FROM \"s\" x)", {{"t", ""}, {"s", "x"}}},
        {"DELETE FROM \"t\";", {{"t", ""}}},
        {"SELECT TRIM(LEADING FROM x), SUBSTRING(y FROM 2) FROM \"t\"", {{"t", ""}}},
        {"CREATE TABLE \"new.dbf\" (a char(2))", {{"new.dbf", ""}}},
    };
    for (const TableCase& c : cases) {
        std::vector<std::pair<QString, QString>> found;
        for (const SqlTableRef& ref : FindSqlTables(TokenizeSql(c.sql)))
            found.emplace_back(ref.name, ref.alias);
        EXPECT_EQ(found, c.tables) << c.sql;
    }
}

TEST(SqlDialect, StatementKindAndQuoting) {
    EXPECT_EQ(SqlStatementKind("  select 1"), "SELECT");
    EXPECT_EQ(SqlStatementKind("-- note\nINSERT INTO x VALUES (1)"), "INSERT");
    EXPECT_EQ(SqlStatementKind("(SELECT 1)"), "SELECT");
    EXPECT_EQ(SqlStatementKind("  "), "");
    EXPECT_EQ(QuoteSqlString("O'Brien"), "'O''Brien'");
    EXPECT_EQ(QuoteSqlName("a\"b"), "\"a\"\"b\"");
}
