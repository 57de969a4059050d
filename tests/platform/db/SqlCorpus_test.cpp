// Replays every SQL text of the program (tests/data/sql/corpus.tsv) on small books built with the
// program's own CREATE TABLE texts (tests/data/sql/fixture.tsv), and checks the results the books allow.
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/DbfVTab.h"
#include "platform/db/Query.h"
#include "platform/db/SqlDialect.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// File names are appended to this directly, hence the closing slash; the macro must be a string
// literal so that the two texts join.
const QString kDataDir = QStringLiteral(AZU_TEST_DATA_DIR "/sql/");

// One line of the corpus.
struct CorpusRow {
    QString id;
    QString where;
    // Key of Books::Folder; the row's statement and its verify statement both run on a connection
    // to that folder.
    QString conn;
    // Either "read", which runs on the shared books, or "write", which gets a copy.
    QString mode;
    // Steps run first, in order: the id of another row, or "rm:conn/file" to delete a file.
    QStringList before;
    QString params;
    QString expect;
    // A value starting with "known-gap" skips the row as a test.
    QString status;
    // Optional second statement, "-" for none; its checks carry the prefix "v." in the expect
    // column.
    QString verify;
    // Statement text with %s still in it, used by BuildBooks to create tables under the names
    // given in the fixture.
    QString templ;
    QString sql;
};

// Lines of a tab-separated file without comments and blank lines.
std::vector<QStringList> ReadTsv(const QString& path) {
    std::vector<QStringList> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        // Empty fields are kept, so two tabs in a row still count as a column and the size checks
        // of the callers hold.
        lines.push_back(line.split('\t'));
    }
    return lines;
}

// Names a row in test output by its id instead of its bytes.
void PrintTo(const CorpusRow& row, std::ostream* os) {
    *os << row.id.toStdString();
}

std::vector<CorpusRow> LoadCorpus() {
    std::vector<CorpusRow> rows;
    for (const QStringList& f : ReadTsv(kDataDir + "corpus.tsv")) {
        if (f.size() != 11)
            continue; // reported by CorpusFile.IsWellFormed
        CorpusRow r{f[0], f[1], f[2], f[3], {}, f[5], f[6], f[7], f[8], f[9], f[10]};
        // A lone "-" stands for an empty column, here for no steps.
        if (f[4] != "-")
            r.before = f[4].split(',');
        rows.push_back(r);
    }
    return rows;
}

// Loaded on first use and unchanged afterwards, so the pointers FindRow hands out stay valid.
const std::vector<CorpusRow>& Corpus() {
    static const std::vector<CorpusRow> corpus = LoadCorpus();
    return corpus;
}

// Returns null for an unknown id; with duplicate ids the first row wins.
const CorpusRow* FindRow(const QString& id) {
    for (const CorpusRow& r : Corpus())
        if (r.id == id)
            return &r;
    return nullptr;
}

// The program's rule for the one index tag of a table (the eighth character of the bare name).
QString ProgramIndexTag(const QString& bare) {
    // Upper case first, so the letter tests below don't depend on how the SQL spells the table:
    // "a234567o" and "A234567O" both give KNR.
    const QString name = bare.toUpper();
    if (name.size() < 8)
        return {};
    const QChar kind = name[7];
    if (name.startsWith('A'))
        return kind == 'O' ? "KNR" : kind == 'P' ? "GNR" : kind == 'R' ? "BBA" : kind == 'U' ? "CHRON" : "";
    if (name.startsWith('F'))
        return kind == 'P' ? "GRUPPEN_NR" : kind == 'U' ? "INVENT_NR" : "";
    return {};
}

