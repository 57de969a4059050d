#include "platform/db/SqlDialect.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace db {

namespace {

bool IsWordStart(QChar c) {
    return c.isLetter() || c == '_';
}
bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == '_' || c == '$';
}

// Reserved words that never stand for a value, a column or an alias.
const QSet<QString>& Keywords() {
    static const QSet<QString> words = {
        "ALL",    "AND",    "AS",       "ASC",    "BETWEEN", "BY",     "CASE",    "COLLATE",   "CROSS",
        "DELETE", "DESC",   "DISTINCT", "ELSE",   "END",     "ESCAPE", "EXCEPT",  "EXISTS",    "FROM",
        "FULL",   "GLOB",   "GROUP",    "HAVING", "IN",      "INNER",  "INSERT",  "INTERSECT", "INTO",
        "IS",     "JOIN",   "LEFT",     "LIKE",   "LIMIT",   "MATCH",  "NATURAL", "NOT",       "NULL",
        "OFFSET", "ON",     "OR",       "ORDER",  "OUTER",   "REGEXP", "RIGHT",   "SELECT",    "SET",
        "THEN",   "UNION",  "UPDATE",   "USING",  "VALUES",  "WHEN",   "WHERE",   "CREATE",    "TABLE",
        "DROP",   "WINDOW", "INDEXED"};
    return words;
}

bool IsKeyword(const QString& upper) {
    return Keywords().contains(upper);
}

// Words that end the table list of a FROM clause.
bool EndsFromList(const QString& upper) {
    static const QSet<QString> words = {"WHERE",  "GROUP",     "ORDER", "HAVING", "LIMIT",  "UNION",
                                        "EXCEPT", "INTERSECT", "SET",   "VALUES", "SELECT", "WINDOW"};
    return words.contains(upper);
}

} // namespace

// ---- tokens ------------------------------------------------------------------------------------------

QString SqlToken::Unquoted() const {
    if (text.size() < 1 || (kind != Quoted && kind != String))
        return text;
    const QChar q = text.front();
    QString inner = text.mid(1);
    if (inner.endsWith(q))
        inner.chop(1);
    inner.replace(QString(2, q), QString(q));
    return inner;
}

bool SqlToken::IsWord(const char* upperWord) const {
    return kind == Word && text.compare(QLatin1String(upperWord), Qt::CaseInsensitive) == 0;
}

std::vector<SqlToken> TokenizeSql(const QString& sql) {
    std::vector<SqlToken> tokens;
    const int n = sql.size();
    int i = 0;
    auto push = [&](SqlToken::Kind kind, int start, int end) {
        tokens.push_back({kind, sql.mid(start, end - start), start});
    };
    while (i < n) {
        const int start = i;
        const QChar c = sql[i];
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            push(SqlToken::Space, start, i);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n')
                ++i;
            push(SqlToken::Space, start, i);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const int close = sql.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
            push(SqlToken::Space, start, i);
        } else if (c == '\'' || c == '"') {
            ++i;
            while (i < n) {
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == '\'' ? SqlToken::String : SqlToken::Quoted, start, i);
        } else if (c.isDigit() || (c == '.' && i + 1 < n && sql[i + 1].isDigit())) {
            while (i < n && (sql[i].isDigit() || sql[i] == '.'))
                ++i;
            if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
                int j = i + 1;
                if (j < n && (sql[j] == '+' || sql[j] == '-'))
                    ++j;
                if (j < n && sql[j].isDigit()) {
                    i = j;
                    while (i < n && sql[i].isDigit())
                        ++i;
                }
            }
            push(SqlToken::Number, start, i);
        } else if ((c == ':' || c == '@' || c == '$') && i + 1 < n && IsWordChar(sql[i + 1])) {
            ++i;
            while (i < n && IsWordChar(sql[i]))
                ++i;
            push(SqlToken::Param, start, i);
        } else if (c == '?') {
            ++i;
            while (i < n && sql[i].isDigit())
                ++i;
            push(SqlToken::Param, start, i);
        } else if (IsWordStart(c)) {
            while (i < n && IsWordChar(sql[i]))
                ++i;
            push(SqlToken::Word, start, i);
        } else {
            static const char* const pairs[] = {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>"};
            int len = 1;
            if (i + 1 < n) {
                const QString two = sql.mid(i, 2);
                for (const char* p : pairs) {
                    if (two == QLatin1String(p)) {
                        len = 2;
                        break;
                    }
                }
            }
            i += len;
            push(SqlToken::Punct, start, i);
        }
    }
    return tokens;
}

