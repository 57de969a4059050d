/*
 * Counts, sums, looks up, changes and packs the rows of single table files. The SQL functions put
 * their statement together as text: field names, conditions, SET and VALUES texts go in as the
 * caller wrote them, and SqlQuote is what turns a plain value into a literal. The functions taking
 * a db::Table use just its path and hand on to their file counterparts. Key renames go round SQL
 * and write record by record through db::DbfFile, which yields the record numbers an undo needs.
 */
#include "core/model/SqlHelpers.h"

#include "core/model/YearFileNames.h"
#include "platform/base/AppException.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"

#include <QFileInfo>
#include <cmath>

namespace {

// Text without a trailing separator is taken for a file path, so its last part is cut off:
// "C:\data\A.DBF" gives "C:/data/", but "C:\data" gives "C:/". A folder must therefore come with
// its separator.
QString FolderOf(const QString& path) {
    QString p = path;
    p.replace('\\', '/');
    if (p.endsWith('/'))
        return p;
    return QFileInfo(p).path() + '/';
}

bool FileExists(const QString& file) {
    return QFileInfo::exists(sys::FindPathNoCase(file));
}

// CountRows sets the statement in parentheses as a subquery, where a closing semicolon would end
// the text too early.
QString NoSemicolon(QString sql) {
    sql = sql.trimmed();
    while (sql.endsWith(';'))
        sql.chop(1);
    return sql;
}

// Counts the rows of a statement without reading its columns.
int CountRows(const QString& file, const QString& sql) {
    auto conn = CreateAdsConnection(file);
    // Counting around the whole statement gives the number of its result rows, so a statement with
    // GROUP BY answers its groups and not the rows behind them.
    db::Query q(*conn, "SELECT COUNT(*) AS cnt FROM (" + NoSemicolon(sql) + ")");
    q.Open();
    return q.IsEmpty() ? 0 : int(q.AsInteger("CNT"));
}

} // namespace

std::unique_ptr<db::Connection> CreateAdsConnection(const QString& path) {
    InstallIndexTags();
    return std::make_unique<db::Connection>(FolderOf(path));
}

std::unique_ptr<db::Query> CreateAdsQuery(db::Connection& connection) {
    return std::make_unique<db::Query>(connection);
}

// An empty condition gives an empty clause, so the statement then covers the whole table, also in
// SqlUpdateFile and SqlDeleteFile. Applying it twice does no harm: UpdateKeyConfirmed passes a
// finished clause to SqlCountFile, which calls this again.
QString MakeWhere(const QString& cond) {
    const QString t = cond.trimmed();
    if (t.isEmpty())
        return {};
    // Only a leading keyword counts: "WHERE" inside a value or a word must not suppress the prefix.
    const auto tokens = db::TokenizeSql(t);
    if (!tokens.empty() && tokens.front().IsWord("WHERE"))
        return t;
    return "WHERE " + cond;
}

QString SqlQuote(const QString& value) {
    return db::QuoteSqlString(value);
}

int SqlCountFile(const QString& file, const QString& cond) {
    if (!FileExists(file))
        return 0;
    ui::WaitCursor wait;
    return CountRows(file, QString("SELECT * FROM \"%1\" %2;").arg(file, MakeWhere(cond)));
}

// Answers how many different values the field has among the matching rows: KNR values 100, 100 and
// 200 give 2.
int SqlCountGroups(const QString& file, const QString& field, const QString& cond) {
    return CountRows(
        file, QString("SELECT %1 FROM \"%2\" %3 GROUP BY %4").arg(field, file, MakeWhere(cond), field));
}

Money SqlSum(const QString& file, const QString& field, const QString& cond) {
    ui::WaitCursor wait;
    auto conn = CreateAdsConnection(file);
    db::Query q(*conn, QString("SELECT SUM(%1) AS sum1 FROM \"%2\" %3").arg(field, file, MakeWhere(cond)));
    q.Open();
    return q.IsEmpty() ? Money() : q.AsMoney("SUM1");
}