// The folders of a set of books, each with a trailing slash.
struct Books {
    // Sub folders are joined to it without a separator, so it has to end in a slash itself.
    QString root;
    // An unknown connection name gives an empty string, not an error.
    QString Folder(const QString& conn) const {
        static const std::map<QString, QString> sub{{"data", "AZU/"},
                                                    {"client", "AZU/001/"},
                                                    {"export", "EXPORT/"},
                                                    {"sibdata", "OBV/"},
                                                    {"sibclient", "OBV/001/"}};
        const auto it = sub.find(conn);
        return it == sub.end() ? QString() : root + it->second;
    }
    // Replaces the folder placeholders: with root "/t/", "${CLIENT}" becomes "/t/AZU/001/". The
    // slash is part of the replacement, so a file name can follow the brace directly.
    QString Expand(QString sql) const {
        for (const char* conn : {"data", "client", "export", "sibdata", "sibclient"})
            sql.replace("${" + QString(conn).toUpper() + "}", Folder(conn));
        return sql;
    }
};

// Reads "name=type:value" items separated by semicolons: "a=int:5;b=date:2024-03-31" binds the
// number 5 and a date. A type other than int, num or date binds the value as text.
QHash<QString, QVariant> ParseParams(const QString& text) {
    QHash<QString, QVariant> params;
    if (text == "-")
        return params;
    for (const QString& item : text.split(';')) {
        const QString name = item.section('=', 0, 0);
        // Takes everything after the first '=', as the value below takes everything after the
        // first ':', so a value may contain both signs but no semicolon.
        const QString typed = item.section('=', 1);
        const QString type = typed.section(':', 0, 0);
        const QString value = typed.section(':', 1);
        if (type == "int")
            params.insert(name, value.toInt());
        else if (type == "num")
            params.insert(name, value.toDouble());
        else if (type == "date")
            params.insert(name, QDate::fromString(value, Qt::ISODate));
        else
            params.insert(name, value);
    }
    return params;
}

// The result of one statement.
struct Outcome {
    // Tells which half is filled: columns and rows for a SELECT, affected for other statements.
    bool select = false;
    int affected = 0;
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;
};

// Runs one statement on a connection of its own, which ends with the function, so the next
// statement starts from what is in the files. Folder placeholders must already be expanded by the
// caller.
Outcome RunStatement(const Books& books, const QString& conn, const QString& sql, const QString& params) {
    Outcome out;
    db::Connection connection(books.Folder(conn));
    db::Query query(connection, sql);
    const QHash<QString, QVariant> bound = ParseParams(params);
    for (auto it = bound.begin(); it != bound.end(); ++it)
        query.SetParam(it.key(), it.value());
    if (db::SqlStatementKind(sql) == "SELECT") {
        out.select = true;
        query.Open();
        out.columns = query.FieldNames();
        // The values are copied into the outcome because the query and its connection are gone
        // when the caller checks them.
        for (int r = 0; r < query.RecordCount(); ++r) {
            std::vector<QVariant> values;
            for (int c = 0; c < query.FieldCount(); ++c)
                values.push_back(query.Value(r, c));
            out.rows.push_back(values);
        }
    } else {
        out.affected = query.ExecSQL();
    }
    return out;
}

// Runs the before steps of a row, each at most once on the same books.
void RunBefore(const Books& books, const CorpusRow& row, QSet<QString>& done) {
    for (const QString& step : row.before) {
        if (done.contains(step))
            continue;
        // Marked before the recursion below, so steps that name each other in a circle come to an
        // end.
        done.insert(step);
        if (step.startsWith("rm:")) {
            const QString conn = step.mid(3).section('/', 0, 0);
            const QString file = step.mid(3).section('/', 1);
            // The result is ignored: a file that is already absent is no error.
            QFile::remove(books.Folder(conn) + file);
            continue;
        }
        const CorpusRow* other = FindRow(step);
        if (!other)
            throw AppException("unknown step " + step);
        // The step's own steps come first, since its statement may rely on what they leave behind.
        RunBefore(books, *other, done);
        RunStatement(books, other->conn, books.Expand(other->sql), other->params);
    }
}