QString QuoteSqlName(const QString& name) {
    QString s = name;
    s.replace('"', QLatin1String("\"\""));
    return '"' + s + '"';
}

QString QuoteSqlString(const QString& text) {
    QString s = text;
    s.replace('\'', QLatin1String("''"));
    return '\'' + s + '\'';
}

QString SqlStatementKind(const QString& sql) {
    for (const SqlToken& t : TokenizeSql(sql)) {
        if (t.kind == SqlToken::Space || t.IsPunct("("))
            continue;
        return t.kind == SqlToken::Word ? t.text.toUpper() : QString();
    }
    return {};
}

// ---- table references --------------------------------------------------------------------------------

std::vector<SqlTableRef> FindSqlTables(const std::vector<SqlToken>& tokens) {
    std::vector<SqlTableRef> refs;
    std::vector<int> sig; // indexes of the tokens that are not blanks
    for (int i = 0; i < int(tokens.size()); ++i)
        if (tokens[i].kind != SqlToken::Space)
            sig.push_back(i);

    // FROM inside these calls is part of the call: EXTRACT(MONTH FROM x), TRIM(LEADING FROM x)
    static const QSet<QString> fromCalls = {"EXTRACT", "TRIM", "SUBSTRING", "POSITION", "OVERLAY"};
    std::vector<char> inFrom(1, 0);     // per parenthesis depth: inside a FROM table list
    std::vector<char> inFromCall(1, 0); // per parenthesis depth: the parentheses of a call above
    int depth = 0;
    bool expectTable = false;
    for (int k = 0; k < int(sig.size()); ++k) {
        const SqlToken& t = tokens[sig[k]];
        const QString upper = t.kind == SqlToken::Word ? t.text.toUpper() : QString();
        if (t.IsPunct("(")) {
            ++depth;
            if (int(inFrom.size()) <= depth) {
                inFrom.resize(depth + 1, 0);
                inFromCall.resize(depth + 1, 0);
            }
            inFrom[depth] = 0;
            inFromCall[depth] = k > 0 && tokens[sig[k - 1]].kind == SqlToken::Word &&
                                fromCalls.contains(tokens[sig[k - 1]].text.toUpper());
            expectTable = false;
            continue;
        }
        if (t.IsPunct(")")) {
            if (depth > 0)
                --depth;
            expectTable = false;
            continue;
        }
        if (expectTable && (t.kind == SqlToken::Quoted || (t.kind == SqlToken::Word && !IsKeyword(upper)))) {
            SqlTableRef ref;
            ref.name = t.Unquoted();
            ref.quoted = t.kind == SqlToken::Quoted;
            ref.tokenIndex = sig[k];
            int next = k + 1;
            // schema.table: the table is the last part
            if (next + 1 < int(sig.size()) && tokens[sig[next]].IsPunct(".") &&
                (tokens[sig[next + 1]].kind == SqlToken::Quoted ||
                 tokens[sig[next + 1]].kind == SqlToken::Word)) {
                ref.name = tokens[sig[next + 1]].Unquoted();
                ref.quoted = tokens[sig[next + 1]].kind == SqlToken::Quoted;
                ref.tokenIndex = sig[next + 1];
                next += 2;
            }
            if (next < int(sig.size()) && tokens[sig[next]].IsWord("AS"))
                ++next;
            if (next < int(sig.size())) {
                const SqlToken& a = tokens[sig[next]];
                if ((a.kind == SqlToken::Word && !IsKeyword(a.text.toUpper())) ||
                    a.kind == SqlToken::Quoted) {
                    ref.alias = a.Unquoted();
                    next += 1;
                }
            }
            refs.push_back(ref);
            k = next - 1;
            expectTable = false;
            continue;
        }
        expectTable = false;
        if (upper == "FROM" && inFromCall[depth]) {
            // not a table list
        } else if (upper == "FROM" || upper == "JOIN") {
            inFrom[depth] = 1;
            expectTable = true;
        } else if (upper == "INTO" || upper == "UPDATE" || upper == "TABLE") {
            expectTable = true;
        } else if (t.IsPunct(",") && inFrom[depth]) {
            expectTable = true;
        } else if (upper == "ON" || upper == "USING") {
            // the join condition follows; a further JOIN starts the next table
        } else if (EndsFromList(upper)) {
            inFrom[depth] = 0;
        }
    }
    return refs;
}

