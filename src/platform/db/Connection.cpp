/*
 * Runs SQL over DBF files through an in-memory SQLite database in which each file named by a
 * statement appears as a virtual table. Prepare has Prepared replace the quoted table names by
 * names of attached virtual tables and translate the dialect, then lets SQLite compile the result;
 * the caller binds, steps and destroys the Statement. The attached tables are remembered by path
 * and reused by later statements, while the count of running statements decides when the module
 * lets go of its open files. CREATE TABLE and DROP TABLE bypass SQLite's own handling and work on
 * the files. The SQL functions at the top replace or extend SQLite's and are registered when the
 * connection opens.
 */
#include "platform/db/Connection.h"

#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfVTab.h"
#include "platform/db/SqlCreate.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/SqlError.h"
#include "platform/system/PathLookup.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <type_traits>

namespace db {

namespace {

QString ValueText(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

// EMPTY(x): true for NULL and for a text of blanks only (a blank DBF field).
void EmptyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A number is never empty, not even 0. Tabs and zero bytes count as blanks too, and a text of
    // length 0 passes the loop untouched and is empty.
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    if (type != SQLITE_TEXT && type != SQLITE_BLOB) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto* p = static_cast<const char*>(sqlite3_value_blob(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    for (int i = 0; i < n; ++i) {
        if (p[i] != ' ' && p[i] != '\t' && p[i] != '\0') {
            sqlite3_result_int(ctx, 0);
            return;
        }
    }
    sqlite3_result_int(ctx, 1);
}

// The date of an ISO text 'YYYY-MM-DD...' or a German 'DD.MM.YYYY'; invalid otherwise.
QDate DateOf(sqlite3_value* v) {
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return {};
    const QString text = ValueText(v).trimmed();
    // A time after the date is cut off: '2024-03-05 10:15' is read as '2024-03-05'. The test of
    // the fifth character tells the ISO form from the German one, where '05.03.2024' has a digit
    // there.
    if (text.size() >= 10 && text[4] == '-')
        return QDate::fromString(text.left(10), Qt::ISODate);
    // Day and month may have one digit, but the year needs four: '5.3.2024' gives 5 March 2024,
    // '5.3.24' gives no date. A part that is not a number becomes 0, which makes the date invalid.
    const QStringList parts = text.split('.');
    if (parts.size() == 3 && parts[2].size() == 4)
        return QDate(parts[2].toInt(), parts[1].toInt(), parts[0].toInt());
    return {};
}

// Part selects the result: 0 the year, 1 the month, any other value the day. What DateOf cannot
// read gives NULL, so a blank date field matches no comparison such as MONTH(x) = 3.
template <int Part> void DatePartFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const QDate d = DateOf(argv[0]);
    if (!d.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, Part == 0 ? d.year() : Part == 1 ? d.month() : d.day());
}

// UPPER/LOWER over all of Unicode (SQLite's own fold ASCII only, and "müller" must become "MÜLLER").
template <bool Upper> void CaseFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = ValueText(argv[0]);
    const QByteArray out = (Upper ? text.toUpper() : text.toLower()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns; `out` is gone
    // afterwards.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

// SUM(x) that adds amounts exactly. An integer is added as it is; a real is first turned into 1/10000
// units by the money type's one rule and added as an integer, so a long column of cents adds up to the
// exact figure where plain doubles drift. NULL is skipped, no value at all gives NULL; the result is an
// integer while every value was one, else the nearest double to the units. Texts count as SQLite reads
// them. The accumulators are 128 bits wide, so the sum overflows only in the result, and the inverse step
// that a window frame needs is exact.
struct ExactSum {
    __int128 integers = 0; // the sum of the integer values
    __int128 units = 0;    // the sum of the real values in 1/10000
    qint64 values = 0;     // non-NULL values in the sum
    qint64 reals = 0;      // real (or text not read as an integer) values among them
};

// The state of one SUM in the memory SQLite keeps for it: SQLite aligns that to 8 bytes only, and a
// 128-bit integer wants 16, so the state lies at the first aligned place of a block that has room for it.
// The block comes zeroed, which is the empty state; its address stays the same for the whole aggregate.
ExactSum* ExactSumState(sqlite3_context* ctx, bool make) {
    // Enough room for the worst offset. The state takes 48 bytes with an alignment of 16, so the
    // block has 63: if it starts 8 bytes past a multiple of 16, the state begins 8 bytes in and
    // ends at byte 56.
    constexpr size_t kBytes = sizeof(ExactSum) + alignof(ExactSum) - 1;
    // Asking for 0 bytes allocates nothing and returns null when no step has made the state yet.
    // ExactSumValue relies on that to recognise a sum without values.
    void* block = sqlite3_aggregate_context(ctx, make ? int(kBytes) : 0);
    if (!block)
        return nullptr;
    size_t space = kBytes;
    void* aligned = std::align(alignof(ExactSum), sizeof(ExactSum), block, space);
    static_assert(std::is_trivially_destructible_v<ExactSum>); // SQLite frees the block as it is
    return static_cast<ExactSum*>(aligned);
}

// Held in 128 bits so that the sums are compared at their full width, before they are narrowed to
// the 64-bit result.
constexpr __int128 kInt64Min = std::numeric_limits<qint64>::min();
constexpr __int128 kInt64Max = std::numeric_limits<qint64>::max();

// The value's contribution: +1 adds it, -1 takes it out again (a window frame moving on).
void ExactSumAdd(sqlite3_context* ctx, sqlite3_value* v, int sign) {
    // The numeric type is asked for, not the stored one: a text '12' counts as an integer, while a
    // text that is no number stays a text and takes the path of the reals below.
    const int type = sqlite3_value_numeric_type(v);
    if (type == SQLITE_NULL)
        return;
    ExactSum* sum = ExactSumState(ctx, true);
    if (!sum) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // Counted in both directions, so that a window frame whose values have all left is known to be
    // empty again.
    sum->values += sign;
    if (type == SQLITE_INTEGER) {
        sum->integers += sign * static_cast<__int128>(sqlite3_value_int64(v));
        return;
    }
    // An exception must not travel through SQLite's C code, so a failed conversion becomes an
    // error of the SQL statement. Otherwise the units add up as integers: ten times 0.1 is ten
    // times 1000, which is 10000 units and exactly 1.
    try {
        sum->units += sign * static_cast<__int128>(Money::FromDouble(sqlite3_value_double(v)).Scaled());
        sum->reals += sign;
    } catch (const AppException& e) {
        const QByteArray message = e.message().toUtf8();
        sqlite3_result_error(ctx, message.constData(), int(message.size()));
    }
}

void ExactSumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ExactSumAdd(ctx, argv[0], +1);
}

void ExactSumInverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ExactSumAdd(ctx, argv[0], -1);
}

// Serves as both the final and the value callback. It only reads the state, since a window
// function asks for the value after each move of the frame and then goes on adding and removing.
void ExactSumValue(sqlite3_context* ctx) {
    const ExactSum* sum = ExactSumState(ctx, false);
    // There is no state when no step met a value, as with no rows or only NULLs; a count of 0
    // means that the values added have all been taken out again. Both give NULL, not 0.
    if (!sum || sum->values == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    // The reals are counted, not just flagged: once the last real has left a window frame, the
    // result is an integer again.
    if (sum->reals == 0) {
        // Only the finished sum must fit into 64 bits. The largest 64-bit integer plus 1 minus 1
        // passes, although the sum was out of range on the way.
        if (sum->integers < kInt64Min || sum->integers > kInt64Max)
            sqlite3_result_error(ctx, "integer overflow", -1);
        else
            sqlite3_result_int64(ctx, static_cast<qint64>(sum->integers));
        return;
    }
    // The integers are brought to the same units before the two sums meet: 1 and 0.25 give 1 *
    // 10000 + 2500 = 12500 units, hence 1.25. The total must fit into 64 bits as units, so a sum
    // with a real in it ends near 922 trillion, far below the limit of a purely integer one.
    const __int128 total = sum->integers * Money::kScale + sum->units;
    if (total < kInt64Min || total > kInt64Max) {
        sqlite3_result_error(ctx, "integer overflow", -1);
        return;
    }
    sqlite3_result_double(ctx, Money::FromScaled(static_cast<qint64>(total)).ToDouble());
}

void AddExactSum(sqlite3* db) {
    // Registered under the built-in name with one argument, so SUM(x) in any statement of this
    // connection comes here. The value and inverse callbacks are what allow it with OVER (...).
    const int rc = sqlite3_create_window_function(
        db, "SUM", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, ExactSumStep,
        ExactSumValue, ExactSumValue, ExactSumInverse, nullptr);
    if (rc != SQLITE_OK)
        RaiseError(QStringLiteral("Die SQL-Funktion SUM kann nicht angemeldet werden."));
}

// Registers a function of one argument. Deterministic lets SQLite reuse a result for equal
// arguments, so `fn` may depend on nothing but its argument.
void AddFunction(sqlite3* db, const char* name, void (*fn)(sqlite3_context*, int, sqlite3_value**)) {
    const int rc =
        sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, fn, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        RaiseError(QStringLiteral("Die SQL-Funktion %1 kann nicht angemeldet werden.").arg(name));
}

// Order and spelling of the columns count as well as type, width and decimals. Attach reuses a
// virtual table only when this holds, because SQLite fixed the table's columns when it was
// created.
bool SameLayout(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].width != b[i].width ||
            a[i].decimals != b[i].decimals)
            return false;
    return true;
}

bool EndsWithDbf(const QString& name) {
    return name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive);
}

