#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace db;
using testsupport::TempFolder;

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

QStringList Column(Connection& con, const QString& sql) {
    Query q(con, sql);
    q.Open();
    QStringList values;
    for (; !q.Eof(); q.Next())
        values << q.AsString(q.FieldName(0));
    return values;
}

// A client folder as made on Windows: folder and files in other case than the program spells them.
void MakeFiles(const TempFolder& tmp) {
    QDir(tmp.path()).mkdir("001");
    DbfFile::Create(tmp.file("eafstaxy.dbf"), {FieldDef::Char("FNR", 3), FieldDef::Char("FIRMA", 30)});
    DbfFile::Create(tmp.file("001/a001y24u.dbf"), {FieldDef::Char("KNR", 4)});
    auto clients = DbfFile::Open(tmp.file("eafstaxy.dbf"));
    clients->Append({QString("001"), QString("Müller & Söhne")});
    clients->Append({QString("002"), QString("Berger")});
    auto bookings = DbfFile::Open(tmp.file("001/a001y24u.dbf"));
    bookings->Append({QString("1000")});
}

} // namespace

TEST(Connection, FindsTablesByAnyNameTheProgramUses) {
    TempFolder tmp;
    MakeFiles(tmp);
    Connection con(tmp.path());
    const QString names[] = {
        "EAFSTAXY.DBF",
        "eafstaxy.DBF",
        "EAFSTAXY",
        tmp.path() + "EAFSTAXY.DBF",
        QString(tmp.path() + "EAFSTAXY.DBF").replace('/', '\\'),
    };
    for (const QString& name : names)
        EXPECT_EQ(Column(con, "SELECT fnr FROM \"" + name + "\" ORDER BY fnr"), (QStringList{"001", "002"}))
            << name.toStdString();
    const QString bookings[] = {"001\\A001Y24U.DBF", "001/A001Y24U.DBF", tmp.path() + "001/A001Y24U.DBF"};
    for (const QString& name : bookings)
        EXPECT_EQ(Column(con, "SELECT knr FROM \"" + name + "\""), QStringList{"1000"}) << name.toStdString();

    // each file is attached once, whatever name it went by
    const QString first = con.Translate("SELECT * FROM \"EAFSTAXY.DBF\"");
    EXPECT_EQ(con.Translate("SELECT * FROM \"eafstaxy\""), first);
    EXPECT_TRUE(first.startsWith("SELECT * FROM \"dbf_")) << first.toStdString();

    EXPECT_EQ(con.ResolveTable("Eafstaxy.Dbf"), QDir::cleanPath(tmp.file("eafstaxy.dbf")));
    EXPECT_EQ(con.ResolveTable("NOPE.DBF"), QString());
}

TEST(Connection, AnotherFolderHasOtherTables) {
    TempFolder a, b;
    for (const TempFolder* tmp : {&a, &b})
        DbfFile::Create(tmp->file("T.DBF"), {FieldDef::Char("X", 1)});
    DbfFile::Open(a.file("T.DBF"))->Append({QString("a")});
    DbfFile::Open(b.file("T.DBF"))->Append({QString("b")});
    Connection con(a.path());
    EXPECT_EQ(Column(con, "SELECT x FROM \"T.DBF\""), QStringList{"a"});
    con.SetFolder(b.path());
    EXPECT_EQ(Column(con, "SELECT x FROM \"T.DBF\""), QStringList{"b"});
}

