#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/DbfVTab.h"
#include "platform/db/Query.h"
#include "support/ProcIo.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

using namespace db;
using testsupport::TempFolder;

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const char* const kCreateBookings =
    "CREATE TABLE \"A001Y24U.DBF\"(KNR  char( 4), BBA char( 2), BBN char(4), BDA date, BMO char( 2), "
    "BTE char(30), BBR numeric(12,2), BST numeric( 12, 2), BM1 numeric(3,0), UID char(11), BSZ char(1), "
    "OK logical)";
const char* const kCreateAccounts =
    "create table \"A001Y24O.DBF\" (knr char(4), kbe char(30), gnr char(3), m_konto LOGICAL);";

// A small year: bookings on three accounts, the chart of accounts, a client table; the bookings and
// the accounts have a key column KNR.
class SqlEngine : public ::testing::Test {
protected:
    void SetUp() override {
        SetIndexTagResolver([](const QString& bare) {
            const QChar kind = bare.size() >= 8 ? bare[7].toUpper() : QChar();
            return kind == 'U' || kind == 'O' ? QStringLiteral("KNR") : QString();
        });
        con = std::make_unique<Connection>(tmp.path());
        con->Execute(kCreateBookings);
        con->Execute(kCreateAccounts);
        const char* const inserts[] = {
            "INSERT INTO \"A001Y24U.DBF\" (KNR, BBA, BBN, BDA, BMO, BTE, BBR, BST, BM1, UID, BSZ, OK) VALUES "
            "('1000', 'ER', '0001', '15.01.2024', ' 1', 'Miete Jänner', 1200.00, 200.00, 10, '', 'V', True)",
            "INSERT INTO \"A001Y24U.DBF\" (KNR, BBA, BBN, BDA, BMO, BTE, BBR, BST, BM1, UID, BSZ, OK) VALUES "
            "('1000', 'ER', '0002', '2024-02-10', ' 2', 'O''Brien''s Büro', 60.5, 10.08, 10, 'ATU12345678', "
            "'V', False)",
            "INSERT INTO \"A001Y24U.DBF\" (KNR, BBA, BBN, BDA, BMO, BTE, BBR, BST, BM1, BSZ) VALUES "
            "('2000', 'AR', '0001', '01.03.2024', ' 3', 'Verkauf', 3000, 500, 10, 'U')",
            "INSERT INTO \"A001Y24U.DBF\" (KNR, BBA, BBN, BDA, BMO, BTE, BBR, BST, BM1) VALUES "
            "('3000', 'ER', '0003', '20.03.2024', ' 3', 'Storno', -100, 0, 99)",
            "INSERT INTO \"A001Y24U.DBF\" (KNR, BBA, BBN, BMO, BTE, BBR, BM1) VALUES "
            "('2000', 'AR', '0002', '12', 'ohne Datum', 10, 10)",
            "INSERT INTO \"A001Y24O.DBF\" VALUES ('1000', 'Miete', ' 10', True)",
            "INSERT INTO \"A001Y24O.DBF\" VALUES ('2000', 'Erlöse', ' 20', False)",
            "INSERT INTO \"A001Y24O.DBF\" VALUES ('4000', 'Unbebucht', ' 20', NULL)",
        };
        for (const char* sql : inserts)
            ASSERT_EQ(con->Execute(sql), 1) << sql;
    }
    void TearDown() override { SetIndexTagResolver({}); }

    // The rows of a SELECT, each as "v1|v2|...": numbers with ".", dates dd.MM.yyyy, logicals True/False.
    QStringList Rows(const QString& sql, const QHash<QString, QVariant>& params = {}) {
        Query q(*con, sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList values;
            for (int i = 0; i < q.FieldCount(); ++i)
                values << Text(q.FieldByName(q.FieldName(i)));
            rows << values.join('|');
        }
        return rows;
    }

    static QString Text(const QVariant& v) {
        if (v.isNull())
            return "NULL";
        switch (v.typeId()) {
        case QMetaType::Double:
            return QString::number(v.toDouble(), 'g', 15);
        case QMetaType::QDate:
            return v.toDate().toString("dd.MM.yyyy");
        case QMetaType::Bool:
            return v.toBool() ? "True" : "False";
        default:
            return v.toString();
        }
    }

