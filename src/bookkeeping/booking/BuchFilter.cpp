/*
 * Turns the choices of the journal filter into SQL text with a German description, and runs such a
 * condition over a bookings table. BuildCondition joins the text, amount, date and booking-type
 * parts with AND; the hint functions repeat the case distinctions of the condition functions, so
 * both change together. TFilterResult first tries to read its condition as plain comparisons for a
 * record scan; what SimpleConditionReader or PutTerms turns down goes to SQL. Either way it keeps
 * record numbers and sums, and RowValues opens the table again for each row asked for.
 * CollectAllYears copies the matches of several year files into one table.
 */
#include "bookkeeping/booking/BuchFilter.h"

#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/db/SqlDialect.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/WaitCursor.h"

#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

namespace {

// Only the description is kept short; a condition is always used whole.
constexpr int kMaxHint = 255;

// FilterOrder holds the position of an entry in kOrders, so moving an entry changes what a given
// index means. The column goes into the ORDER BY clause as it stands and has to be a plain field
// name.
struct SortOrder {
    const char* caption;
    const char* column; // empty: no clause
    bool byValue;       // amounts and dates sort by their value, texts without regard to case
};

constexpr SortOrder kOrders[] = {
    {"Keine", "", false},
    {"Kontonummer", "knr", false},
    {"Belegart", "bba", false},
    {"Belegnummer", "bbn", false},
    {"Belegdatum", "bda", true},
    {"Rechnungsdatum", "bbd", true},
    {"Buchungstext 1. Zeile", "bte", false},
    {"Buchungstext 2. Zeile", "bte_2", false},
    {"Bruttobetarg", "bbr", true},
    {"Nettobetrag", "bne", true},
    {"Steuerbetrag", "bst", true},
};
// The position of "Belegdatum" in kOrders, counted from 0; DateCondition and DateHint compare
// FilterOrder with it, so it has to move along when entries are inserted before it.
constexpr int kOrderBelegdatum = 4;

// An index outside the table falls back to entry 0, whose empty column means no sort clause.
const SortOrder& OrderAt(int index) {
    return index > 0 && index < int(std::size(kOrders)) ? kOrders[index] : kOrders[0];
}

// A text of the user as the pattern of a LIKE: upper case (the column is compared through the engine's
// Unicode UPPER, so "ä" finds "Ä"), "*" appended unless it ends with one, "?" and "*" as the wildcards.
// A "%", "_" or "\" the user typed means itself and is escaped; `escaped` tells that an ESCAPE is needed.
QString LikePattern(const QString& text, bool& escaped) {
    // Upper case has to happen here because LikeCondition compares with UPPER(column). As an
    // example, "mi?te 5%" becomes "MI?TE 5%*" and leaves as "MI_TE 5\%%" with `escaped` set.
    QString t = text.trimmed().toUpper();
    // The appended "*" makes a plain word match the start of the field: "miete" gives "MIETE%". To
    // find it further inside, the user types "*miete". An empty text would give "%", which is why
    // the callers leave empty texts out.
    if (!t.endsWith('*'))
        t += '*';
    escaped = false;
    QString out;
    for (const QChar c : t) {
        // The backslash is escaped too, since it is itself the escape character once the ESCAPE
        // clause is present.
        if (c == '%' || c == '_' || c == '\\') {
            out += '\\';
            escaped = true;
            out += c;
        } else if (c == '?') {
            out += '_';
        } else if (c == '*') {
            out += '%';
        } else {
            out += c;
        }
    }
    return out;
}

QString LikeCondition(const char* column, const QString& text) {
    bool escaped = false;
    const QString pattern = LikePattern(text, escaped);
    QString c = QStringLiteral("UPPER(%1) LIKE %2").arg(QLatin1String(column), SqlQuote(pattern));
    if (escaped)
        c += QStringLiteral(" ESCAPE '\\'");
    return c;
}

// With both texts given, each is looked for in its own line. With one text, "and" searches the
// line it was entered for, while "or" searches both lines: "miete" gives (UPPER(bte) LIKE 'MIETE%'
// OR UPPER(bte_2) LIKE 'MIETE%').
QString TextCondition(const TFindRec& f) {
    const QString t1 = f.FilterBTE.trimmed();
    const QString t2 = f.FilterBTE2.trimmed();
    if (t1.isEmpty() && t2.isEmpty())
        return {};
    QString part;
    if (!t1.isEmpty() && !t2.isEmpty())
        part =
            LikeCondition("bte", t1) + (f.FilterAndOr == 0 ? " AND " : " OR ") + LikeCondition("bte_2", t2);
    else if (f.FilterAndOr == 0)
        part = t1.isEmpty() ? LikeCondition("bte_2", t2) : LikeCondition("bte", t1);
    else {
        const QString t = t1.isEmpty() ? t2 : t1;
        part = LikeCondition("bte", t) + " OR " + LikeCondition("bte_2", t);
    }
    // The parentheses hold an OR together when BuildCondition joins further parts with AND;
    // without them AND would bind first and change the result.
    return "(" + part.trimmed() + ")";
}

QString TextHint(const TFindRec& f) {
    const QString t1 = f.FilterBTE.trimmed();
    const QString t2 = f.FilterBTE2.trimmed();
    const auto line1 = [](const QString& t) {
        return QStringLiteral("Buchungstext 1. Zeile enthält '%1'").arg(t);
    };
    const auto line2 = [](const QString& t) {
        return QStringLiteral("Buchungstext 2. Zeile enthält '%1'").arg(t);
    };
    const QString word = f.FilterAndOr == 0 ? QStringLiteral("und") : QStringLiteral("oder");
    if (t1.isEmpty() && t2.isEmpty())
        return {};
    if (!t1.isEmpty() && !t2.isEmpty())
        return QStringLiteral("%1 %2 %3").arg(line1(t1), word, line2(t2)).trimmed();
    // A single text with "and" names just its own line; with "or" the code below names both lines
    // with the same text, as the condition searches both.
    if (f.FilterAndOr == 0)
        return t1.isEmpty() ? line2(t2) : line1(t1);
    const QString t = t1.isEmpty() ? t2 : t1;
    return QStringLiteral("%1 %2 %3").arg(line1(t), word, line2(t)).trimmed();
}

// A zero bound means open on that side, so at least one bound has to be above zero. A single
// negative bound switches the whole amount filter off.
bool HasAmounts(const TFindRec& f) {
    return f.FilterBtrVon >= Money() && f.FilterBtrBis >= Money() &&
           (!f.FilterBtrVon.IsZero() || !f.FilterBtrBis.IsZero());
}

QString AmountCondition(const TFindRec& f) {
    if (!HasAmounts(f))
        return {};
    // The absolute value is compared, so a booking of -120 is found by a range from 100 to 150. A
    // kind above 2 falls back to gross, here and in AmountHint.
    static const char* const columns[] = {"ABS(bbr)", "ABS(bne)", "ABS(bst)"};
    const QString col = QLatin1String(columns[f.FilterBetrag <= 2 ? f.FilterBetrag : 0]);
    const Money v = f.FilterBtrVon;
    const Money b = f.FilterBtrBis;
    QString part;
    if (!v.IsZero())
        part = QStringLiteral("(%1 >= %2)").arg(col, CurrToSqlStr(v));
    if (!b.IsZero())
        part += QStringLiteral("%1(%2 <= %3)").arg(part.isEmpty() ? "" : " AND ", col, CurrToSqlStr(b));
    // HasAmounts guarantees one bound that is not zero, so the inner text is never empty. Whenever
    // amounts are filtered, rows of the accounts 9991 and 9997 are left out as well.
    return "(" + part.trimmed() + ") AND ((knr <> '9991') AND (knr <> '9997'))";
}

QString AmountHint(const TFindRec& f) {
    if (!HasAmounts(f))
        return {};
    static const char* const labels[] = {"Bruttobetrag", "Nettobetrag", "Steuerbetrag"};
    const QString label = QLatin1String(labels[f.FilterBetrag <= 2 ? f.FilterBetrag : 0]);
    const auto amount = [](Money m) { return txt::FormatCurr(QStringLiteral("#,##0.00"), m); };
    QStringList parts;
    if (!f.FilterBtrVon.IsZero())
        parts << QStringLiteral("%1 größer gleich '%2'").arg(label, amount(f.FilterBtrVon));
    if (!f.FilterBtrBis.IsZero())
        parts << QStringLiteral("%1 kleiner gleich '%2'").arg(label, amount(f.FilterBtrBis));
    return parts.join(QStringLiteral(" und ")).trimmed();
}

// The date bounds that limit the year: a from-date after its first day, a to-date before its last.
struct DateBounds {
    bool from = false;
    bool to = false;
};

// For a year from 01.01. to 31.12., the range 01.03. to 31.12. yields just the lower bound, 01.01.
// to 30.06. just the upper one, and 01.03. to 30.06. both. The full year needs no condition, and
// other combinations yield none either.
DateBounds DatesOf(const TFilterInput& in) {
    const QDate v = in.find.FilterDatVon;
    const QDate b = in.find.FilterDatBis;
    if (v > in.yearFirst && b == in.yearLast)
        return {true, false};
    if (v == in.yearFirst && b < in.yearLast)
        return {false, true};
    if (v > in.yearFirst && b < in.yearLast)
        return {true, true};
    return {};
}

QString DateText(const QDate& d) {
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString DateCondition(const TFilterInput& in) {
    const DateBounds d = DatesOf(in);
    // FilterDatum 1 selects the invoice date; any other value selects the booking date. DateHint
    // picks its label by the same test.
    const QString col = in.find.FilterDatum == 1 ? QStringLiteral("bbd") : QStringLiteral("bda");
    QStringList parts;
    if (d.from)
        parts << QStringLiteral("%1 >= %2").arg(col, SqlQuote(DateText(in.find.FilterDatVon)));
    if (d.to)
        parts << QStringLiteral("%1 <= %2").arg(col, SqlQuote(DateText(in.find.FilterDatBis)));
    if (!parts.isEmpty())
        return "(" + parts.join(QStringLiteral(" AND ")).trimmed() + ")";
    return in.find.FilterOrder == kOrderBelegdatum ? QStringLiteral("NOT EMPTY(bbd)") : QString();
}

QString DateHint(const TFilterInput& in) {
    const DateBounds d = DatesOf(in);
    const QString label =
        in.find.FilterDatum == 1 ? QStringLiteral("Rechnungsdatum") : QStringLiteral("Belegdatum");
    QStringList parts;
    if (d.from)
        parts << QStringLiteral("%1 größer gleich '%2'").arg(label, DateText(in.find.FilterDatVon));
    if (d.to)
        parts << QStringLiteral("%1 kleiner gleich '%2'").arg(label, DateText(in.find.FilterDatBis));
    if (!parts.isEmpty())
        return parts.join(QStringLiteral(" und "));
    return in.find.FilterOrder == kOrderBelegdatum ? QStringLiteral("Buchungsdatum ist nicht leer")
                                                   : QString();
}

// Puts the glue only between parts that have text, so an unused filter part leaves no dangling AND
// or "und" behind.
QString JoinNonEmpty(const QStringList& parts, const QString& glue) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(glue);
}

// A comparison of a field with a literal in a filter's condition.
struct SimpleTerm {
    QString field;
    db::RecordScan::Op op = db::RecordScan::Op::Eq;
    bool text = false; // a quoted literal, else a number
    QString value;
};

// Reads the simple conditions the filter's common choices give: "WHERE", then comparisons of a field with a
// literal joined by AND, in any parentheses ("WHERE (bm1 < 98)", "WHERE (bba = '01')"). Empty for
// anything else (other operators, functions, OR, a sort clause), which SQL then evaluates.
class SimpleConditionReader {
public:
    // The reader keeps a reference to the text, so the string has to outlive it.
    explicit SimpleConditionReader(const QString& text) : t_(text) {}

