#include "platform/db/SqlCreate.h"

#include "platform/base/AppException.h"
#include "platform/db/SqlDialect.h"

namespace db {

namespace {

// The tokens of a statement without blanks and comments.
std::vector<SqlToken> Significant(const QString& sql) {
    std::vector<SqlToken> out;
    for (SqlToken& t : TokenizeSql(sql))
        if (t.kind != SqlToken::Space)
            out.push_back(std::move(t));
    return out;
}

[[noreturn]] void Malformed(const QString& sql, const QString& why) {
    RaiseError(QStringLiteral("Ungültige CREATE TABLE-Anweisung (%1):\n%2").arg(why, sql));
}

// A table name: a quoted name, or bare words joined by dots, slashes and backslashes.
bool ReadTableName(const std::vector<SqlToken>& t, size_t& k, QString& name) {
    if (k >= t.size())
        return false;
    if (t[k].kind == SqlToken::Quoted || t[k].kind == SqlToken::String) {
        name = t[k++].Unquoted();
        return true;
    }
    if (t[k].kind != SqlToken::Word)
        return false;
    name = t[k++].text;
    while (k + 1 < t.size() && (t[k].IsPunct(".") || t[k].IsPunct("/") || t[k].IsPunct("\\")) &&
           (t[k + 1].kind == SqlToken::Word || t[k + 1].kind == SqlToken::Number)) {
        name += t[k].text + t[k + 1].text;
        k += 2;
    }
    return true;
}

// "( n )" or "( w , d )": the numbers inside; false when the parenthesis is missing or malformed.
bool ReadSize(const std::vector<SqlToken>& t, size_t& k, std::vector<int>& numbers) {
    numbers.clear();
    if (k >= t.size() || !t[k].IsPunct("("))
        return false;
    ++k;
    while (k < t.size()) {
        if (t[k].kind != SqlToken::Number)
            return false;
        bool ok = false;
        numbers.push_back(t[k].text.toInt(&ok));
        if (!ok)
            return false;
        ++k;
        if (k < t.size() && t[k].IsPunct(",")) {
            ++k;
            continue;
        }
        if (k < t.size() && t[k].IsPunct(")")) {
            ++k;
            return true;
        }
        return false;
    }
    return false;
}

} // namespace

std::optional<SqlCreateTable> ParseCreateTable(const QString& sql) {
    const std::vector<SqlToken> t = Significant(sql);
    if (t.size() < 2 || !t[0].IsWord("CREATE") || !t[1].IsWord("TABLE"))
        return std::nullopt;
    SqlCreateTable result;
    size_t k = 2;
    if (!ReadTableName(t, k, result.table) || result.table.trimmed().isEmpty())
        Malformed(sql, "Tabellenname fehlt");
    if (k >= t.size() || !t[k].IsPunct("("))
        Malformed(sql, "Feldliste fehlt");
    ++k;
    while (true) {
        if (k >= t.size() || (t[k].kind != SqlToken::Word && t[k].kind != SqlToken::Quoted))
            Malformed(sql, "Feldname erwartet");
        const QString name = t[k].Unquoted().toUpper();
        ++k;
        if (k >= t.size() || t[k].kind != SqlToken::Word)
            Malformed(sql, QStringLiteral("Feldtyp für %1 fehlt").arg(name));
        const QString type = t[k].text.toUpper();
        ++k;
        std::vector<int> size;
        const bool sized = k < t.size() && t[k].IsPunct("(");
        if (sized && !ReadSize(t, k, size))
            Malformed(sql, QStringLiteral("Größe von %1 ungültig").arg(name));
        FieldDef field;
        if (type == "CHAR" || type == "CHARACTER" || type == "VARCHAR") {
            if (size.size() != 1)
                Malformed(sql, QStringLiteral("Länge von %1 fehlt").arg(name));
            field = FieldDef::Char(name, size[0]);
        } else if (type == "NUMERIC" || type == "DECIMAL" || type == "NUMBER" || type == "FLOAT") {
            if (size.empty() || size.size() > 2)
                Malformed(sql, QStringLiteral("Größe von %1 fehlt").arg(name));
            field = FieldDef::Numeric(name, size[0], size.size() == 2 ? size[1] : 0);
            if (type == "FLOAT")
                field.type = 'F';
        } else if ((type == "INTEGER" || type == "INT") && !sized) {
            field = FieldDef::Numeric(name, 11, 0);
        } else if (type == "DATE" && !sized) {
            field = FieldDef::Date(name);
        } else if ((type == "LOGICAL" || type == "BOOLEAN" || type == "BOOL") && !sized) {
            field = FieldDef::Logical(name);
        } else {
            Malformed(sql, QStringLiteral("Feldtyp %1 unbekannt").arg(type));
        }
        result.fields.push_back(field);
        if (k < t.size() && t[k].IsPunct(",")) {
            ++k;
            continue;
        }
        if (k < t.size() && t[k].IsPunct(")")) {
            ++k;
            break;
        }
        Malformed(sql, "',' oder ')' erwartet");
    }
    while (k < t.size() && t[k].IsPunct(";"))
        ++k;
    if (k != t.size())
        Malformed(sql, QStringLiteral("unerwartet: %1").arg(t[k].text));
    return result;
}

std::optional<SqlDropTable> ParseDropTable(const QString& sql) {
    const std::vector<SqlToken> t = Significant(sql);
    if (t.size() < 2 || !t[0].IsWord("DROP") || !t[1].IsWord("TABLE"))
        return std::nullopt;
    SqlDropTable result;
    size_t k = 2;
    if (k + 1 < t.size() && t[k].IsWord("IF") && t[k + 1].IsWord("EXISTS")) {
        result.ifExists = true;
        k += 2;
    }
    if (!ReadTableName(t, k, result.table))
        RaiseError(QStringLiteral("Ungültige DROP TABLE-Anweisung:\n%1").arg(sql));
    while (k < t.size() && t[k].IsPunct(";"))
        ++k;
    if (k != t.size())
        RaiseError(QStringLiteral("Ungültige DROP TABLE-Anweisung:\n%1").arg(sql));
    return result;
}

} // namespace db
