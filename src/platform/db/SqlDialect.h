#pragma once

#include <QString>
#include <functional>
#include <vector>

// The xBase SQL dialect the program's statements are written in, mapped to what SQLite understands.
// Everything here works on tokens, so nothing inside a string literal is ever touched.
namespace db {

struct SqlToken {
    enum Kind {
        Space,  // blanks, line ends and comments
        Word,   // keyword or bare identifier
        Quoted, // "double-quoted identifier" (table file names among them)
        String, // 'single-quoted literal'
        Number, // 12, 1.5, 1e3
        Param,  // :name, ?, @name, $name
        Punct,  // operators and punctuation: ( ) , . + - * / = <> <= >= != || ; ...
    };
    Kind kind = Space;
    QString text; // exactly as in the statement
    int pos = 0;  // offset of the first character in the statement

    // The name of a Quoted token or the content of a String token, quotes undone.
    QString Unquoted() const;
    bool IsWord(const char* upperWord) const;
    bool IsPunct(const char* punct) const { return kind == Punct && text == QLatin1String(punct); }
};

// Splits a statement into tokens; joining the texts of all tokens gives the statement back. An open
// quote runs to the end of the text (SQLite then reports it).
std::vector<SqlToken> TokenizeSql(const QString& sql);

// "abc" -> '"abc"' with inner double quotes doubled; 'x' -> "'x'" likewise.
QString QuoteSqlName(const QString& name);
QString QuoteSqlString(const QString& text);

// The first word of a statement in upper case ("SELECT", "INSERT", ...); empty when there is none.
QString SqlStatementKind(const QString& sql);

// A column of a table the statement names, as the dialect mapping needs it.
struct SqlColumn {
    QString name; // as the table declares it
    char type;    // DBF field type: 'C', 'N', 'F', 'D', 'L'
};
// Answers the columns of a table named in the statement (the identifier as it stands there, quotes
// undone); an empty list when the table is unknown.
using SqlSchemaFn = std::function<std::vector<SqlColumn>(const QString& table)>;

// Maps the xBase constructs to SQLite:
//   CONVERT(x, SQL_NUMERIC|SQL_DECIMAL)  -> CAST(x AS NUMERIC)   (SQL_CHAR/SQL_VARCHAR -> TEXT,
//                                           SQL_INTEGER -> INTEGER, SQL_DOUBLE/SQL_FLOAT/SQL_REAL -> REAL)
//   CONVERT(x, SQL_DATE)                 -> x
//   EXTRACT(MONTH|YEAR|DAY FROM x)       -> MONTH(x) | YEAR(x) | DAY(x)
//   TRIM(LEADING|TRAILING|BOTH FROM x)   -> LTRIM(x) | RTRIM(x) | TRIM(x)
//   SUBSTRING(x FROM a [FOR b])          -> SUBSTR(x, a[, b]);  SUBSTRING(x, a, b) -> SUBSTR(x, a, b)
//   UCASE(x), LCASE(x)                   -> UPPER(x), LOWER(x)
//   x IS NULL, x IS NOT NULL             -> EMPTY(x), NOT EMPTY(x)
//   a + b, either side text              -> a || b   (text: a string literal, a C column of the
//                                           statement's tables, a text function, or a + chain already text)
//   'DD.MM.YYYY'                         -> 'YYYY-MM-DD', unless the literal is compared with, or
//                                           inserted into, a text column
//   True, False                          -> 1, 0
// The functions EMPTY, MONTH, YEAR, DAY and the Unicode-aware UPPER/LOWER are registered by the
// connection. Whatever the mapping does not know passes unchanged, so SQLite reports it.
QString TranslateDialect(const QString& sql, const SqlSchemaFn& schema = {});

// A table a statement names, as the dialect mapping finds it: in FROM lists, JOINs, INSERT INTO,
// UPDATE, DELETE FROM (with the alias that follows it, if any).
struct SqlTableRef {
    QString name;  // quotes undone
    QString alias; // empty when none
    bool quoted = false;
    int tokenIndex = 0; // index of the name's token in TokenizeSql(sql)
};
std::vector<SqlTableRef> FindSqlTables(const std::vector<SqlToken>& tokens);

} // namespace db