// Judges what SQLite left uncompiled after the first statement: ' ; ;' is accepted, ' SELECT 2' is
// not. A null tail counts as empty.
bool OnlyBlanksAndSemicolons(const char* tail) {
    for (const char* p = tail; p && *p; ++p)
        if (*p != ';' && !QChar(*p).isSpace())
            return false;
    return true;
}

} // namespace

// ---- statement -----------------------------------------------------------------------------------------

Connection::Statement::Statement(Connection& connection, QString sql)
    : connection_(connection), sql_(std::move(sql)) {
    // Counts the statement as running from before its tables are opened until its destructor. It
    // keeps a reference to the connection and uses it when destroyed, so it must not outlive the
    // connection.
    ++connection_.running_;
}

Connection::Statement::~Statement() {
    // Finalized first, so that SQLite has closed the statement's cursors before Release may give
    // up the files under them. A statement that never compiled is null here, which SQLite accepts.
    sqlite3_finalize(stmt_);
    connection_.Release();
}

void Connection::Statement::Fail() const {
    RaiseError(SqlErrorText(QString::fromUtf8(sqlite3_errmsg(connection_.db_)), sql_));
}

// Matches values to parameters by name, without prefix and regardless of case: the key ':Nr'
// serves @NR as well. Each parameter of the statement needs a value, while surplus entries of
// `params` are ignored.
void Connection::Statement::Bind(const QHash<QString, QVariant>& params) {
    QHash<QString, QVariant> byName;
    for (auto it = params.begin(); it != params.end(); ++it) {
        QString name = it.key();
        if (name.startsWith(':') || name.startsWith('@') || name.startsWith('$'))
            name.remove(0, 1);
        byName.insert(name.toLower(), it.value());
    }
    const int count = sqlite3_bind_parameter_count(stmt_);
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt_, i);
        // The first character of the name is its prefix. A plain ? has no name and is looked up by
        // its position, so the value for the second one has the key '2'.
        const QString name = raw ? QString::fromUtf8(raw + 1) : QString::number(i);
        const auto it = byName.constFind(name.toLower());
        if (it == byName.constEnd())
            RaiseError(SqlErrorText(QStringLiteral("Der Parameter '%1' hat keinen Wert.").arg(name), sql_));
        const QVariant& v = *it;
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt_, i);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(stmt_, i, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::ULong:
                rc = sqlite3_bind_int64(stmt_, i, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt_, i, v.toDouble());
                break;
            case QMetaType::QDate:
            case QMetaType::QDateTime: {
                // dates are ISO text in SQL, as the tables deliver them
                const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
                const QByteArray text = d.toString(Qt::ISODate).toUtf8();
                rc = sqlite3_bind_text(stmt_, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt_, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            Fail();
    }
}

bool Connection::Statement::Step() {
    // True means a row is ready to be read, false that the statement has finished. A writing
    // statement must be stepped until false to be complete.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail();
}

// ---- connection ----------------------------------------------------------------------------------------

Connection::Connection(const QString& folder) : folder_(folder) {
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. It holds the message, so the
        // text is copied before the handle is closed.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_close(db_);
        RaiseError(QStringLiteral("Die Datenbank kann nicht geöffnet werden: %1").arg(message));
    }
    try {
        module_ = DbfModule::Register(db_);
        AddFunction(db_, "EMPTY", EmptyFunction);
        AddFunction(db_, "YEAR", DatePartFunction<0>);
        AddFunction(db_, "MONTH", DatePartFunction<1>);
        AddFunction(db_, "DAY", DatePartFunction<2>);
        AddFunction(db_, "UPPER", CaseFunction<true>);
        AddFunction(db_, "LOWER", CaseFunction<false>);
        AddExactSum(db_);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the database has
        // to be closed here.
        sqlite3_close(db_);
        throw;
    }
}

