/*
 * Runs an SQL statement through a Connection and holds its complete result in memory, so moving
 * through the rows never goes back to SQLite. Opening binds the parameters, notes each column's
 * declared type and source field, converts the rows to QVariant values and stands on the first
 * one. A row index and two end flags form the cursor that the typed getters read through. The
 * result can also be written to a new DBF table, with fields copied from their source or measured
 * from the values.
 */
#include "platform/db/Query.h"

#include "platform/base/AppException.h"
#include "platform/base/DecimalText.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/SqlCreate.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/SqlError.h"
#include "platform/system/Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <sqlite3.h>

namespace db {

namespace {

// Setting and reading a parameter both go through this form, so ":Knr", "@KNR" and "knr" name the
// same one. Only a single marker is removed.
QString ParamKey(const QString& name) {
    QString key = name.trimmed();
    if (key.startsWith(':') || key.startsWith('@') || key.startsWith('$'))
        key.remove(0, 1);
    return key.toLower();
}

// SQLite's storage class of the value decides first; the declared type only refines it, turning
// integers into bool and ISO text into QDate. `declType` must be in upper case, as the comparisons
// are exact.
QVariant ReadColumn(sqlite3_stmt* stmt, int i, const QString& declType) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER: {
        const qlonglong v = sqlite3_column_int64(stmt, i);
        if (declType == QLatin1String("LOGICAL"))
            return v != 0;
        return v;
    }
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    default: {
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                               sqlite3_column_bytes(stmt, i));
        // Text that is no valid ISO date stays text, so the value isn't lost.
        if (declType == QLatin1String("DATE")) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (d.isValid())
                return d;
        }
        return text;
    }
    }
}

// A column name as a DBF field name: upper case, letters, digits and '_', at most 10 characters, unique.
QString FieldNameFor(const QString& column, QSet<QString>& used) {
    // "Summe-Netto" becomes SUMMENETTO and "2024" becomes F2024. A name with no usable character
    // ends up as plain F.
    QString name;
    for (const QChar c : column.toUpper())
        if ((c >= 'A' && c <= 'Z') || c.isDigit() || c == '_')
            name += c;
    if (name.isEmpty() || name[0].isDigit())
        name.prepend('F');
    name = name.left(10);
    QString unique = name;
    // The number replaces the tail so the name stays within 10 characters: a second SUMMENETTO
    // becomes SUMMENETT1, the eleventh SUMMENET10.
    for (int n = 1; used.contains(unique); ++n) {
        const QString suffix = QString::number(n);
        unique = name.left(10 - int(suffix.size())) + suffix;
    }
    used.insert(unique);
    return unique;
}

// Digits after the decimal point in the shortest text of a number.
int DecimalsOf(double v) {
    // 12.5 gives "12.500000", cut to "12.5": end 4, point 2, so 1 decimal. 3 is cut to "3." and
    // gives 0. Digits beyond the sixth are rounded away.
    const QString text = QString::number(v, 'f', 6);
    int end = int(text.size());
    while (end > 0 && text[end - 1] == '0')
        --end;
    const int point = int(text.indexOf('.'));
    return point < 0 || end <= point + 1 ? 0 : end - point - 1;
}

// A field for a computed column, after its values.
FieldDef FieldFromValues(const QString& name, const std::vector<std::vector<QVariant>>& rows, int column,
                         const QString& declType) {
    // One pass over all rows gathers the kinds of value and the largest sizes; the type is chosen
    // afterwards. Nulls have no influence.
    bool anyText = false, anyReal = false, anyNumber = false, allDates = true, anyValue = false;
    int textWidth = 1, intDigits = 1, decimals = 0;
    for (const auto& row : rows) {
        const QVariant& v = row[size_t(column)];
        if (v.isNull())
            continue;
        anyValue = true;
        switch (v.typeId()) {
        case QMetaType::QDate:
            break;
        case QMetaType::Bool:
            allDates = false;
            break;
        case QMetaType::LongLong:
            anyNumber = true;
            allDates = false;
            // The sign is left out here; the final width reserves a place for it.
            intDigits = std::max(intDigits, int(QString::number(std::llabs(v.toLongLong())).size()));
            break;
        case QMetaType::Double: {
            anyNumber = anyReal = true;
            allDates = false;
            const double d = v.toDouble();
            intDigits = std::max(intDigits, int(QString::number(std::floor(std::fabs(d)), 'f', 0).size()));
            // At most four decimals are kept, so a result such as 1/3 does not use up the field's
            // width.
            decimals = std::max(decimals, std::min(4, DecimalsOf(d)));
            break;
        }
        default: {
            // computed dates (MAX(bda)) come as ISO text
            const QString text = v.toString();
            anyText = true;
            if (text.size() != 10 || !QDate::fromString(text, Qt::ISODate).isValid())
                allDates = false;
            // Width is counted in encoded bytes of code page 850, not in QString characters.
            textWidth = std::max(textWidth, int(ToCp850(text).size()));
        }
        }
    }
    if (declType == QLatin1String("LOGICAL"))
        return FieldDef::Logical(name);
    if (anyValue && allDates && !anyNumber)
        return FieldDef::Date(name);
    // A column holding nothing but nulls also lands here and gets a one-character text field.
    if (anyText || !anyNumber)
        return FieldDef::Char(name, std::min(254, textWidth));
    if (anyReal)
        decimals = std::max(decimals, 2);
    // Integer digits, a sign, and the point with its decimals, held between 10 and 20. 12345678.25
    // needs 8 + 1 + 3 = 12; 1234.5 with two decimals needs 8 and is raised to 10.
    const int width = std::min(20, std::max(10, intDigits + 1 + (decimals > 0 ? decimals + 1 : 0)));
    return FieldDef::Numeric(name, width, decimals);
}

} // namespace