// Unlike SqlCountFile, which answers 0 for a missing file, this raises, so false means that the
// file is there but holds no such row.
bool SqlExistsFile(const QString& file, const QString& field, const QString& value) {
    if (!FileExists(file))
        RaiseError(QString("Datei '%1' nicht vorhanden").arg(file));
    auto conn = CreateAdsConnection(file);
    db::Query q(*conn,
                QString("SELECT %1 FROM \"%2\" WHERE %3 = %4;").arg(field, file, field, SqlQuote(value)));
    q.Open();
    return !q.IsEmpty();
}

namespace {

// The clause does not go through MakeWhere: it must bring its own keyword, as in "WHERE KNR = 5".
QString MaxSql(const QString& file, const QString& field, const QString& clause) {
    if (clause.trimmed().isEmpty())
        return QString("SELECT MAX(%1) AS wert FROM \"%2\"").arg(field, file);
    return QString("SELECT MAX(%1) AS wert FROM \"%2\" %3").arg(field, file, clause);
}

} // namespace

Money SqlMaxCurr(const QString& file, const QString& field, const QString& clause) {
    auto conn = CreateAdsConnection(file);
    db::Query q(*conn, MaxSql(file, field, clause));
    q.Open();
    if (q.IsEmpty())
        return {};
    return q.AsMoney("WERT");
}

qint64 SqlMaxInt(const QString& file, const QString& field, const QString& clause) {
    auto conn = CreateAdsConnection(file);
    db::Query q(*conn, MaxSql(file, field, clause));
    q.Open();
    return q.IsEmpty() ? 0 : q.AsInteger("WERT");
}

int SqlUpdateFile(const QString& file, const QString& setText, const QString& cond) {
    if (!FileExists(file))
        return 0;
    auto conn = CreateAdsConnection(file);
    // The connection stands on the file's folder, so the statement names the table by its bare
    // name. Errors go on to the caller here, while SqlDeleteFile and SqlInsertFile show them in a
    // box.
    return conn->Execute(QString("UPDATE \"%1\" SET %2 %3").arg(BareName(file), setText, MakeWhere(cond)));
}

// An answer of 0 means either that no row matched or that the statement failed; in the second case
// the user has already seen the message box.
int SqlDeleteFile(const QString& file, const QString& cond) {
    try {
        auto conn = CreateAdsConnection(file);
        return conn->Execute(QString("DELETE FROM \"%1\" %2;").arg(file, MakeWhere(cond)));
    } catch (const AppException&) {
        ui::ShowErrorBox(QString("\"%1\"").arg(file));
        return 0;
    }
}

// The text follows the table name directly, so it must contain the word VALUES and, where wanted,
// the column list before it. After a failure the caller simply continues.
void SqlInsertFile(const QString& file, const QString& valuesText) {
    try {
        auto conn = CreateAdsConnection(file);
        conn->Execute(QString("INSERT INTO \"%1\" %2").arg(BareName(file), valuesText));
    } catch (const AppException&) {
        ui::ShowErrorBox(QString("\"%1\" %2").arg(file, valuesText));
    }
}

QString GetKeyDisplayName(const QString& field) {
    const QString f = field.toUpper();
    if (f == "GRUPPEN_NR")
        return "Gruppennummer";
    if (f == "GNR")
        return "Gliederungsnummer";
    if (f == "KNR")
        return "Kontonummer";
    if (f == "BBA")
        return "Belegart";
    return {};
}

namespace {

QString KeyRenameFailure(const QString& file, const QString& field, const QString& oldValue,
                         const QString& newValue, const QString& reason) {
    // All texts go into one arg call, which fills the places in a single pass; a "%1" inside a key
    // value is thus not taken for a placeholder.
    return QString("%1 '%2' konnte in \"%3\" nicht nach '%4' geändert werden.\r\n%5")
        .arg(GetKeyDisplayName(field), oldValue.trimmed(), QFileInfo(file).fileName(), newValue.trimmed(),
             reason);
}

// Leading blanks are kept and count in the comparison, so " 12" and "12" are different keys.
QString TrimEnd(QString text) {
    while (text.endsWith(' '))
        text.chop(1);
    return text;
}

} // namespace

