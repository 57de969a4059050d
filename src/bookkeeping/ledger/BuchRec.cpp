/*
 * Moves booking rows between TBuchRec and the columns of a table, query result or raw record.
 * Constant lists pair column names with members, and one reader and one writer walk them, while
 * each public function supplies a lambda that fetches or stores a value by name. A column entered
 * in a list is thus read, written and, for texts, cut alike; the two dates are handled by name
 * beside the lists. The remaining functions sort kind and code characters into groups and build
 * texts from a booking's parts.
 */
#include "bookkeeping/ledger/BuchRec.h"

#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"

#include <functional>

namespace {

using Getter = std::function<QVariant(const QString&)>;

struct TextColumn {
    const char* name;
    QString TBuchRec::*field;
    int width;
};

struct MoneyColumn {
    const char* name;
    Money TBuchRec::*field;
    int decimals; // for the text written
};

struct IntColumn {
    const char* name;
    qint32 TBuchRec::*field;
};

const TextColumn kTexts[] = {
    {"JAHR", &TBuchRec::JAHR, 4},    {"KNR", &TBuchRec::KNR, 4},   {"BBA", &TBuchRec::BBA, 2},
    {"BZZ", &TBuchRec::BZZ, 1},      {"BBN", &TBuchRec::BBN, 4},   {"BMO", &TBuchRec::BMO, 2},
    {"CHRON", &TBuchRec::CHRON, 12}, {"BTE", &TBuchRec::BTE, 30},  {"BTE_2", &TBuchRec::BTE_2, 30},
    {"KMS", &TBuchRec::KMS, 1},      {"BSZ", &TBuchRec::BSZ, 1},   {"BMZ", &TBuchRec::BMZ, 1},
    {"BEA", &TBuchRec::BEA, 1},      {"BART", &TBuchRec::BART, 1}, {"BFWC", &TBuchRec::BFWC, 3},
    {"BMM", &TBuchRec::BMM, 1},      {"UID", &TBuchRec::UID, 14},
};

// Money counts in 1/10000, so the columns with four decimals keep its full precision; the others
// are written with two.
const MoneyColumn kAmounts[] = {
    {"BBR", &TBuchRec::BBR, 2},         {"BST", &TBuchRec::BST, 4},       {"BST_1", &TBuchRec::BST_1, 4},
    {"BNE", &TBuchRec::BNE, 2},         {"BBR_H1", &TBuchRec::BBR_H1, 2}, {"BBR_H2", &TBuchRec::BBR_H2, 2},
    {"BBR_SPL", &TBuchRec::BBR_SPL, 2}, {"BSA", &TBuchRec::BSA, 2},       {"PROZ", &TBuchRec::PROZ, 2},
};

const IntColumn kCounters[] = {
    {"REC", &TBuchRec::REC}, {"REC_NO", &TBuchRec::REC_NO}, {"BM1", &TBuchRec::BM1},
    {"BM2", &TBuchRec::BM2}, {"BM3", &TBuchRec::BM3},
};

// Assigns each member of rec, so nothing of its earlier content survives: a null value gives an
// empty text, a null date or zero.
void ReadFrom(const Getter& get, TBuchRec& rec) {
    for (const auto& c : kTexts)
        rec.*c.field = get(QLatin1String(c.name)).toString().left(c.width);
    rec.BDA = get(QStringLiteral("BDA")).toDate();
    rec.BBD = get(QStringLiteral("BBD")).toDate();
    for (const auto& c : kAmounts) {
        const QVariant v = get(QLatin1String(c.name));
        rec.*c.field = v.isNull() ? Money() : Money::FromDouble(v.toDouble());
    }
    for (const auto& c : kCounters) {
        const QVariant v = get(QLatin1String(c.name));
        // Rounded, not truncated: a 98 arriving as 97.9999 would otherwise become 97 and count as
        // active.
        rec.*c.field = v.isNull() ? 0 : qint32(std::llround(v.toDouble()));
    }
}

// Every column's value for writing, by name.
void WriteTo(const TBuchRec& rec, const std::function<void(const QString&, const QVariant&)>& put) {
    for (const auto& c : kTexts)
        put(QLatin1String(c.name), (rec.*c.field).left(c.width));
    put(QStringLiteral("BDA"), rec.BDA.isValid() ? QVariant(rec.BDA) : QVariant());
    put(QStringLiteral("BBD"), rec.BBD.isValid() ? QVariant(rec.BBD) : QVariant());
    for (const auto& c : kAmounts)
        put(QLatin1String(c.name), (rec.*c.field).ToDecimalText(c.decimals));
    for (const auto& c : kCounters)
        put(QLatin1String(c.name), qlonglong(rec.*c.field));
}

} // namespace