QVariant ReadColumnValue(sqlite3_stmt* stmt, int column, const QString& declType) {
    return ReadColumn(stmt, column, declType);
}

// Text for display: dates follow the user's short date format, and null gives an empty string.
QString ValueAsString(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDate:
        return txt::FormatDateTime(txt::UserSettings().shortDateFormat,
                                   QDateTime(value.toDate(), QTime(0, 0)));
    case QMetaType::Double:
        return txt::FloatToStr(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// Only a pointer is kept, so the connection must outlive the query.
Query::Query(Connection& connection) : connection_(&connection) {}

Query::Query(Connection& connection, const QString& sql) : connection_(&connection), sql_(sql) {}

// The old result is dropped with the old text, but parameters stay set for the new statement.
void Query::SetSql(const QString& sql) {
    Close();
    sql_ = sql;
}

void Query::SetParam(const QString& name, const QVariant& value) {
    params_.insert(ParamKey(name), value);
}

QVariant Query::Param(const QString& name) const {
    return params_.value(ParamKey(name));
}

// Both end flags are set, so a loop running until the end stops at once. SQL text and parameters
// survive for another Open().
void Query::Close() {
    active_ = false;
    columns_.clear();
    rows_.clear();
    row_ = -1;
    eof_ = bof_ = true;
}

void Query::Open() {
    Close();
    if (ParseCreateTable(sql_) || ParseDropTable(sql_))
        RaiseError(SqlErrorText(QStringLiteral("Die Anweisung liefert keine Datenmenge."), sql_));
    std::unique_ptr<Connection::Statement> st = connection_->Prepare(sql_);
    st->Bind(params_);
    sqlite3_stmt* stmt = st->handle();
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
        Column c;
        c.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        // SQLite gives no declared type for a computed expression; the empty string then leaves
        // its values unconverted. Upper case is what ReadColumn() compares with.
        const char* decl = sqlite3_column_decltype(stmt, i);
        c.declType = decl ? QString::fromUtf8(decl).toUpper() : QString();
        // These are the real table and field behind any alias. The field definition found through
        // them lets SaveToTable() keep the original type and width.
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        if (table && origin) {
            if (const std::vector<FieldDef>* fields = connection_->FieldsOf(QString::fromUtf8(table))) {
                const QString field = QString::fromUtf8(origin);
                for (const FieldDef& f : *fields)
                    if (f.name.compare(field, Qt::CaseInsensitive) == 0)
                        c.source = f;
            }
        }
        columns_.push_back(std::move(c));
    }
    while (st->Step()) {
        std::vector<QVariant> row;
        row.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            row.push_back(ReadColumn(stmt, i, columns_[size_t(i)].declType));
        rows_.push_back(std::move(row));
    }
    // Set only after the last row is read: if a step above throws, the query still counts as
    // closed and the getters refuse to work.
    active_ = true;
    First();
}

int Query::ExecSQL() {
    Close();
    return connection_->Execute(sql_, params_);
}

QStringList Query::FieldNames() const {
    QStringList names;
    for (const Column& c : columns_)
        names << c.name;
    return names;
}

// With duplicate column names the first one wins; -1 means not found.
int Query::FieldIndex(const QString& name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The target may lie outside the result; the flags record that while the index is held on a real
// row. With three rows, MoveTo(3) sets eof_ and stays on row 2.
void Query::MoveTo(int row) {
    if (rows_.empty()) {
        row_ = -1;
        eof_ = bof_ = true;
        return;
    }
    bof_ = row < 0;
    eof_ = row >= RecordCount();
    row_ = std::clamp(row, 0, RecordCount() - 1);
}

void Query::First() {
    MoveTo(0);
    // MoveTo(0) has just cleared the flag because row 0 exists, so it must be set afterwards.
    bof_ = true;
}

void Query::Last() {
    MoveTo(RecordCount() - 1);
    eof_ = true;
}

void Query::Next() {
    // At the end the index stays on the last row, so the getters still return that record's
    // values. A following Prior() goes to the row before it.
    if (rows_.empty() || row_ + 1 >= RecordCount()) {
        eof_ = true;
        return;
    }
    ++row_;
    bof_ = false;
}

void Query::Prior() {
    if (rows_.empty() || row_ <= 0) {
        bof_ = true;
        return;
    }
    --row_;
    eof_ = false;
}

void Query::RequireActive() const {
    if (!active_)
        RaiseError(SqlErrorText(QStringLiteral("Die Abfrage ist nicht geöffnet."), sql_));
}

// A closed query and an unknown column raise an error, while an open query without rows answers
// null.
QVariant Query::FieldByName(const QString& name) const {
    RequireActive();
    const int column = FieldIndex(name);
    if (column < 0)
        RaiseError(ErrorKind::NotFound,
                   SqlErrorText(QStringLiteral("Feld '%1' nicht gefunden.").arg(name), sql_));
    if (row_ < 0)
        return {};
    return rows_[size_t(row_)][size_t(column)];
}

// Null and blank text count as 0; other text must parse with a decimal point or an error is
// raised. AsMoney() inherits these rules.
double Query::AsFloat(const QString& name) const {
    const QVariant v = FieldByName(name);
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            return 0;
        const auto d = dec::ParseDouble(text, QLatin1Char('.'), true);
        if (!d)
            RaiseError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text));
        return *d;
    }
    return v.toDouble();
}