    TempFolder tmp;
    std::unique_ptr<Connection> con;
};

} // namespace

TEST_F(SqlEngine, InsertedValuesReadBackWithTheirTypes) {
    Query q(*con, "SELECT * FROM \"A001Y24U.DBF\" ORDER BY rowid");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 5);
    EXPECT_EQ(q.FieldCount(), 12);
    EXPECT_EQ(q.FieldByName("knr"), QVariant(QString("1000")));
    EXPECT_EQ(q.FieldByName("BDA"), QVariant(QDate(2024, 1, 15))); // dd.mm.yyyy literal stored as a date
    EXPECT_EQ(q.AsString("bte"), "Miete Jänner");
    EXPECT_DOUBLE_EQ(q.AsFloat("BBR"), 1200.0);
    EXPECT_EQ(q.FieldByName("BM1"), QVariant(qlonglong(10))); // no decimals: an integer
    EXPECT_EQ(q.FieldByName("OK"), QVariant(true));
    EXPECT_EQ(q.FieldByName("UID"), QVariant(QString(""))); // blank text is ''
    EXPECT_EQ(q.AsString("BMO"), " 1");                     // leading blanks stay
    q.Next();
    EXPECT_EQ(q.AsString("BTE"), "O'Brien's Büro");
    EXPECT_EQ(q.AsDate("BDA"), QDate(2024, 2, 10));
    EXPECT_DOUBLE_EQ(q.AsFloat("BST"), 10.08);
    EXPECT_FALSE(q.AsBool("OK"));
    q.Last();
    EXPECT_TRUE(q.FieldByName("BDA").isNull()); // blank date
    EXPECT_TRUE(q.FieldByName("BST").isNull()); // blank number
    EXPECT_TRUE(q.FieldByName("OK").isNull());  // blank logical

    // what went to the file, read by the file layer
    auto file = DbfFile::Open(tmp.file("A001Y24U.DBF"));
    QByteArray raw;
    ASSERT_TRUE(file->ReadRecord(2, raw));
    EXPECT_EQ(file->Value(raw.constData(), file->FieldIndex("BTE")), QVariant(QString("O'Brien's Büro")));
    EXPECT_EQ(file->Value(raw.constData(), file->FieldIndex("BDA")), QVariant(QDate(2024, 2, 10)));
    EXPECT_EQ(file->RawValue(raw.constData(), file->FieldIndex("BBR")), QByteArray("60.50"));
}

TEST_F(SqlEngine, AggregatesAndGroups) {
    EXPECT_EQ(Rows("SELECT SUM(u.bbr) AS bbr, SUM(u.bst) AS bst, COUNT(*) AS recs FROM \"A001Y24U.DBF\" u "
                   "WHERE (u.knr = '1000')"),
              QStringList{"1260.5|210.08|2"});
    EXPECT_EQ(
        Rows("SELECT bba, SUM(bbr) AS s, COUNT(*) AS n FROM \"A001Y24U.DBF\" GROUP BY bba ORDER BY bba"),
        (QStringList{"AR|3010|2", "ER|1160.5|3"}));
    EXPECT_EQ(Rows("SELECT MONTH(bda) as Mon, YEAR(bda) as Jahr FROM \"A001Y24U.DBF\" WHERE bda IS NOT NULL "
                   "GROUP BY jahr, Mon ORDER BY jahr, Mon"),
              (QStringList{"1|2024", "2|2024", "3|2024"}));
    // a sum over nothing is NULL, a count 0
    EXPECT_EQ(Rows("SELECT SUM(bbr) AS s, COUNT(*) AS n FROM \"A001Y24U.DBF\" WHERE knr = '9999'"),
              QStringList{"NULL|0"});
}