Connection::~Connection() {
    sqlite3_close_v2(db_);
}

void Connection::SetFolder(const QString& folder) {
    // The virtual tables belong to files of the old folder. Dropping them and emptying the list
    // makes the next statement attach its tables afresh, with relative names resolved in the new
    // folder.
    for (const Attached& a : std::as_const(attached_))
        ExecRaw("DROP TABLE IF EXISTS temp." + QuoteSqlName(a.vtab));
    attached_.clear();
    folder_ = folder;
}

void Connection::ExecRaw(const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The text belongs to SQLite and must be freed with sqlite3_free, so it is copied before
        // RaiseError leaves the function.
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
        sqlite3_free(error);
        RaiseError(message);
    }
}

void Connection::Release() {
    // Files stay open while any statement is alive, since one statement may still be reading a
    // table that another has finished with. Every increment of running_ needs exactly one call of
    // this.
    if (--running_ == 0)
        module_->ReleaseFiles();
}

// The full path of an existing table, in the spelling found on the disk, or an empty string when
// there is no such file. Relative names start at the connection's folder, and backslashes are
// taken as separators. The result is also the key in attached_, so different spellings of a name
// lead to one entry.
QString Connection::ResolveTable(const QString& name) const {
    QString path = QString(name).replace('\\', '/');
    if (!QDir::isAbsolutePath(path))
        path = QDir(folder_).filePath(path);
    const QFileInfo found(sys::FindPathNoCase(path));
    return found.isFile() ? QDir::cleanPath(found.absoluteFilePath()) : QString();
}