Money Query::AsMoney(const QString& name) const {
    return Money::FromDouble(AsFloat(name));
}

qint64 Query::AsInteger(const QString& name) const {
    const QVariant v = FieldByName(name);
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Double:
        // Rounds to nearest, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        return qint64(std::llround(v.toDouble()));
    case QMetaType::QString: {
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            return 0;
        bool ok = false;
        // Text must be a whole number; "12.0" raises an error.
        const qint64 i = text.toLongLong(&ok);
        if (!ok)
            RaiseError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
        return i;
    }
    default:
        return v.toLongLong();
    }
}

// Text counts as true only for T, Y, J, 1 or TRUE in either case. Null is false, and a number is
// true when it isn't zero.
bool Query::AsBool(const QString& name) const {
    const QVariant v = FieldByName(name);
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed().toUpper();
        return text == "T" || text == "Y" || text == "J" || text == "1" || text == "TRUE";
    }
    return v.toBool();
}

QDate Query::AsDate(const QString& name) const {
    const QVariant v = FieldByName(name);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    const QString text = v.toString().trimmed();
    // Cutting to ten characters lets "2024-03-01 12:00" pass as a date. If the German form fails
    // too, the result is an invalid QDate, as it is for null.
    const QDate iso = QDate::fromString(text.left(10), Qt::ISODate);
    return iso.isValid() ? iso : QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}

void Query::SaveToTable(const QString& path) const {
    RequireActive();
    std::vector<FieldDef> fields;
    QSet<QString> used;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const QString name = FieldNameFor(columns_[i].name, used);
        FieldDef f = columns_[i].source ? *columns_[i].source
                                        : FieldFromValues(name, rows_, int(i), columns_[i].declType);
        // A copied definition carries the name and record offset of its source table; the new
        // table uses the column's own name, and the old offset does not apply to its layout.
        f.name = name;
        f.offset = 0;
        fields.push_back(f);
    }
    if (fields.empty())
        RaiseError(SqlErrorText(QStringLiteral("Die Abfrage hat keine Spalten."), sql_));
    const QString target = connection_->TargetPath(path);
    const QString existing = connection_->ResolveTable(path);
    if (!existing.isEmpty()) {
        // a temporary table of an earlier run: replace it unless someone uses it
        const std::unique_ptr<DbfFile> old = DbfFile::Open(existing, OpenMode::Exclusive);
        if (!QFile::remove(existing))
            RaiseError(QStringLiteral("Die Tabelle '%1' kann nicht ersetzt werden.").arg(existing));
    }
    DbfFile::Create(target, fields);
    const std::unique_ptr<DbfFile> file = DbfFile::Open(target, OpenMode::Exclusive);
    // Values are matched to fields by position, which holds because `fields` was built in column
    // order. The cursor does not move.
    for (const auto& row : rows_)
        file->Append(row);
}

} // namespace db