TEST_F(SqlEngine, DialectConstructsRunOnTheTables) {
    struct Case {
        const char* sql;
        QStringList rows;
    };
    const Case cases[] = {
        {"SELECT MAX(CONVERT(bmo, SQL_NUMERIC)) AS max_mon, MIN(CONVERT(bmo, SQL_NUMERIC)) AS min_mon "
         "FROM \"A001Y24U.DBF\";",
         {"12|1"}},
        {"SELECT MAX(CONVERT(BDA, SQL_DATE)) AS max_date FROM \"A001Y24U.DBF\";", {"2024-03-20"}},
        {"SELECT SUM(u.bst) AS s FROM \"A001Y24U.DBF\" u WHERE EXTRACT(MONTH FROM u.bda) BETWEEN 2 AND 3;",
         {"510.08"}},
        {"SELECT COUNT(*) AS n FROM \"A001Y24U.DBF\" WHERE (EXTRACT(YEAR FROM bda) = 2024)", {"4"}},
        {"SELECT bbn FROM \"A001Y24U.DBF\" WHERE (uid IS NULL) AND (bsz IS NOT NULL) ORDER BY bbn",
         {"0001", "0001"}},
        {"SELECT bbn FROM \"A001Y24U.DBF\" WHERE bda IS NULL", {"0002"}},
        {"SELECT COUNT(*) AS n FROM \"A001Y24U.DBF\" WHERE (NOT EMPTY(UID))", {"1"}},
        {"SELECT u.knr+'/'+u.bba+u.bbn AS beleg FROM \"A001Y24U.DBF\" u WHERE u.bm1 < 98 ORDER BY beleg",
         {"1000/ER0001", "1000/ER0002", "2000/AR0001", "2000/AR0002"}},
        {"SELECT bbn FROM \"A001Y24U.DBF\" u WHERE u.bda >= '01.02.2024' AND u.bda <= '29.02.2024'",
         {"0002"}},
        {"SELECT TRIM(LEADING FROM bmo) AS m FROM \"A001Y24U.DBF\" WHERE knr = '3000'", {"3"}},
        {"SELECT bbn FROM \"A001Y24U.DBF\" WHERE ok = True", {"0001"}},
        {"SELECT UPPER(bte) AS t FROM \"A001Y24U.DBF\" WHERE bbn = '0002' AND knr = '1000'",
         {"O'BRIEN'S BÜRO"}},
        {"SELECT o.knr, o.kbe, SUM(u.bbr) AS s FROM \"A001Y24O.DBF\" o LEFT OUTER JOIN \"A001Y24U.DBF\" u "
         "ON (u.knr = o.knr) GROUP BY o.knr, o.kbe ORDER BY o.knr",
         {"1000|Miete|1260.5", "2000|Erlöse|3010", "4000|Unbebucht|NULL"}},
        {"SELECT r.knr, COUNT(u.knr) AS n FROM \"A001Y24U.DBF\" u RIGHT OUTER JOIN \"A001Y24O.DBF\" r "
         "ON (u.knr = r.knr) GROUP BY r.knr ORDER BY r.knr",
         {"1000|2", "2000|2", "4000|0"}},
        {"SELECT knr FROM \"A001Y24O.DBF\" WHERE (gnr > '  9') AND m_konto = False", {"2000"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rows(c.sql), c.rows) << c.sql;
}

TEST_F(SqlEngine, NamedParametersBind) {
    EXPECT_EQ(
        Rows("SELECT u.knr, COUNT(u.knr) AS anzahl, SUM(u.bbr)/:divBBR AS brutto FROM \"A001Y24U.DBF\" u "
             "WHERE u.bda BETWEEN :MinDate AND :MaxDate GROUP BY u.knr ORDER BY u.knr",
             {{"divBBR", 2}, {":MINDATE", QDate(2024, 1, 1)}, {"maxdate", QDate(2024, 2, 29)}}),
        QStringList{"1000|2|630.25"});
    EXPECT_EQ(
        Rows("SELECT bbn FROM \"A001Y24U.DBF\" WHERE CONVERT(knr,SQL_NUMERIC) BETWEEN :MinKnr AND :MaxKnr "
             "AND EXTRACT(MONTH FROM bda) BETWEEN :MinMon AND :MaxMon ORDER BY bbn",
             {{"MinKnr", "1500"}, {"MaxKnr", 3000}, {"MinMon", 1}, {"MaxMon", 3}}),
        (QStringList{"0001", "0003"}));
    // a value with quotes goes in whole, never as SQL
    Query insert(*con, "INSERT INTO \"A001Y24O.DBF\" (KNR, KBE) VALUES (:Knr, :Kbe)");
    insert.SetParam("Knr", "5000");
    insert.SetParam("Kbe", "x'); DROP TABLE o; --");
    EXPECT_EQ(insert.ExecSQL(), 1);
    EXPECT_EQ(Rows("SELECT kbe FROM \"A001Y24O.DBF\" WHERE knr = '5000'"),
              QStringList{"x'); DROP TABLE o; --"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM \"A001Y24O.DBF\""), QStringList{"4"});

    Query missing(*con, "SELECT * FROM \"A001Y24O.DBF\" WHERE knr = :Knr");
    EXPECT_THROW(missing.Open(), AppException);
}

TEST_F(SqlEngine, UpdateDeleteAndInsertSelect) {
    EXPECT_EQ(con->Execute("UPDATE \"A001Y24U.DBF\" SET bte = 'Miete', bbr = bbr * 2, bda = '31.01.2024' "
                           "WHERE (knr = '1000') AND (bbn = '0001')"),
              1);
    EXPECT_EQ(
        Rows("SELECT bte, bbr, bda, bst, uid FROM \"A001Y24U.DBF\" WHERE bbn = '0001' AND knr = '1000'"),
        QStringList{"Miete|2400|31.01.2024|200|"});

    EXPECT_EQ(con->Execute("DELETE FROM \"A001Y24U.DBF\" WHERE (bm1 > 97)"), 1);
    EXPECT_EQ(Rows("SELECT COUNT(*) AS n FROM \"A001Y24U.DBF\""), QStringList{"4"});
    // the record is flagged, not removed; rowids stay record numbers
    {
        auto file = DbfFile::Open(tmp.file("A001Y24U.DBF"));
        EXPECT_EQ(file->RecordCount(), 5u);
        QByteArray raw;
        ASSERT_TRUE(file->ReadRecord(4, raw));
        EXPECT_TRUE(DbfFile::IsDeleted(raw.constData()));
    }
    EXPECT_EQ(Rows("SELECT rowid, bbn FROM \"A001Y24U.DBF\" WHERE knr = '2000' ORDER BY rowid"),
              (QStringList{"3|0001", "5|0002"}));

    con->Execute("CREATE TABLE \"COPY.DBF\" (KNR char(4), BBA char(2), BBN char(4), BDA date, BMO char(2), "
                 "BTE char(30), BBR numeric(12,2), BST numeric(12,2), BM1 numeric(3,0), UID char(11), "
                 "BSZ char(1), OK logical)");
    EXPECT_EQ(con->Execute("INSERT INTO \"COPY.DBF\" SELECT * FROM \"A001Y24U.DBF\" WHERE (knr = '1000')"),
              2);
    EXPECT_EQ(con->Execute("INSERT INTO \"COPY.DBF\" SELECT * FROM \"COPY.DBF\""), 2);
    EXPECT_EQ(Rows("SELECT bbn, bda, ok FROM \"copy.dbf\" ORDER BY rowid"),
              (QStringList{"0001|31.01.2024|True", "0002|10.02.2024|False", "0001|31.01.2024|True",
                           "0002|10.02.2024|False"}));
    EXPECT_EQ(con->Execute("DELETE FROM \"COPY.DBF\";"), 4);
    EXPECT_EQ(Rows("SELECT * FROM \"COPY.DBF\""), QStringList{});
}

TEST_F(SqlEngine, WritesThatDoNotFitFailWithTheFileMessage) {
    try {
        con->Execute("UPDATE \"A001Y24U.DBF\" SET bm1 = 12345 WHERE knr = '1000'");
        FAIL() << "no error";
    } catch (const AppException& e) {
        EXPECT_TRUE(e.message().contains("BM1")) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains("UPDATE \"A001Y24U.DBF\" SET bm1")) << "the statement goes to the log";
    }
    EXPECT_EQ(Rows("SELECT DISTINCT bm1 FROM \"A001Y24U.DBF\" WHERE knr = '1000'"), QStringList{"10"});
}

TEST_F(SqlEngine, KeyLookupReadsOnlyTheMatchingRows) {
    // enough bookings that a full scan would show
    for (int i = 0; i < 200; ++i)
        con->Execute(
            QStringLiteral("INSERT INTO \"A001Y24U.DBF\" (KNR, BBR) VALUES ('%1', 1)").arg(5000 + i % 50));
    Rows("SELECT COUNT(*) FROM \"A001Y24U.DBF\" WHERE knr = '1000'"); // the key order is made once

    VTabStats().Reset();
    EXPECT_EQ(Rows("SELECT SUM(u.bbr) AS s, COUNT(*) AS n FROM \"A001Y24U.DBF\" u WHERE (u.knr = '5007')"),
              QStringList{"4|4"});
    EXPECT_EQ(VTabStats().rowsRead.load(), 4u);
    EXPECT_EQ(VTabStats().keyScans.load(), 1u);

    VTabStats().Reset();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM \"A001Y24U.DBF\" WHERE knr >= '5010' AND knr < '5012'"),
              QStringList{"8"});
    EXPECT_EQ(VTabStats().rowsRead.load(), 8u);

    // another column: a full scan, same answer as without the key
    VTabStats().Reset();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM \"A001Y24U.DBF\" WHERE bba = 'ER'"), QStringList{"3"});
    EXPECT_EQ(VTabStats().rowsRead.load(), 205u);
    EXPECT_EQ(VTabStats().keyScans.load(), 0u);

    // a join looks up each account by its key
    VTabStats().Reset();
    EXPECT_EQ(Rows("SELECT u.bbn, o.kbe FROM \"A001Y24U.DBF\" u LEFT OUTER JOIN \"A001Y24O.DBF\" o "
                   "ON (u.knr = o.knr) WHERE u.knr = '2000' ORDER BY u.bbn"),
              (QStringList{"0001|Erlöse", "0002|Erlöse"}));
    EXPECT_LE(VTabStats().rowsRead.load(), 4u);

    // a record number is read directly
    VTabStats().Reset();
    EXPECT_EQ(Rows("SELECT bbn FROM \"A001Y24U.DBF\" WHERE rowid = 3"), QStringList{"0001"});
    EXPECT_EQ(VTabStats().rowsRead.load(), 1u);
    EXPECT_EQ(Rows("SELECT bbn FROM \"A001Y24U.DBF\" WHERE rowid = '5'"), QStringList{"0002"});
    EXPECT_EQ(Rows("SELECT bbn FROM \"A001Y24U.DBF\" WHERE rowid = 999 OR rowid = 0"), QStringList{});

    // a change by the program shows at once: the key order follows the file
    con->Execute("UPDATE \"A001Y24U.DBF\" SET knr = '5007' WHERE knr = '5008'");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM \"A001Y24U.DBF\" u WHERE (u.knr = '5007')"), QStringList{"8"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM \"A001Y24U.DBF\" u WHERE (u.knr = '5008')"), QStringList{"0"});
    // numbers compared with the text key still match as SQLite compares them
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM \"A001Y24U.DBF\" u WHERE u.knr = 5007"), QStringList{"8"});
}