// Works in two passes: the first only collects the matching record numbers, so an unreadable file
// or a missing field raises before anything is written. The second writes, and has to undo its own
// work when a row fails.
std::vector<uint32_t> UpdateKeyRows(const QString& file, const QString& field, const QString& newValue,
                                    const QString& oldValue) {
    std::unique_ptr<db::DbfFile> dbf;
    int index = -1;
    std::vector<uint32_t> matching;
    try {
        dbf = db::DbfFile::Open(sys::FindPathNoCase(file), db::OpenMode::Shared, false);
        index = dbf->FieldIndex(field);
        if (index < 0)
            RaiseError(QString("Feld %1 fehlt").arg(field));
        const QString wanted = TrimEnd(oldValue);
        const uint32_t count = dbf->RecordCount();
        QByteArray raw;
        // Record numbers start at 1. The count was taken before the loop, so rows appended
        // meanwhile are not looked at.
        for (uint32_t recno = 1; recno <= count; ++recno)
            if (dbf->ReadRecord(recno, raw) && !db::DbfFile::IsDeleted(raw.constData()) &&
                dbf->Value(raw.constData(), index).toString() == wanted)
                matching.push_back(recno);
    } catch (const AppException& e) {
        RaiseError(KeyRenameFailure(file, field, oldValue, newValue, e.message()));
    }
    std::vector<uint32_t> done;
    try {
        for (const uint32_t recno : matching) {
            dbf->Update(recno, {{index, newValue}});
            // Noted only after the write succeeded, so the undo touches no row that was not
            // changed. With matches 3, 7 and 9 and a failure at 9, rows 3 and 7 are set back.
            done.push_back(recno);
        }
    } catch (const AppException& e) {
        for (const uint32_t recno : done) {
            // Each row has its own try, so one that cannot be set back does not keep the others
            // from it.
            try {
                dbf->Update(recno, {{index, oldValue}});
            } catch (const AppException&) {
                // the row stays renamed; the message below names the failure
            }
        }
        RaiseError(KeyRenameFailure(file, field, oldValue, newValue, e.message()));
    }
    return done;
}

// The numbers must still mean the same rows: packing the file between the rename and this call
// would shift them.
void RestoreKeyRows(const QString& file, const QString& field, const QString& value,
                    const std::vector<uint32_t>& records) {
    if (records.empty())
        return;
    auto dbf = db::DbfFile::Open(sys::FindPathNoCase(file), db::OpenMode::Shared, false);
    const int index = dbf->FieldIndex(field);
    for (const uint32_t recno : records)
        dbf->Update(recno, {{index, value}});
}

// `renamed` is filled only after a complete rename; when nothing matched, the user declined or an
// error was raised, it keeps what it held.
bool UpdateKeyConfirmed(const QString& file, const QString& field, const QString& newValue,
                        const QString& oldValue, std::vector<uint32_t>* renamed) {
    const QString cond = MakeWhere(QString("(%1 = %2)").arg(field, SqlQuote(oldValue)));
    int n = 0;
    try {
        n = SqlCountFile(file, cond);
    } catch (const AppException& e) {
        RaiseError(KeyRenameFailure(file, field, oldValue, newValue, e.message()));
    }
    // A missing file also counts 0 and passes as nothing to do, without a question.
    if (n == 0)
        return true;
    // The key values are filled in last and together, so a percent sign in one of them cannot
    // disturb the other places.
    const QString question = QString(n == 1 ? "%1 : %2 Datensatz von '%3' nach '%4' updaten?"
                                            : "%1 : %2 Datensätze von '%3' nach '%4' updaten?")
                                 .arg(GetKeyDisplayName(field))
                                 .arg(n)
                                 .arg(oldValue, newValue);
    if (!ui::AskYesNo(question))
        return false;
    std::vector<uint32_t> done = UpdateKeyRows(file, field, newValue, oldValue);
    if (renamed)
        *renamed = std::move(done);
    return true;
}