// Builds the books of fixture.tsv in `root`.
void BuildBooks(const Books& books) {
    // Missing parents are created too, so AZU and OBV need no entry of their own.
    for (const char* sub : {"AZU/001", "EXPORT", "OBV/001"})
        QDir().mkpath(books.root + sub);
    // Lines run in file order, so a table has to be created above the lines that fill it.
    for (const QStringList& f : ReadTsv(kDataDir + "fixture.tsv")) {
        QString sql;
        if (f.value(0) == "create" && f.size() == 4) {
            const CorpusRow* row = FindRow(f[2]);
            if (!row)
                throw AppException("fixture names an unknown corpus row: " + f[2]);
            // A template column may hold several texts separated by " | "; the first one is taken,
            // and each %s in it becomes the table name from the fixture.
            sql = row->templ.section(" | ", 0, 0);
            sql.replace("%s", f[3]);
        } else if (f.value(0) == "sql" && f.size() == 3) {
            sql = f[2];
        } else {
            throw AppException("bad fixture line: " + f.join('\t'));
        }
        RunStatement(books, f[1], sql, "-");
    }
}

// The books built once for the read-only rows; write rows work on copies of them.
class SharedBooks {
public:
    static SharedBooks& Instance() {
        static SharedBooks instance;
        return instance;
    }
    const Books& books() const { return books_; }
    const QString& error() const { return error_; }

private:
    SharedBooks() {
        // Built inside the first test that needs them, under that test's index-tag rule.
        books_.root = folder_.path();
        // The error is kept instead of thrown: a throwing constructor would leave the static
        // unset, and each later test would try the build again. Tests check error() before they
        // use the books.
        try {
            BuildBooks(books_);
        } catch (const std::exception& e) {
            error_ = QString::fromUtf8(e.what());
        }
    }
    // Holds the folder that books_.root points into, so it must live as long as the books.
    testsupport::TempFolder folder_;
    Books books_;
    QString error_;
};

// Copies every file below `from` to the same place below `to`; false when one could not be copied.
bool CopyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QDir(from).relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so a file already present at the target also counts as a
        // failure.
        if (!QFile::copy(path, target))
            return false;
    }
    return true;
}

// One check of the expect column: key and expected value as written.
struct Check {
    QString key;
    QString value;
};

// Splits "key=value;key=value". For "rows=2;NAME='O''Neil; x'" the checks are rows with 2 and NAME
// with 'O'Neil; x', the semicolon inside the quotes being part of the text.
std::vector<Check> ParseChecks(const QString& text) {
    std::vector<Check> checks;
    if (text == "-")
        return checks;
    int i = 0;
    while (i < text.size()) {
        // A remainder without '=' ends the parse, which also covers a trailing semicolon.
        const int eq = int(text.indexOf('=', i));
        if (eq < 0)
            break;
        Check c;
        c.key = text.mid(i, eq - i);
        int j = eq + 1;
        if (j < text.size() && text[j] == '\'') {
            // a quoted text runs to its closing quote; a doubled quote stands for one
            ++j;
            QString v;
            while (j < text.size()) {
                // The doubled quote is tested before the single one; the other way round, the
                // first quote of a pair would end the text.
                if (text[j] == '\'' && j + 1 < text.size() && text[j + 1] == '\'') {
                    v += '\'';
                    j += 2;
                } else if (text[j] == '\'') {
                    ++j;
                    break;
                } else {
                    v += text[j++];
                }
            }
            // The outer quotes are put back because Matches tells a text from a number or null by
            // them: '12' is a text, 12 a number.
            c.value = '\'' + v + '\'';
        } else {
            const int end = int(text.indexOf(';', j));
            c.value = text.mid(j, end < 0 ? -1 : end - j);
            j = end < 0 ? int(text.size()) : end;
        }
        checks.push_back(c);
        i = j + 1; // past the ';'
    }
    return checks;
}