// WriteTo cuts to the same widths, so a record cut here compares equal to its stored texts: a BTE
// of 35 characters keeps its first 30.
void CutBuchRecTexts(TBuchRec& rec) {
    for (const auto& c : kTexts)
        rec.*c.field = (rec.*c.field).left(c.width);
}

void ReadBuchRecFromTable(const db::Table& table, TBuchRec& rec) {
    ReadFrom([&](const QString& name) { return table.FieldByName(name); }, rec);
}

void ReadBuchRecFromQuery(const db::Query& query, TBuchRec& rec) {
    ReadFrom([&](const QString& name) { return query.FieldByName(name); }, rec);
}

void ReadBuchRecFromRecord(const db::DbfFile& file, const char* record, TBuchRec& rec) {
    ReadFrom(
        [&](const QString& name) {
            // A column the file lacks reads as null and so leaves the member at its empty value.
            const int field = file.FieldIndex(name);
            return field < 0 ? QVariant() : file.Value(record, field);
        },
        rec);
}

void AppendBuchRec(db::Table& table, const TBuchRec& rec, bool returnToPrevious) {
    // Taken before Append, which moves the table off its current row.
    const db::Table::Bookmark previous = table.GetBookmark();
    table.Append();
    WriteTo(rec, [&](const QString& name, const QVariant& value) { table.SetFieldValue(name, value); });
    table.Post();
    if (returnToPrevious && previous != 0 && table.BookmarkValid(previous))
        table.GotoBookmark(previous);
}

// Unchanged columns are written too, so rec must hold the whole row; a member left at its default
// overwrites the stored value.
void UpdateBuchRec(db::Table& table, const TBuchRec& rec) {
    table.Edit();
    WriteTo(rec, [&](const QString& name, const QVariant& value) { table.SetFieldValue(name, value); });
    table.Post();
}

std::vector<QVariant> BuchRecValues(const db::DbfFile& file, const TBuchRec& rec) {
    std::vector<QVariant> values(file.fields().size());
    WriteTo(rec, [&](const QString& name, const QVariant& value) {
        const int field = file.FieldIndex(name);
        if (field < 0)
            return;
        // Called only for its check: a value that does not fit throws here, before the caller has
        // anything to write.
        file.Encode(field, value);
        values[size_t(field)] = value;
    });
    return values;
}

// False does not mean expense: an '8' or a blank belongs to none of the three groups.
bool IsIncomeKind(QChar kind) {
    return kind == u'0' || kind == u'1' || kind == u'6' || kind == u'7';
}

bool IsExpenseKind(QChar kind) {
    return kind == u'2' || kind == u'3' || kind == u'4';
}

bool IsPrivateKind(QChar kind) {
    return kind == u'5';
}

bool IsNoTaxVatCode(QChar code) {
    return code == u'9' || code == u'L' || code == u'B' || code == u'S' || code == u'N';
}

bool IsSelfAssessedKind(QChar kind) {
    return kind == u'W' || kind == u'X' || kind == u'Y' || kind == u'Z';
}

// Year first makes text order date order. 5 March 2024 with "  12" gives "20240305  12", the full
// 12 characters of CHRON; an unpadded "12" would sort after "100" of the same day.
QString MakeChron(const QDate& date, const QString& bbn) {
    return date.toString(QStringLiteral("yyyyMMdd")) + bbn;
}

QString BelegReference(const TBuchRec& rec) {
    return rec.BBA + rec.BZZ + rec.BBN;
}