// ---- the mapping -------------------------------------------------------------------------------------

namespace {

// One piece of a parenthesis level: a token or a whole group, already translated.
struct Item {
    enum Kind { Value, Keyword, Op, Comma };
    Kind kind = Value;
    QString lead;          // blanks before it, kept as written
    QString text;          // the translated text
    QString upper;         // keywords and operators, upper case
    bool isText = false;   // a value of text type, as far as it can be told
    char colType = 0;      // DBF type when the item is a plain column reference
    bool isString = false; // a string literal
    bool concat = false;   // a '+' turned into '||'
};

struct Level {
    QString text;
    bool isText = false;
    char colType = 0;
};

// How the string literals of one level are meant: per comma-separated argument (INSERT ... VALUES) or
// all alike (IN lists).
struct ArgTypes {
    std::vector<char> perArg;
    char all = 0;
};

const QRegularExpression& DateLiteralPattern() {
    static const QRegularExpression re(QStringLiteral("^'(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})'$"));
    return re;
}

bool IsComparison(const Item& it) {
    if (it.kind == Item::Op)
        return it.upper == "=" || it.upper == "==" || it.upper == "<>" || it.upper == "!=" ||
               it.upper == "<" || it.upper == ">" || it.upper == "<=" || it.upper == ">=";
    return it.kind == Item::Keyword && (it.upper == "LIKE" || it.upper == "GLOB");
}

bool IsTextFunction(const QString& upper) {
    static const QSet<QString> names = {"UPPER",     "LOWER",   "TRIM",   "LTRIM",  "RTRIM", "SUBSTR",
                                        "SUBSTRING", "REPLACE", "PRINTF", "FORMAT", "QUOTE", "CHAR",
                                        "HEX",       "UCASE",   "LCASE",  "SPACE",  "STR",   "CONCAT"};
    return names.contains(upper);
}

// Functions whose result has the type of their (first) argument.
bool IsPassThroughFunction(const QString& upper) {
    static const QSet<QString> names = {"MIN", "MAX", "COALESCE", "IFNULL", "NULLIF"};
    return names.contains(upper);
}

class Translator {
public:
    Translator(const QString& sql, const SqlSchemaFn& schema) : tokens_(TokenizeSql(sql)), schema_(schema) {
        for (const SqlTableRef& ref : FindSqlTables(tokens_)) {
            tables_.push_back(ref.name);
            if (!ref.alias.isEmpty())
                aliases_.insert(ref.alias.toLower(), ref.name);
        }
        FindInsertValueTypes();
    }

    QString Run() {
        const Level level = TranslateRange(0, int(tokens_.size()), {});
        return level.text;
    }

private:
    std::vector<SqlToken> tokens_;
    const SqlSchemaFn& schema_;
    std::vector<QString> tables_;                    // every table the statement names
    QHash<QString, QString> aliases_;                // lower-case alias -> table
    QHash<QString, std::vector<SqlColumn>> columns_; // per table, asked once
    std::vector<char> insertTypes_;                  // INSERT ... VALUES: the type of each value position
    int valuesGroupToken_ = -1;                      // token index of the '(' after VALUES

    const std::vector<SqlColumn>& Columns(const QString& table) {
        auto it = columns_.find(table.toLower());
        if (it == columns_.end())
            it = columns_.insert(table.toLower(), schema_ ? schema_(table) : std::vector<SqlColumn>{});
        return *it;
    }

    char ColumnType(const QString& table, const QString& column) {
        for (const SqlColumn& c : Columns(table))
            if (c.name.compare(column, Qt::CaseInsensitive) == 0)
                return c.type;
        return 0;
    }

    char LookupColumn(const QString& qualifier, const QString& column) {
        if (!qualifier.isEmpty()) {
            const QString table = aliases_.value(qualifier.toLower(), qualifier);
            return ColumnType(table, column);
        }
        for (const QString& table : tables_)
            if (const char t = ColumnType(table, column))
                return t;
        return 0;
    }