TEST_F(SqlEngine, JoinLooksUpItsInnerRowsWithoutReadingTheFileAgain) {
    for (int i = 0; i < 300; ++i)
        con->Execute(QStringLiteral("INSERT INTO \"A001Y24U.DBF\" (KNR, BBN, BBR) VALUES ('%1', '%2', 1)")
                         .arg(i % 3 == 0   ? "1000"
                              : i % 3 == 1 ? "2000"
                                           : "4711")
                         .arg(i, 4, 10, QChar('0')));
    const QString join = "SELECT o.kbe, COUNT(*) AS n FROM \"A001Y24U.DBF\" u LEFT OUTER JOIN "
                         "\"A001Y24O.DBF\" o ON (u.knr = o.knr) GROUP BY o.kbe ORDER BY o.kbe";
    const QStringList want{"NULL|101", "Erlöse|102", "Miete|102"};
    EXPECT_EQ(Rows(join), want); // the key orders are made
    const qint64 before = testsupport::ProcIo("syscr");
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/io";
    VTabStats().Reset();
    EXPECT_EQ(Rows(join), want);
    // 305 lookups of the chart by its key: the header and the file's status are read once per statement,
    // not once per lookup
    EXPECT_GE(VTabStats().scans.load(), 305u);
    EXPECT_LT(testsupport::ProcIo("syscr") - before, 40);

    // a change through SQL in between is seen by the next statement
    con->Execute("UPDATE \"A001Y24O.DBF\" SET knr = '4711' WHERE knr = '4000'");
    EXPECT_EQ(Rows(join), (QStringList{"NULL|1", "Erlöse|102", "Miete|102", "Unbebucht|100"}));
}