// The path for a file that need not exist. Just the folder is looked up on the disk regardless of
// case, while the file name stays as given: 'daten\Neu.dbf' goes to the existing folder DATEN as
// Neu.dbf.
QString Connection::TargetPath(const QString& name) const {
    QString path = QString(name).replace('\\', '/');
    if (!QDir::isAbsolutePath(path))
        path = QDir(folder_).filePath(path);
    const QFileInfo target(QDir::cleanPath(path));
    return QDir(sys::FindPathNoCase(target.path())).filePath(target.fileName());
}

void Connection::SetTableImages(bool on) {
    module_->SetTableImages(on);
}

const std::vector<FieldDef>* Connection::FieldsOf(const QString& vtabName) const {
    return module_->Fields(vtabName);
}

QString Connection::Attach(const QString& path, bool forWriting) {
    // A writing statement asks for write access to all its tables, including those it only reads.
    // A file that is not writable is therefore opened read-only instead of failing here.
    const bool readOnly = !forWriting || !QFileInfo(path).isWritable();
    // Opened even when the table is attached already: the fields now in the file have to be
    // compared with those the virtual table was created with.
    std::shared_ptr<DbfFile> file = DbfFile::Open(path, OpenMode::Shared, readOnly);
    auto it = attached_.find(path);
    if (it != attached_.end() && SameLayout(it->fields, file->fields())) {
        module_->Provide(it->vtab, std::move(file));
        return it->vtab;
    }
    if (it != attached_.end()) {
        // the table was rebuilt with other fields since: attach it anew
        ExecRaw("DROP TABLE IF EXISTS temp." + QuoteSqlName(it->vtab));
        attached_.erase(it);
    }
    const QString name = QStringLiteral("dbf_%1").arg(nextTable_++);
    // Copied now, because `file` is handed over in the next step and the fields are still needed
    // for the entry in attached_.
    const std::vector<FieldDef> fields = file->fields();
    // Provided before the CREATE, which calls into the module at once under this name.
    module_->Provide(name, std::move(file));
    ExecRaw(QStringLiteral("CREATE VIRTUAL TABLE temp.%1 USING dbf(%2)")
                .arg(QuoteSqlName(name), QuoteSqlString(path)));
    // Entered last, so a failed CREATE leaves no entry that points to a table SQLite does not
    // have.
    attached_.insert(path, {name, fields});
    return name;
}