    int NextSignificant(int i, int end) const {
        while (i < end && tokens_[i].kind == SqlToken::Space)
            ++i;
        return i;
    }

    // Index of the ')' matching the '(' at `open`, or `end` when it is missing.
    int MatchingParen(int open, int end) const {
        int depth = 0;
        for (int i = open; i < end; ++i) {
            if (tokens_[i].IsPunct("("))
                ++depth;
            else if (tokens_[i].IsPunct(")") && --depth == 0)
                return i;
        }
        return end;
    }

    // Top-level commas split [b, e) into argument ranges.
    std::vector<std::pair<int, int>> SplitArgs(int b, int e) const {
        std::vector<std::pair<int, int>> args;
        int depth = 0, start = b;
        for (int i = b; i < e; ++i) {
            if (tokens_[i].IsPunct("("))
                ++depth;
            else if (tokens_[i].IsPunct(")"))
                --depth;
            else if (depth == 0 && tokens_[i].IsPunct(",")) {
                args.emplace_back(start, i);
                start = i + 1;
            }
        }
        args.emplace_back(start, e);
        return args;
    }

    // First top-level word `upper` in [b, e), or -1.
    int FindTopWord(int b, int e, const char* upper) const {
        int depth = 0;
        for (int i = b; i < e; ++i) {
            if (tokens_[i].IsPunct("("))
                ++depth;
            else if (tokens_[i].IsPunct(")"))
                --depth;
            else if (depth == 0 && tokens_[i].IsWord(upper))
                return i;
        }
        return -1;
    }

    void FindInsertValueTypes() {
        std::vector<int> sig;
        for (int i = 0; i < int(tokens_.size()); ++i)
            if (tokens_[i].kind != SqlToken::Space)
                sig.push_back(i);
        if (sig.size() < 4 || !tokens_[sig[0]].IsWord("INSERT") || !tokens_[sig[1]].IsWord("INTO"))
            return;
        const SqlToken& tableTok = tokens_[sig[2]];
        if (tableTok.kind != SqlToken::Quoted && tableTok.kind != SqlToken::Word)
            return;
        const QString table = tableTok.Unquoted();
        size_t k = 3;
        std::vector<QString> names;
        if (tokens_[sig[k]].IsPunct("(")) {
            const int close = MatchingParen(sig[k], int(tokens_.size()));
            for (int i = sig[k] + 1; i < close; ++i)
                if (tokens_[i].kind == SqlToken::Word || tokens_[i].kind == SqlToken::Quoted)
                    names.push_back(tokens_[i].Unquoted());
            while (k < sig.size() && sig[k] <= close)
                ++k;
        } else {
            for (const SqlColumn& c : Columns(table))
                names.push_back(c.name);
        }
        if (k + 1 >= sig.size() || !tokens_[sig[k]].IsWord("VALUES") || !tokens_[sig[k + 1]].IsPunct("("))
            return;
        for (const QString& name : names)
            insertTypes_.push_back(ColumnType(table, name));
        valuesGroupToken_ = sig[k + 1];
    }

    // ---- one level ----