TEST_F(SqlEngine, DeletedRecordsAreInvisible) {
    {
        auto file = DbfFile::Open(tmp.file("A001Y24U.DBF"));
        file->SetDeleted(1, true);
    }
    EXPECT_EQ(Rows("SELECT bbn FROM \"A001Y24U.DBF\" WHERE knr = '1000'"), QStringList{"0002"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM \"A001Y24U.DBF\""), QStringList{"4"});
    // another writer's appends are seen by the next statement
    {
        auto file = DbfFile::Open(tmp.file("A001Y24U.DBF"));
        file->Append({QString("7000")});
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM \"A001Y24U.DBF\""), QStringList{"5"});
    EXPECT_EQ(Rows("SELECT rowid FROM \"A001Y24U.DBF\" WHERE knr = '7000'"), QStringList{"6"});
}

// A refused statement is refused with a message; its text goes to the log, not to the user.
TEST_F(SqlEngine, SqlErrorsKeepTheStatementOutOfTheMessage) {
    const char* const bad[] = {
        "SELECT nosuchcolumn FROM \"A001Y24U.DBF\"",
        "SELECT * FROM \"MISSING.DBF\"",
        "SELEC * FROM \"A001Y24U.DBF\"",
        "SELECT 1; SELECT 2",
    };
    for (const char* sql : bad) {
        Query q(*con, sql);
        try {
            q.Open();
            ADD_FAILURE() << "no error: " << sql;
        } catch (const AppException& e) {
            EXPECT_FALSE(e.message().isEmpty()) << sql;
            EXPECT_FALSE(e.message().contains(sql)) << e.message().toStdString();
        }
    }
}