    // Good for one call per reader, since the position moves on and the terms are moved out. For
    // "WHERE (bm1 < 98)" it takes the word, the parenthesis, then field, operator and number, and
    // yields one term.
    std::optional<std::vector<SimpleTerm>> Read() {
        if (!Word(QStringLiteral("WHERE")) || !Conjunction())
            return std::nullopt;
        Blanks();
        // Text left over means something the grammar does not know, such as a sort clause or OR.
        // Dropping it silently would give other records than SQL does, so the whole condition is
        // turned down.
        if (i_ != t_.size())
            return std::nullopt;
        return std::move(terms_);
    }

private:
    void Blanks() {
        while (i_ < t_.size() && t_[i_].isSpace())
            ++i_;
    }
    // Returns an empty text when no name starts here or when it starts with a digit; in the latter
    // case the position has already moved on, which Word undoes.
    QString Identifier() {
        Blanks();
        const qsizetype start = i_;
        while (i_ < t_.size() && t_[i_].unicode() < 0x80 && (t_[i_].isLetterOrNumber() || t_[i_] == '_'))
            ++i_;
        return start < i_ && !t_[start].isDigit() ? t_.mid(start, i_ - start) : QString();
    }
    // Compares a whole word, so "ANDERE" is not taken as AND. On a mismatch the position goes back
    // to where it was, which lets Conjunction end at a ")" that Primary then consumes.
    bool Word(const QString& word) {
        const qsizetype at = i_;
        if (Identifier().compare(word, Qt::CaseInsensitive) == 0)
            return true;
        i_ = at;
        return false;
    }
    bool Symbol(QChar c) {
        Blanks();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool Conjunction() {
        do {
            if (!Primary())
                return false;
        } while (Word(QStringLiteral("AND")));
        return true;
    }
    // The nesting is not recorded: as terms are joined by AND alone, parentheses do not change the
    // meaning and a flat list is enough. "NOT EMPTY(bbd)" fails here because no operator follows
    // the name NOT.
    bool Primary() {
        if (Symbol('('))
            return Conjunction() && Symbol(')');
        SimpleTerm term;
        term.field = Identifier();
        return !term.field.isEmpty() && Operator(term.op) && Literal(term) && (terms_.push_back(term), true);
    }
    bool Operator(db::RecordScan::Op& op) {
        using Op = db::RecordScan::Op;
        Blanks();
        static const struct {
            const char* text;
            // Two-character operators stand before the single ones, because the first match wins:
            // with "<" first, "<=" would be cut after one character and the literal would then
            // start at "=".
            Op op;
        } ops[] = {{"<>", Op::Ne}, {"!=", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge},
                   {"==", Op::Eq}, {"=", Op::Eq},  {"<", Op::Lt},  {">", Op::Gt}};
        for (const auto& o : ops) {
            const QLatin1String text(o.text);
            if (QStringView(t_).mid(i_).startsWith(text)) {
                i_ += text.size();
                op = o.op;
                return true;
            }
        }
        return false;
    }
    bool Literal(SimpleTerm& term) {
        Blanks();
        if (Symbol('\'')) {
            term.text = true;
            for (; i_ < t_.size(); ++i_) {
                // A doubled quote inside the literal stands for one quote, so 'O''K' gives O'K; a
                // single quote ends the literal. If the text ends before that, the literal is
                // incomplete and the read fails.
                if (t_[i_] == '\'') {
                    if (i_ + 1 < t_.size() && t_[i_ + 1] == '\'') {
                        term.value += '\'';
                        ++i_;
                        continue;
                    }
                    ++i_;
                    return true;
                }
                term.value += t_[i_];
            }
            return false;
        }
        // Only the characters are checked here, so "-" or "1.2.3" still passes; PutTerms hands the
        // text to Money::TryFromDecimalText, which decides whether it is a number.
        const qsizetype start = i_;
        if (i_ < t_.size() && t_[i_] == '-')
            ++i_;
        while (i_ < t_.size() && (t_[i_].isDigit() || t_[i_] == '.') && t_[i_].unicode() < 0x80)
            ++i_;
        term.value = t_.mid(start, i_ - start);
        return !term.value.isEmpty();
    }

    const QString& t_;
    qsizetype i_ = 0;
    std::vector<SimpleTerm> terms_;
};

// Puts the terms on the scan where the scan's test means what SQL's does: ASCII texts against text fields
// (the stored code page orders them as UTF-8 does) and numbers of at most four decimals against numeric
// fields of at most 15 digits (their doubles keep the order of the exact amounts). False otherwise.
bool PutTerms(db::RecordScan& scan, const db::DbfFile& table, const std::vector<SimpleTerm>& terms) {
    constexpr int kExactWidth = 16; // digits, '.' and sign
    for (const SimpleTerm& term : terms) {
        const int index = table.FieldIndex(term.field);
        if (index < 0)
            return false;
        const db::FieldDef& f = table.fields()[size_t(index)];
        if (term.text) {
            if (f.type != 'C')
                return false;
            // SQL keeps a literal's trailing blanks, the scan trims them as it trims the stored text
            if (term.value.endsWith(' '))
                return false;
            for (const QChar c : term.value)
                if (c.unicode() == 0 || c.unicode() >= 0x80)
                    return false;
            scan.WhereText(index, term.op, term.value);
        } else {
            if ((f.type != 'N' && f.type != 'F') || f.width > kExactWidth)
                return false;
            // Counts the digits after the point: "12.3456" has length 7 and its point at 2, which
            // leaves 4. More digits than Money can hold would not compare exactly.
            const qsizetype point = term.value.indexOf('.');
            if (point >= 0 && term.value.size() - point - 1 > Money::kScaleDigits)
                return false;
            const auto amount = Money::TryFromDecimalText(term.value);
            if (!amount)
                return false;
            scan.WhereAmount(index, term.op, *amount);
        }
    }
    return true;
}

} // namespace

const QStringList& FilterOrderCaptions() {
    static const QStringList captions = [] {
        QStringList l;
        for (const auto& o : kOrders)
            l << QString::fromUtf8(o.caption);
        return l;
    }();
    return captions;
}

// The booking-type condition is inserted as it comes, without parentheses, so one that contains an
// OR has to bring its own. With no part set the condition stays empty, without a bare WHERE.
TFilterText BuildCondition(const TFilterInput& input) {
    TFilterText out;
    const QString cond = JoinNonEmpty({TextCondition(input.find), AmountCondition(input.find),
                                       DateCondition(input), input.belegSql.trimmed()},
                                      QStringLiteral(" AND "));
    if (!cond.isEmpty())
        out.condition = "WHERE " + cond;

    const SortOrder& order = OrderAt(input.find.FilterOrder);
    if (*order.column)
        out.order = order.byValue ? QStringLiteral(" ORDER BY %1").arg(QLatin1String(order.column))
                                  : QStringLiteral(" ORDER BY UPPER(%1)").arg(QLatin1String(order.column));

    // The cut comes before the sort text is added, so a long description never pushes the sort
    // order out of the hint.
    const QString hint =
        JoinNonEmpty({TextHint(input.find), AmountHint(input.find), DateHint(input)}, QStringLiteral(" und "))
            .trimmed()
            .left(kMaxHint);
    const QString sortText = *order.column
                                 ? QStringLiteral("gereiht : '%1'").arg(QString::fromUtf8(order.caption))
                                 : QStringLiteral("Keine Reihung");
    out.hint = hint.isEmpty() ? sortText : hint + "\r\n" + sortText;
    return out;
}

TFilterResult::TFilterResult(const QString& file, const QString& columns, const QString& condition,
                             const QStringList& sumFields)
    : file_(sys::FindPathNoCase(file)) {
    for (const QString& c : columns.split(',', Qt::SkipEmptyParts))
        columns_ << c.trimmed().toUpper();
    QString where = condition.trimmed();
    // A closing semicolon has to go, as a further sort field may be appended to the text below.
    if (where.endsWith(';'))
        where.chop(1);
    // Every requested sum starts at zero, so Sums() has its full length even when no record is
    // found.
    sums_.assign(size_t(sumFields.size()), Money());
    // The common simple conditions are tested on the stored bytes in one pass that also sums; the
    // records come in file order, as SQL gives them without a sort clause.
    if (const auto terms = SimpleConditionReader(where).Read()) {
        const auto table = db::DbfFile::Open(file_, db::OpenMode::Shared, true);
        db::RecordScan scan(*table);
        if (PutTerms(scan, *table, *terms)) {
            std::vector<int> fields;
            for (const QString& f : sumFields)
                fields.push_back(scan.Field(f.toLatin1().constData()));
            scan.Start();
            while (scan.Next()) {
                recnos_.push_back(scan.recno());
                for (size_t i = 0; i < fields.size(); ++i)
                    sums_[i] += scan.Amount(fields[i]);
            }
            // Done without SQL. If PutTerms declined, the code below starts with recnos_ still
            // empty, as the scan was never started.
            return;
        }
    }
    // The sort's ties in record order, as a scan in record order hands them to the sort.
    const qsizetype order = where.lastIndexOf(QLatin1String(" ORDER BY "), -1, Qt::CaseInsensitive);
    // A quote after the last " ORDER BY " means the words stand inside a text the user searched
    // for, not in a sort clause; appending there would damage the condition.
    if (order >= 0 && where.indexOf('\'', order) < 0)
        where += QStringLiteral(", rowid");
    {
        // The rowid is used as the record number of the table. The enclosing block ends the
        // statement and the connection before the table is opened again for the sums.
        const auto connection = CreateAdsConnection(file_);
        const auto st = connection->Prepare(QStringLiteral("SELECT rowid FROM %1 %2")
                                                .arg(db::QuoteSqlName(QFileInfo(file_).fileName()), where));
        while (st->Step())
            recnos_.push_back(uint32_t(sqlite3_column_int64(st->handle(), 0)));
    }
    if (recnos_.empty() || sumFields.isEmpty())
        return;
    const auto table = db::DbfFile::Open(file_, db::OpenMode::Shared, true);
    db::RecordScan scan(*table);
    std::vector<int> fields;
    for (const QString& f : sumFields)
        fields.push_back(scan.Field(f.toLatin1().constData()));
    // The sums need no particular order, so a sorted copy is read in file order while recnos_
    // keeps the order for display: 7, 2, 5 is read as 2, 5, 7.
    std::vector<uint32_t> ascending = recnos_;
    std::sort(ascending.begin(), ascending.end());
    scan.StartRecords(std::move(ascending));
    while (scan.Next())
        for (size_t i = 0; i < fields.size(); ++i)
            sums_[i] += scan.Amount(fields[i]);
}

int TFilterResult::FieldIndex(const QString& name) const {
    return int(columns_.indexOf(name.toUpper()));
}

// A row outside the result, a record the scan does not yield and a failed read all give an empty
// list, so callers have to check its size before using a column index.
std::vector<QVariant> TFilterResult::RowValues(int row) const {
    std::vector<QVariant> values;
    if (row < 0 || row >= RowCount())
        return values;
    // Read when the grid paints the row: a table that cannot be read now shows the row empty.
    try {
        const auto table = db::DbfFile::Open(file_, db::OpenMode::Shared, true);
        db::RecordScan scan(*table);
        std::vector<int> fields;
        for (const QString& c : columns_)
            fields.push_back(scan.Field(c.toLatin1().constData()));
        scan.StartRecords({recnos_[size_t(row)]});
        if (!scan.Next())
            return values;
        for (const int f : fields)
            values.push_back(scan.Value(f));
    } catch (const AppException&) {
        // Values read before the failure are dropped, so a row is either complete or empty.
        values.clear();
    }
    return values;
}

int CountFilterRows(const QString& buchFile, const QString& condition) {
    return SqlCountFile(buchFile, condition);
}

// Accepts a folder with or without a closing slash or backslash. An empty folder gives the bare
// file name.
QString AllYearsFile(const QString& folder) {
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith('/') && !f.endsWith('\\'))
        f += '/';
    return f + QStringLiteral("_TMP.DBF");
}