    Level TranslateRange(int b, int e, const ArgTypes& argTypes) {
        std::vector<Item> items;
        QString lead;
        int i = b;
        while (i < e) {
            const SqlToken& t = tokens_[i];
            if (t.kind == SqlToken::Space) {
                lead += t.text;
                ++i;
                continue;
            }
            Item it;
            it.lead = lead;
            lead.clear();
            if (t.kind == SqlToken::Word || t.kind == SqlToken::Quoted) {
                const QString upper = t.text.toUpper();
                const int next = NextSignificant(i + 1, e);
                if (t.kind == SqlToken::Word && next < e && tokens_[next].IsPunct("(") && !IsKeyword(upper)) {
                    const int close = MatchingParen(next, e);
                    it.kind = Item::Value;
                    TranslateCall(upper, t.text, next, close, it);
                    i = close < e ? close + 1 : e;
                } else if (t.kind == SqlToken::Word && IsKeyword(upper)) {
                    it.kind = Item::Keyword;
                    it.upper = upper;
                    it.text = t.text;
                    i += 1;
                } else if (t.kind == SqlToken::Word && (upper == "TRUE" || upper == "FALSE") &&
                           !(next < e && tokens_[next].IsPunct("."))) {
                    it.text = upper == "TRUE" ? "1" : "0";
                    i += 1;
                } else {
                    // a name, maybe qualified: a.b
                    int last = i;
                    QString text = t.text;
                    QString qualifier;
                    QString name = t.Unquoted();
                    while (true) {
                        const int dot = NextSignificant(last + 1, e);
                        if (dot >= e || !tokens_[dot].IsPunct("."))
                            break;
                        const int part = NextSignificant(dot + 1, e);
                        if (part >= e ||
                            !(tokens_[part].kind == SqlToken::Word ||
                              tokens_[part].kind == SqlToken::Quoted || tokens_[part].IsPunct("*")))
                            break;
                        for (int j = last + 1; j <= part; ++j)
                            text += tokens_[j].text;
                        qualifier = name;
                        name = tokens_[part].Unquoted();
                        last = part;
                    }
                    it.text = text;
                    it.colType = LookupColumn(qualifier, name);
                    it.isText = it.colType == 'C';
                    i = last + 1;
                }
            } else if (t.kind == SqlToken::String) {
                it.text = t.text;
                it.isText = true;
                it.isString = true;
                i += 1;
            } else if (t.kind == SqlToken::Number || t.kind == SqlToken::Param) {
                it.text = t.text;
                i += 1;
            } else if (t.IsPunct("(")) {
                const int close = MatchingParen(i, e);
                ArgTypes inner;
                if (i == valuesGroupToken_) {
                    inner.perArg = insertTypes_;
                } else if (!items.empty() && items.back().kind == Item::Keyword &&
                           items.back().upper == "IN") {
                    // x IN ('a', 'b'): the literals are meant as x is
                    size_t k = items.size() - 1;
                    if (k >= 1 && items[k - 1].kind == Item::Keyword && items[k - 1].upper == "NOT")
                        --k;
                    if (k >= 1)
                        inner.all = items[k - 1].colType;
                }
                const Level level = TranslateRange(i + 1, close, inner);
                it.text = "(" + level.text + (close < e ? ")" : "");
                it.isText = level.isText;
                it.colType = level.colType;
                i = close < e ? close + 1 : e;
            } else if (t.IsPunct(",")) {
                it.kind = Item::Comma;
                it.text = t.text;
                i += 1;
            } else {
                it.kind = Item::Op;
                it.text = t.text;
                it.upper = t.text.toUpper();
                i += 1;
            }
            items.push_back(std::move(it));
        }

        MapIsNull(items);
        MapStringLiterals(items, argTypes);
        const bool concat = MapConcat(items);
        if (b == 0 && e == int(tokens_.size()))
            OrderGroups(items);

        Level level;
        for (const Item& it : items)
            level.text += it.lead + it.text;
        level.text += lead;
        if (items.size() == 1) {
            level.isText = items.front().isText;
            level.colType = items.front().colType;
        } else {
            level.isText = concat;
        }
        return level;
    }