namespace {

// Sets a file's modification time, seconds from now.
void SetMTime(const QString& path, int secondsFromNow) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += secondsFromNow;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Another program's change: the bytes of a text field written straight into the file, with the
// modification time set as given afterwards.
void WriteBehindTheBack(const QString& path, uint32_t recno, const QString& field, const QByteArray& text,
                        int mtimeFromNow) {
    int offset = 0, width = 0;
    qint64 header = 0, length = 0;
    {
        auto file = DbfFile::Open(path, OpenMode::Shared, true);
        const FieldDef& f = file->fields()[size_t(file->FieldIndex(field))];
        offset = f.offset;
        width = f.width;
        header = file->headerLength();
        length = file->recordLength();
    }
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
    ASSERT_TRUE(raw.seek(header + (recno - 1) * length + offset));
    raw.write(text.leftJustified(width, ' ', true));
    raw.close();
    SetMTime(path, mtimeFromNow);
}

} // namespace

TEST_F(SqlEngine, TablesKeptInMemorySeeChangesByOthers) {
    const QString path = tmp.file("A001Y24U.DBF");
    const QString count = "SELECT COUNT(*) FROM \"A001Y24U.DBF\" WHERE bba = 'ER'";
    auto tableReads = [&](const QStringList& expected) {
        VTabStats().Reset();
        EXPECT_EQ(Rows(count), expected);
        return VTabStats().tableReads.load();
    };
    // a table unchanged for a while is kept in memory between statements ...
    SetMTime(path, -60);
    EXPECT_EQ(tableReads({"3"}), 1u);
    EXPECT_EQ(tableReads({"3"}), 0u);
    // ... and another program's change shows at once
    WriteBehindTheBack(path, 1, "BBA", "AR", -30);
    EXPECT_EQ(tableReads({"2"}), 1u);
    EXPECT_EQ(tableReads({"2"}), 0u);
    // so does a change made here
    con->Execute("UPDATE \"A001Y24U.DBF\" SET bba = 'ER' WHERE rowid = 1");
    SetMTime(path, -20);
    EXPECT_EQ(tableReads({"3"}), 1u);

    // a table read right after a change is not kept: a second change within the same tick of the
    // file clock (same time, same size) would otherwise go unseen
    SetMTime(path, 0);
    EXPECT_EQ(tableReads({"3"}), 1u);
    struct stat before;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);
    WriteBehindTheBack(path, 2, "BBA", "AR", 0);
    struct timespec same[2] = {before.st_mtim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), same, 0), 0);
    EXPECT_EQ(tableReads({"2"}), 1u);
}