QString Connection::Prepared(const QString& sql, bool forWriting) {
    std::vector<SqlToken> tokens = TokenizeSql(sql);
    // The positions where a quoted name stands for a table. Without them a quoted column name such
    // as "Kunde" would be mistaken for the file KUNDE.DBF.
    QSet<int> tablePositions;
    for (const SqlTableRef& ref : FindSqlTables(tokens))
        if (ref.quoted)
            tablePositions.insert(ref.tokenIndex);

    QHash<QString, QString> done; // path -> table name, within this statement
    for (int i = 0; i < int(tokens.size()); ++i) {
        SqlToken& t = tokens[size_t(i)];
        if (t.kind != SqlToken::Quoted)
            continue;
        const QString name = t.Unquoted();
        QString path;
        // A name ending in .dbf means a file wherever it stands, also as the qualifier of a
        // column, and must exist. A name without the ending is tried as a file at table positions
        // and otherwise left to SQLite.
        if (EndsWithDbf(name)) {
            path = ResolveTable(name);
            if (path.isEmpty())
                RaiseError(ErrorKind::NotFound,
                           QStringLiteral("Die Tabelle '%1' wurde nicht gefunden.").arg(TargetPath(name)));
        } else if (tablePositions.contains(i)) {
            path = ResolveTable(name + ".DBF");
            if (path.isEmpty())
                continue; // maybe a table of the database itself
        } else {
            continue;
        }
        // A table named several times in the statement, as in a self-join, is attached once, and
        // all its mentions get the same name. A second Attach would open the file again and
        // provide it anew.
        auto it = done.constFind(path);
        const QString vtab = it != done.constEnd() ? *it : Attach(path, forWriting);
        done.insert(path, vtab);
        t.text = QuoteSqlName(vtab);
    }
    QString resolved;
    for (const SqlToken& t : tokens)
        resolved += t.text;

    // Gives the dialect translation the columns of a table by its virtual name, which is why the
    // names are replaced first. A table the module does not know yields an empty list.
    const SqlSchemaFn schema = [this](const QString& table) {
        std::vector<SqlColumn> columns;
        if (const std::vector<FieldDef>* fields = module_->Fields(table))
            for (const FieldDef& f : *fields)
                columns.push_back({f.name, f.type});
        return columns;
    };
    return TranslateDialect(resolved, schema);
}

QString Connection::Translate(const QString& sql) {
    // No Statement exists here, but Prepared opens files all the same. Counting this call as
    // running lets the guard release them at the end, also after an exception, unless other
    // statements still need them.
    ++running_;
    const ScopeGuard release([this] { Release(); });
    return Prepared(sql, false);
}