    // A function call name( ... ) over tokens [open, close].
    void TranslateCall(const QString& upper, const QString& name, int open, int close, Item& it) {
        const int b = open + 1, e = close;
        auto plain = [&](const QString& newName) {
            const Level inner = TranslateRange(b, e, {});
            it.text = newName + "(" + inner.text + ")";
            return inner;
        };
        auto trimmed = [&](int from, int to) { return TranslateRange(from, to, {}).text.trimmed(); };

        if (upper == "CONVERT") {
            const auto args = SplitArgs(b, e);
            if (args.size() == 2) {
                QString type;
                for (int i = args[1].first; i < args[1].second; ++i)
                    if (tokens_[i].kind != SqlToken::Space)
                        type += tokens_[i].text.toUpper();
                const Level value = TranslateRange(args[0].first, args[0].second, {});
                const QString x = value.text.trimmed();
                QString cast;
                if (type == "SQL_NUMERIC" || type == "SQL_DECIMAL")
                    cast = "NUMERIC";
                else if (type == "SQL_CHAR" || type == "SQL_VARCHAR" || type == "SQL_WCHAR" ||
                         type == "SQL_WVARCHAR")
                    cast = "TEXT";
                else if (type == "SQL_INTEGER" || type == "SQL_SMALLINT" || type == "SQL_BIGINT")
                    cast = "INTEGER";
                else if (type == "SQL_DOUBLE" || type == "SQL_FLOAT" || type == "SQL_REAL")
                    cast = "REAL";
                if (type == "SQL_DATE" || type == "SQL_TIMESTAMP") {
                    // the value is an ISO date already
                    const bool single = TokensAreOneValue(args[0].first, args[0].second);
                    it.text = single ? x : "(" + x + ")";
                    it.colType = value.colType;
                    it.isText = value.isText;
                    return;
                }
                if (!cast.isEmpty()) {
                    it.text = "CAST(" + x + " AS " + cast + ")";
                    it.isText = cast == "TEXT";
                    return;
                }
            }
            plain(name);
            return;
        }
        if (upper == "EXTRACT") {
            const int part = NextSignificant(b, e);
            const int from = part < e ? NextSignificant(part + 1, e) : e;
            if (from < e && tokens_[from].IsWord("FROM")) {
                const QString unit = tokens_[part].text.toUpper();
                if (unit == "MONTH" || unit == "YEAR" || unit == "DAY") {
                    it.text = unit + "(" + trimmed(from + 1, e) + ")";
                    return;
                }
            }
            plain(name);
            return;
        }
        if (upper == "TRIM") {
            const int first = NextSignificant(b, e);
            const int from = FindTopWord(b, e, "FROM");
            if (from >= 0 && first < from) {
                const QString how = tokens_[first].text.toUpper();
                QString fn;
                int charsFrom = first + 1;
                if (how == "LEADING")
                    fn = "LTRIM";
                else if (how == "TRAILING")
                    fn = "RTRIM";
                else if (how == "BOTH")
                    fn = "TRIM";
                else {
                    fn = "TRIM";
                    charsFrom = first;
                }
                const QString chars = trimmed(charsFrom, from);
                it.text = fn + "(" + trimmed(from + 1, e) + (chars.isEmpty() ? "" : ", " + chars) + ")";
                it.isText = true;
                return;
            }
            plain(name);
            it.isText = true;
            return;
        }
        if (upper == "SUBSTRING") {
            const int from = FindTopWord(b, e, "FROM");
            if (from >= 0) {
                const int forWord = FindTopWord(from + 1, e, "FOR");
                QString text =
                    "SUBSTR(" + trimmed(b, from) + ", " + trimmed(from + 1, forWord < 0 ? e : forWord);
                if (forWord >= 0)
                    text += ", " + trimmed(forWord + 1, e);
                it.text = text + ")";
            } else {
                plain("SUBSTR");
            }
            it.isText = true;
            return;
        }
        if (upper == "UCASE" || upper == "LCASE") {
            plain(upper == "UCASE" ? "UPPER" : "LOWER");
            it.isText = true;
            return;
        }
        const Level inner = plain(name);
        if (IsTextFunction(upper))
            it.isText = true;
        else if (upper == "CAST")
            it.isText = CastsToText(b, e);
        else if (IsPassThroughFunction(upper))
            it.isText = SplitArgs(b, e).size() == 1 ? inner.isText : FirstArgIsText(b, e);
    }

    bool TokensAreOneValue(int b, int e) const {
        int count = 0;
        for (int i = b; i < e; ++i) {
            const SqlToken& t = tokens_[i];
            if (t.kind == SqlToken::Space || t.IsPunct("."))
                continue;
            if (t.kind == SqlToken::Punct)
                return false;
            ++count;
        }
        return count <= 2; // a name or a qualified name
    }

    bool CastsToText(int b, int e) const {
        const int as = FindTopWord(b, e, "AS");
        if (as < 0)
            return false;
        const int type = NextSignificant(as + 1, e);
        if (type >= e)
            return false;
        const QString t = tokens_[type].text.toUpper();
        return t.contains("CHAR") || t.contains("TEXT") || t.contains("CLOB");
    }

    bool FirstArgIsText(int b, int e) {
        const auto args = SplitArgs(b, e);
        return TranslateRange(args[0].first, args[0].second, {}).isText;
    }