QString Show(const QVariant& v) {
    if (v.isNull())
        return "null";
    // Dates are written as yyyy-MM-dd, so a date column is checked with a quoted text such as
    // '2024-03-31'.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

// Compares an actual value with an expected one from the corpus: null, a number or a 'text'.
::testing::AssertionResult Matches(const QVariant& actual, const QString& expected) {
    if (expected == "null") {
        if (actual.isNull())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected null, got " << Show(actual).toStdString();
    }
    if (expected.startsWith('\'')) {
        const QString want = expected.mid(1, expected.size() - 2);
        // Show writes "null" for a null value, so without the null test the expected text 'null'
        // would accept a missing value. The comparison is exact, including case and blanks.
        if (!actual.isNull() && Show(actual) == want)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "expected '" << want.toStdString() << "', got " << Show(actual).toStdString();
    }
    bool ok = false;
    const double want = expected.toDouble(&ok);
    if (!ok)
        return ::testing::AssertionFailure() << "bad expected value " << expected.toStdString();
    bool isNumber = false;
    const double got = actual.toDouble(&isNumber);
    // A null number converts to 0, so null is ruled out first. The tolerance absorbs rounding:
    // 12.30005 passes for 12.3, 12.301 does not.
    if (!actual.isNull() && isNumber && std::fabs(got - want) <= 1e-4)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << expected.toStdString() << ", got " << Show(actual).toStdString();
}

// Applies the checks with the given prefix ("" or "v.") to an outcome.
void CheckOutcome(const Books& books, const Outcome& out, const std::vector<Check>& checks,
                  const QString& prefix) {
    for (const Check& check : checks) {
        // The same list serves both statements: the empty prefix takes the keys without "v.", the
        // prefix "v." takes the rest, so "v.rows=1" counts the rows of the verify statement.
        if (!check.key.startsWith(prefix) || (prefix.isEmpty() && check.key.startsWith("v.")))
            continue;
        const QString key = check.key.mid(prefix.size());
        SCOPED_TRACE(check.key.toStdString());
        // The words rows and affected are taken, so a result column of that name can't be checked
        // by its value.
        if (key == "rows") {
            EXPECT_TRUE(out.select) << "not a SELECT";
            EXPECT_EQ(int(out.rows.size()), check.value.toInt());
        } else if (key == "affected") {
            EXPECT_EQ(out.affected, check.value.toInt());
        } else if (key.startsWith("sig:")) {
            // The key has the form "sig:conn/file"; the file is opened directly, apart from the
            // statement's connection.
            const QString conn = key.mid(4).section('/', 0, 0);
            const QString file = key.mid(4).section('/', 1);
            auto table = db::DbfFile::Open(books.Folder(conn) + file, db::OpenMode::Shared, true);
            EXPECT_EQ(table->signature(), check.value.toInt());
        } else {
            const QString column = key.section('@', 0, 0);
            // Rows count from 1: "NAME@2" is the second row, and plain "NAME" is the first.
            const int row = key.contains('@') ? key.section('@', 1).toInt() : 1;
            int index = -1;
            for (int c = 0; c < out.columns.size(); ++c)
                if (out.columns[c].compare(column, Qt::CaseInsensitive) == 0)
                    index = c;
            // A failed ASSERT leaves this function, not the test: the remaining checks of this
            // outcome are dropped, but a verify statement still runs.
            ASSERT_GE(index, 0) << "no column " << column.toStdString() << " in "
                                << out.columns.join(',').toStdString();
            ASSERT_GE(int(out.rows.size()), row) << "no row " << row;
            EXPECT_TRUE(Matches(out.rows[size_t(row - 1)][size_t(index)], check.value));
        }
    }
}

class SqlCorpus : public ::testing::TestWithParam<CorpusRow> {
protected:
    void SetUp() override { db::SetIndexTagResolver(ProgramIndexTag); }
    // Clears the rule again so that it doesn't carry over into other tests of the same program.
    void TearDown() override { db::SetIndexTagResolver({}); }
};

// Picks the books, runs the before steps, then the statement, then the optional verify statement
// on the same books, so that verify sees what the statement changed.
TEST_P(SqlCorpus, RunsOnTheBooks) {
    const CorpusRow& row = GetParam();
    SCOPED_TRACE((row.id + " (" + row.where + ")").toStdString());
    if (row.status.startsWith("known-gap"))
        GTEST_SKIP() << row.status.toStdString();
    const SharedBooks& shared = SharedBooks::Instance();
    ASSERT_TRUE(shared.error().isEmpty()) << "building the books failed: " << shared.error().toStdString();

    // Rows that change data get a copy of the books of their own.
    std::unique_ptr<testsupport::TempFolder> copyFolder;
    // Copies just the root path; changing it below leaves the shared books object as it is.
    Books books = shared.books();
    if (row.mode == "write") {
        copyFolder = std::make_unique<testsupport::TempFolder>();
        ASSERT_TRUE(CopyTree(shared.books().root, copyFolder->path()));
        books.root = copyFolder->path();
    } else {
        // The shared books serve all read rows in whatever order they run, so anything that could
        // change them is refused here.
        ASSERT_EQ(row.mode, "read");
        ASSERT_EQ(db::SqlStatementKind(row.sql), "SELECT") << "a read row must not change the books";
        ASSERT_TRUE(row.before.isEmpty()) << "a read row has no before steps";
    }

    // Must follow the choice of books: expanded earlier, the paths in a write row would point into
    // the shared folder.
    const QString sql = books.Expand(row.sql);
    const std::vector<Check> checks = ParseChecks(row.expect);
    try {
        QSet<QString> done;
        RunBefore(books, row, done);
    } catch (const std::exception& e) {
        FAIL() << "a before step failed: " << e.what();
    }
    Outcome out;
    try {
        out = RunStatement(books, row.conn, sql, row.params);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    CheckOutcome(books, out, checks, "");
    if (row.verify != "-") {
        try {
            const Outcome verified = RunStatement(books, row.conn, books.Expand(row.verify), "-");
            CheckOutcome(books, verified, checks, "v.");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the verify statement failed: " << e.what();
        }
    }
}

// GoogleTest accepts letters, digits and underscores in names, so "a-1.b" becomes "a_1_b". Ids
// that differ just in replaced characters would collide, and duplicate names are rejected.
std::string RowName(const ::testing::TestParamInfo<CorpusRow>& info) {
    std::string name;
    for (const QChar c : info.param.id)
        name += c.isLetterOrNumber() && c.unicode() < 128 ? char(c.unicode()) : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Program, SqlCorpus, ::testing::ValuesIn(Corpus()), RowName);

// The corpus itself: well-formed lines, unique ids, before steps and fixture lines that name rows.
TEST(CorpusFile, IsWellFormed) {
    // Reads the raw lines because LoadCorpus drops those with a wrong column count, which would
    // otherwise go unnoticed.
    const std::vector<QStringList> lines = ReadTsv(kDataDir + "corpus.tsv");
    ASSERT_GT(lines.size(), 150u);
    QSet<QString> ids;
    for (const QStringList& f : lines) {
        // An ASSERT, because the checks below index columns up to 10.
        ASSERT_EQ(f.size(), 11) << f.join(" | ").toStdString();
        EXPECT_FALSE(ids.contains(f[0])) << "duplicate id " << f[0].toStdString();
        ids.insert(f[0]);
        EXPECT_TRUE(QStringList({"data", "client", "export", "sibdata", "sibclient"}).contains(f[2]))
            << f[0].toStdString();
        EXPECT_TRUE(f[3] == "read" || f[3] == "write") << f[0].toStdString();
        EXPECT_TRUE(f[7] == "ok" || f[7] == "setup" || f[7].startsWith("known-gap: ")) << f[0].toStdString();
        // Finds leftovers such as %s or %-8.2f. The word boundary spares a LIKE pattern such as
        // '%sand', where the letter begins a longer word.
        static const QRegularExpression placeholder("%[-0-9.]*[sdfn]\\b");
        EXPECT_FALSE(placeholder.match(f[10]).hasMatch()) << "unfilled placeholder in " << f[0].toStdString();
    }
    // A second pass, when all ids are known, so a step may name a row further down.
    for (const CorpusRow& r : Corpus()) {
        for (const QString& step : r.before) {
            EXPECT_TRUE(step.startsWith("rm:") || ids.contains(step))
                << r.id.toStdString() << ": " << step.toStdString();
        }
    }
    for (const QStringList& f : ReadTsv(kDataDir + "fixture.tsv")) {
        if (f.value(0) == "create") {
            EXPECT_TRUE(ids.contains(f.value(2))) << f.join(' ').toStdString();
        }
    }
}

} // namespace