TEST(Connection, CreateAndDropTableMakeAndRemoveFiles) {
    TempFolder tmp;
    MakeFiles(tmp);
    Connection con(tmp.path());
    EXPECT_EQ(
        con.Execute("CREATE TABLE \"001\\A001Y24O.DBF\" (KNR char( 4), KBE char(30), KBR numeric(12,2))"), 0);
    // the folder is found without regard to case; the new file gets the program's spelling
    const QString path = tmp.file("001/A001Y24O.DBF");
    ASSERT_TRUE(QFileInfo::exists(path));
    {
        auto file = DbfFile::Open(path);
        EXPECT_EQ(file->fields().size(), 3u);
        EXPECT_EQ(file->signature(), 3 + 1 + 4 + 30 + 12);
    }
    // a table that exists, in whatever case, is not made again
    try {
        con.Execute("CREATE TABLE \"001/a001Y24o.dbf\" (KNR char(4))");
        ADD_FAILURE() << "created twice";
    } catch (const AppException& e) {
        EXPECT_TRUE(e.message().contains("gibt es schon")) << e.message().toStdString();
        // the statement goes to the log, not to the user
        EXPECT_FALSE(e.message().contains("CREATE TABLE")) << e.message().toStdString();
    }
    EXPECT_THROW(con.Execute("CREATE TABLE \"X.DBF\" (KNR memo)"), AppException);
    EXPECT_FALSE(QFileInfo::exists(tmp.file("X.DBF")));

    // DROP refuses a table someone has open, and then removes it
    con.Execute("INSERT INTO \"001\\A001Y24O.DBF\" (KNR) VALUES ('1')");
    {
        auto holder = DbfFile::Open(path);
        EXPECT_THROW(con.Execute("DROP TABLE \"001\\A001Y24O.DBF\""), AppException);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_EQ(con.Execute("DROP TABLE \"001/a001y24o.dbf\""), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_THROW(con.Execute("DROP TABLE \"001/A001Y24O.DBF\""), AppException);
    EXPECT_EQ(con.Execute("DROP TABLE IF EXISTS \"001/A001Y24O.DBF\""), 0);

    // made again with other fields, the attached table follows
    con.Execute("CREATE TABLE \"001\\A001Y24O.DBF\" (GNR char(3), KNR char(4))");
    con.Execute("INSERT INTO \"001\\A001Y24O.DBF\" VALUES (' 10', '2000')");
    EXPECT_EQ(Column(con, "SELECT gnr || knr FROM \"001\\A001Y24O.DBF\""), QStringList{" 102000"});
}

TEST(Connection, HelperFunctions) {
    TempFolder tmp;
    Connection con(tmp.path());
    struct Case {
        const char* expr;
        const char* value;
    };
    const Case cases[] = {
        {"EMPTY('')", "1"},
        {"EMPTY('   ')", "1"},
        {"EMPTY(NULL)", "1"},
        {"EMPTY(' x')", "0"},
        {"EMPTY(0)", "0"},
        {"MONTH('2024-03-05')", "3"},
        {"YEAR('2024-03-05')", "2024"},
        {"DAY('05.03.2024')", "5"},
        {"MONTH('junk') IS NULL", "1"},
        {"UPPER('müller straße')", "MÜLLER STRASSE"},
        {"LOWER('ÄÖÜ')", "äöü"},
        {"UPPER(NULL) IS NULL", "1"},
        {"'a' + 'b'", "ab"},
        {"CONVERT(' 12', SQL_NUMERIC) + 1", "13"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Column(con, QStringLiteral("SELECT %1").arg(c.expr)), QStringList{c.value}) << c.expr;
}

TEST(Connection, ExecuteAnswersRowsChangedAndRefusesSeveralStatements) {
    TempFolder tmp;
    MakeFiles(tmp);
    Connection con(tmp.path());
    EXPECT_EQ(con.Execute("UPDATE \"EAFSTAXY.DBF\" SET firma = firma + '!'"), 2);
    EXPECT_EQ(Column(con, "SELECT firma FROM \"EAFSTAXY.DBF\" ORDER BY fnr"),
              (QStringList{"Müller & Söhne!", "Berger!"}));
    EXPECT_EQ(con.Execute("SELECT * FROM \"EAFSTAXY.DBF\""), 0);
    EXPECT_THROW(con.Execute("DELETE FROM \"EAFSTAXY.DBF\"; DELETE FROM \"001/A001Y24U.DBF\""), AppException);
    EXPECT_EQ(Column(con, "SELECT COUNT(*) FROM \"EAFSTAXY.DBF\""), QStringList{"2"});
}

TEST(Connection, FilesAreLetGoBetweenStatements) {
    TempFolder tmp;
    MakeFiles(tmp);
    Connection con(tmp.path());
    Column(con, "SELECT * FROM \"EAFSTAXY.DBF\"");
    // maintenance elsewhere in the program needs the table to itself
    EXPECT_NO_THROW(DbfFile::Open(tmp.file("eafstaxy.dbf"), OpenMode::Exclusive));
    // and a table packed meanwhile is read as it is now
    con.Execute("DELETE FROM \"EAFSTAXY.DBF\" WHERE fnr = '001'");
    DbfFile::Pack(tmp.file("eafstaxy.dbf"));
    Query q(con, "SELECT rowid, fnr FROM \"EAFSTAXY.DBF\"");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.AsInteger("rowid"), 1);
    EXPECT_EQ(q.AsString("FNR"), "002");
}

// A refused statement says why in the message; the statement's text goes to the log, never to the user.
TEST(Connection, ARefusedStatementKeepsItsTextOutOfTheMessage) {
    TempFolder tmp;
    MakeFiles(tmp);
    Connection con(tmp.path());
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    const struct {
        const char* sql;
        const char* statementPart; // what the log names and the message does not
    } cases[] = {
        {"UPDATE \"EAFSTAXY.DBF\" SET firma = 'x' WHERE nichtda = 1", "UPDATE \"EAFSTAXY.DBF\""},
        {"SELECT fnr FROM \"FEHLT.DBF\"", "SELECT fnr FROM"},
        {"", "SQL-Anweisung: "},
        {"SELECT 1; SELECT 2", "SELECT 1; SELECT 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        logged.clear();
        const QString message = testsupport::ErrorOf([&] { con.Execute(c.sql); });
        EXPECT_FALSE(message.isEmpty());
        EXPECT_FALSE(message.contains("SQL-Anweisung:")) << message.toStdString();
        if (*c.sql) {
            EXPECT_FALSE(message.contains(c.sql)) << message.toStdString();
        }
        EXPECT_TRUE(logged.join('\n').contains(QString::fromUtf8(c.statementPart)))
            << logged.join('\n').toStdString();
    }
    qInstallMessageHandler(previous);
}