    // x IS NULL -> EMPTY(x); x IS NOT NULL -> NOT EMPTY(x)
    static void MapIsNull(std::vector<Item>& items) {
        for (size_t i = 1; i < items.size(); ++i) {
            if (items[i].kind != Item::Keyword || items[i].upper != "IS" || items[i - 1].kind != Item::Value)
                continue;
            size_t j = i + 1;
            bool negated = false;
            if (j < items.size() && items[j].kind == Item::Keyword && items[j].upper == "NOT") {
                negated = true;
                ++j;
            }
            if (j >= items.size() || items[j].kind != Item::Keyword || items[j].upper != "NULL")
                continue;
            Item& operand = items[i - 1];
            operand.text = QString(negated ? "NOT " : "") + "EMPTY(" + operand.text.trimmed() + ")";
            operand.isText = false;
            operand.colType = 0;
            operand.isString = false;
            items.erase(items.begin() + i, items.begin() + j + 1);
        }
    }

    // 'DD.MM.YYYY' -> 'YYYY-MM-DD' unless it is meant for a text column.
    // How a string literal meets a text column.
    enum class TextUse {
        None,     // not with a text column that can be told
        Value,    // stored into one, or a LIKE pattern for one
        Compared, // compared with one (=, <>, <, >, <=, >=, BETWEEN, IN)
    };

    // String literals: 'DD.MM.YYYY' -> 'YYYY-MM-DD' unless meant for a text column; compared with a text
    // column, trailing blanks go (xBase compares texts as if padded with blanks, and the tables deliver
    // their texts without trailing blanks).
    static void MapStringLiterals(std::vector<Item>& items, const ArgTypes& argTypes) {
        int arg = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            Item& it = items[i];
            if (it.kind == Item::Comma) {
                ++arg;
                continue;
            }
            if (!it.isString)
                continue;
            const TextUse use = TextUseOf(items, i, argTypes, arg);
            if (use == TextUse::Compared && it.text.size() > 2 && it.text[it.text.size() - 2] == ' ') {
                QString inner = it.text.mid(1, it.text.size() - 2);
                while (inner.endsWith(' '))
                    inner.chop(1);
                it.text = "'" + inner + "'";
            }
            if (use != TextUse::None)
                continue;
            const auto m = DateLiteralPattern().match(it.text);
            if (!m.hasMatch())
                continue;
            const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
            if (date.isValid())
                it.text = "'" + date.toString(Qt::ISODate) + "'";
        }
    }

    static TextUse TextUseOf(const std::vector<Item>& items, size_t i, const ArgTypes& argTypes, int arg) {
        auto isTextColumn = [&](long k) {
            return k >= 0 && k < long(items.size()) && items[k].colType == 'C';
        };
        auto isKeyword = [&](long k, const char* word) {
            return k >= 0 && k < long(items.size()) && items[k].kind == Item::Keyword &&
                   items[k].upper == word;
        };
        auto isPattern = [&](long k) {
            return items[k].kind == Item::Keyword && (items[k].upper == "LIKE" || items[k].upper == "GLOB");
        };
        const long k = long(i);
        if (argTypes.all == 'C')
            return TextUse::Compared;
        if (!argTypes.perArg.empty()) {
            const bool alone = (k == 0 || items[k - 1].kind == Item::Comma) &&
                               (k + 1 == long(items.size()) || items[k + 1].kind == Item::Comma);
            if (alone && arg < int(argTypes.perArg.size()))
                return argTypes.perArg[arg] == 'C' ? TextUse::Value : TextUse::None;
        }
        if (k >= 2 && IsComparison(items[k - 1]) && isTextColumn(k - 2))
            return isPattern(k - 1) ? TextUse::Value : TextUse::Compared;
        if (k + 2 < long(items.size()) && IsComparison(items[k + 1]) && isTextColumn(k + 2))
            return isPattern(k + 1) ? TextUse::Value : TextUse::Compared;
        if (isKeyword(k - 1, "BETWEEN") && isTextColumn(k - 2))
            return TextUse::Compared;
        if (isKeyword(k - 1, "AND") && isKeyword(k - 3, "BETWEEN") && isTextColumn(k - 4))
            return TextUse::Compared;
        return TextUse::None;
    }