std::unique_ptr<Connection::Statement> Connection::Prepare(const QString& sql) {
    // Created before any table is opened, so the files are counted as in use. Each error below
    // destroys it, which finalizes what was compiled and releases the files.
    std::unique_ptr<Statement> st(new Statement(*this, sql));
    const QString kind = SqlStatementKind(sql);
    const bool forWriting = kind == "INSERT" || kind == "UPDATE" || kind == "DELETE" || kind == "REPLACE";
    try {
        st->mapped_ = Prepared(sql, forWriting);
    } catch (const AppException& e) {
        // Raised again with the SQL text added and the kind kept, so a caller can still tell a
        // missing table from other errors.
        RaiseError(e.kind(), SqlErrorText(e.message(), sql));
    }
    // Kept in a variable because `tail` points into these bytes and is read after the compilation.
    const QByteArray utf8 = st->mapped_.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &st->stmt_, &tail) != SQLITE_OK)
        st->Fail();
    // SQLite reports success without a statement when the text holds nothing but blanks or
    // comments.
    if (!st->stmt_)
        RaiseError(SqlErrorText(QStringLiteral("Die SQL-Anweisung ist leer."), sql));
    if (!OnlyBlanksAndSemicolons(tail))
        RaiseError(SqlErrorText(QStringLiteral("Es ist nur eine SQL-Anweisung auf einmal erlaubt."), sql));
    return st;
}

int Connection::Execute(const QString& sql, const QHash<QString, QVariant>& params) {
    // Both kinds change files on the disk, not the in-memory database, and so never reach Prepare.
    // They take no parameters: `params` is not looked at for them.
    if (ParseCreateTable(sql))
        return CreateTable(sql);
    if (ParseDropTable(sql))
        return DropTable(sql);
    std::unique_ptr<Statement> st = Prepare(sql);
    st->Bind(params);
    // Rows a statement may return are discarded; the loop just drives it to its end.
    while (st->Step()) {
    }
    // sqlite3_changes keeps the figure of the last change on the connection, so a statement that
    // only reads would report the count of an earlier one.
    return sqlite3_stmt_readonly(st->handle()) ? 0 : sqlite3_changes(db_);
}

int Connection::CreateTable(const QString& sql) {
    // Dereferenced without a test: Execute calls this only for a text that parses, and DropTable
    // below relies on the same.
    const SqlCreateTable create = *ParseCreateTable(sql);
    QString name = create.table;
    // A name with any suffix is used as it is: 'kunde' becomes kunde.DBF, 'kunde.dbf' stays.
    if (QFileInfo(name).suffix().isEmpty())
        name += ".DBF";
    try {
        DbfFile::Create(TargetPath(name), create.fields);
    } catch (const AppException& e) {
        RaiseError(e.kind(), SqlErrorText(e.message(), sql));
    }
    return 0;
}

int Connection::DropTable(const QString& sql) {
    const SqlDropTable drop = *ParseDropTable(sql);
    QString name = drop.table;
    if (QFileInfo(name).suffix().isEmpty())
        name += ".DBF";
    const QString path = ResolveTable(name);
    if (path.isEmpty()) {
        if (drop.ifExists)
            return 0;
        RaiseError(SqlErrorText(
            QStringLiteral("Die Tabelle '%1' wurde nicht gefunden.").arg(TargetPath(name)), sql));
    }
    try {
        // nobody else may have it open: the exclusive open fails at once otherwise
        const std::unique_ptr<DbfFile> file = DbfFile::Open(path, OpenMode::Exclusive);
        // The virtual table goes before the file does. If its entry stayed, a new table created
        // later under the same path with the same fields would be served by the old one.
        if (const auto it = attached_.constFind(path); it != attached_.constEnd()) {
            ExecRaw("DROP TABLE IF EXISTS temp." + QuoteSqlName(it->vtab));
            attached_.remove(path);
        }
        if (!QFile::remove(path))
            RaiseError(QStringLiteral("Die Tabelle '%1' kann nicht gelöscht werden.").arg(path));
    } catch (const AppException& e) {
        RaiseError(e.kind(), SqlErrorText(e.message(), sql));
    }
    return 0;
}

} // namespace db