int CollectAllYears(const QString& folder, const QString& fnr, int minYear, int maxYear,
                    const QString& condition) {
    const QString tmp = AllYearsFile(folder);
    // A table that cannot be made anew answers 0, which the caller cannot tell from a search
    // without matches.
    if (!RecreateTableFmt(tmp, QString::fromLatin1(kCreateBuchungen)))
        return 0;
    int copied = 0;
    {
        // This connection is limited to the block, so it is closed before the empty table is
        // dropped through a new one.
        auto conn = CreateAdsConnection(tmp);
        ui::WaitCursor wait;
        const QString dir = QFileInfo(tmp).path() + '/';
        for (int year = minYear; year <= maxYear; ++year) {
            const QString name = BuildClientYearFileName(fnr, year, 'U');
            // Years without a bookings file are skipped, so gaps between the first and last year
            // do no harm.
            if (!QFileInfo::exists(sys::FindPathNoCase(dir + name)))
                continue;
            // The SQL names files without a folder, so the year files and _TMP.DBF belong in the
            // same one. SELECT * assigns fields by position, which requires the year files to have
            // the field order of kCreateBuchungen.
            copied += conn->Execute(
                QStringLiteral("INSERT INTO %1 SELECT * FROM %2 %3")
                    .arg(db::QuoteSqlName(QStringLiteral("_TMP.DBF")), db::QuoteSqlName(name), condition));
        }
    }
    if (copied == 0)
        CreateAdsConnection(tmp)->Execute("DROP TABLE IF EXISTS " +
                                          db::QuoteSqlName(QStringLiteral("_TMP.DBF")));
    return copied;
}