    // xBase delivers grouped rows in the order of their groups, and the program reads them so: a SELECT
    // with GROUP BY and no ORDER BY gets ORDER BY on the group keys.
    static void OrderGroups(std::vector<Item>& items) {
        auto isKeyword = [&](size_t k, const char* word) {
            return k < items.size() && items[k].kind == Item::Keyword && items[k].upper == word;
        };
        if (!isKeyword(0, "SELECT"))
            return;
        size_t keysBegin = 0, keysEnd = items.size();
        for (size_t k = 0; k < items.size(); ++k) {
            const Item& it = items[k];
            if (it.kind == Item::Keyword &&
                (it.upper == "ORDER" || it.upper == "UNION" || it.upper == "EXCEPT" ||
                 it.upper == "INTERSECT" || it.upper == "LIMIT"))
                return;
            if (isKeyword(k, "GROUP") && isKeyword(k + 1, "BY") && keysBegin == 0)
                keysBegin = k + 2;
            else if (keysBegin > 0 && keysEnd == items.size() &&
                     (isKeyword(k, "HAVING") || isKeyword(k, "WINDOW") ||
                      (it.kind == Item::Op && it.text == ";")))
                keysEnd = k;
        }
        if (keysBegin == 0 || keysBegin >= keysEnd)
            return;
        QString keys;
        for (size_t k = keysBegin; k < keysEnd; ++k)
            keys += (k == keysBegin ? QString() : items[k].lead) + items[k].text;
        Item order;
        order.kind = Item::Keyword;
        order.lead = " ";
        order.text = "ORDER BY " + keys;
        order.upper = "ORDER";
        size_t at = items.size();
        while (at > keysBegin && items[at - 1].kind == Item::Op && items[at - 1].text == ";")
            --at;
        items.insert(items.begin() + long(at), order);
    }

    // a + b with a text side -> a || b. Answers whether a '+' was mapped.
    static bool MapConcat(std::vector<Item>& items) {
        bool any = false;
        for (size_t i = 1; i + 1 < items.size(); ++i) {
            Item& op = items[i];
            if (op.kind != Item::Op || op.text != "+")
                continue;
            const Item& left = items[i - 1];
            const Item& right = items[i + 1];
            if (left.kind != Item::Value || right.kind != Item::Value)
                continue;
            const bool leftText = left.isText || (i >= 2 && items[i - 2].concat);
            if (leftText || right.isText) {
                op.text = "||";
                op.concat = true;
                any = true;
            }
        }
        return any;
    }
};

} // namespace

namespace {

// "UPDATE t SET (a = 1, b = 2) WHERE ..." is accepted by the xBase dialect; SQLite wants the list bare.
QString UnwrapSetList(const QString& sql) {
    const std::vector<SqlToken> tokens = TokenizeSql(sql);
    auto next = [&](size_t i) {
        while (i < tokens.size() && tokens[i].kind == SqlToken::Space)
            ++i;
        return i;
    };
    size_t i = next(0);
    if (i >= tokens.size() || !tokens[i].IsWord("UPDATE"))
        return sql;
    int depth = 0;
    for (++i; i < tokens.size(); ++i) {
        if (tokens[i].IsPunct("("))
            ++depth;
        else if (tokens[i].IsPunct(")"))
            --depth;
        else if (depth == 0 && tokens[i].IsWord("SET"))
            break;
    }
    const size_t open = next(i + 1);
    if (i >= tokens.size() || open >= tokens.size() || !tokens[open].IsPunct("("))
        return sql;
    size_t close = open + 1;
    for (depth = 1; close < tokens.size(); ++close) {
        if (tokens[close].IsPunct("("))
            ++depth;
        else if (tokens[close].IsPunct(")") && --depth == 0)
            break;
    }
    const size_t after = next(close + 1);
    if (close >= tokens.size() ||
        !(after >= tokens.size() || tokens[after].IsWord("WHERE") || tokens[after].IsPunct(";")))
        return sql;
    // A parenthesised list of assignments holds a top-level '='; a row value "(a, b) = (...)" does not
    // end right after its closing parenthesis.
    QString out;
    for (size_t k = 0; k < tokens.size(); ++k)
        out += (k == open || k == close) ? QStringLiteral(" ") : tokens[k].text;
    return out;
}

} // namespace

QString TranslateDialect(const QString& sql, const SqlSchemaFn& schema) {
    Translator translator(UnwrapSetList(sql), schema);
    return translator.Run();
}

} // namespace db