QString CurrToSqlStr(Money value) {
    return value.ToDecimalText(0);
}

QString GetDataSetPath(const db::Table& table) {
    return FolderOf(table.path());
}
QString GetDataSetFileName(const db::Table& table) {
    QString p = table.path();
    p.replace('\\', '/');
    return p;
}

int SqlCountTable(const db::Table& table, const QString& cond) {
    return SqlCountFile(GetDataSetFileName(table), cond);
}
bool SqlExistsTable(const db::Table& table, const QString& field, const QString& value) {
    return SqlExistsFile(GetDataSetFileName(table), field, value);
}
int SqlUpdateTable(const db::Table& table, const QString& setText, const QString& cond) {
    return SqlUpdateFile(GetDataSetFileName(table), setText, cond);
}
int SqlDeleteTable(const db::Table& table, const QString& cond) {
    return SqlDeleteFile(GetDataSetFileName(table), cond);
}
void SqlInsertTable(const db::Table& table, const QString& valuesText) {
    SqlInsertFile(GetDataSetFileName(table), valuesText);
}

void RefreshTable(db::Table& table) {
    if (!table.active())
        return;
    // The bookmark is taken before the refresh and tested after it, because the row may be gone by
    // then; in that case the table stays where Refresh left it.
    const db::Table::Bookmark mark = table.GetBookmark();
    table.Refresh();
    if (mark && table.BookmarkValid(mark))
        table.GotoBookmark(mark);
}

bool ReopenQuery(db::Query& query, int rowCount) {
    if (!query.active())
        return false;
    const int mark = query.RecNo();
    query.Close();
    query.Open();
    if (query.IsEmpty())
        return false;
    // The old position, counted from 0, is used only if the result still has at least `rowCount`
    // rows and reaches that far. With rowCount 10 and position 4, ten rows lead back to 4, nine
    // rows to the first.
    if (query.RecordCount() < rowCount || mark < 0 || mark >= query.RecordCount())
        query.First();
    else
        query.MoveTo(mark);
    return true;
}

bool OpenTableWait(db::Table& table) {
    ui::WaitCursor wait;
    try {
        table.Open();
    } catch (const AppException&) {
        table.Close();
    }
    return table.active();
}

void PackTableFile(const QString& file) {
    ui::WaitCursor wait;
    try {
        db::DbfFile::Pack(sys::FindPathNoCase(file));
    } catch (const AppException&) {
        // exclusive use could not be had: nothing is packed
    }
}

void PackTable(db::Table& table) {
    const bool wasOpen = table.active();
    // Packing needs exclusive use, which this table's own open file would prevent. The guard
    // reopens it on every way out, but the record position is not kept.
    table.Close();
    const ScopeGuard reopen([&table, wasOpen] {
        if (wasOpen && !table.active())
            OpenTableWait(table);
    });
    PackTableFile(GetDataSetFileName(table));
}

QString GetBuchCurrency(const QString& file) {
    if (!FileExists(file))
        return "EUR";
    ui::WaitCursor wait;
    auto conn = CreateAdsConnection(file);
    db::Query q(*conn, QString("SELECT bfwc FROM \"%1\"").arg(file));
    q.Open();
    if (q.IsEmpty())
        return "EUR";
    const QString bfwc = q.AsString("BFWC").trimmed();
    if (!bfwc.isEmpty())
        return bfwc;
    // Reached only when the first row has a blank BFWC. A year of 0 counts as no year and gives
    // "EUR" without asking CurrencyOfYear.
    const int year = YearOfYearFile(file);
    return year != 0 ? CurrencyOfYear(year) : "EUR";
}
