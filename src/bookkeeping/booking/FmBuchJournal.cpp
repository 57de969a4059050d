/*
 * Feeds a grid with the cells of the bookings table or, while one is set, of a filter result. The
 * view calls data, which builds the text in CellText; each value passes through FieldValue, which
 * finds the field's place in fieldIndex_ and takes the row from Row, where it is read on first use
 * and then cached. Field places and cached rows belong to one state of one source, so Reload has
 * to run after the source changes and once before the first cell is asked for. ShowFilter switches
 * the source and reloads by itself.
 */
#include "bookkeeping/booking/FmBuchJournal.h"

#include "bookkeeping/booking/BuchFilter.h"
#include "bookkeeping/ledger/BuchRec.h"
#include "platform/base/Money.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"

#include <QBrush>
#include <QColor>
#include <QDate>

namespace {

constexpr int kCacheRows = 512;
constexpr int kFirstReversalMark = 98; // BM1 of reversal rows

// The entries must stand in the order of JournalColumn, because cells, headings and footer sums
// pick them by column number. "Beleg" is not looked up as a field; CellText joins it from BBA, BZZ
// and BBN.
constexpr JournalColumnDef kColumns[kJournalColumns] = {
    {"BDA", "Datum", 68, true},
    {"BMO", "UM", 22, true},
    {"BBD", "Rech.Datum", 68, false},
    {"Beleg", "Beleg", 57, true},
    {"KNR", "KtoNr", 36, true},
    {"BBR", "brutto", 64, false},
    {"BBR_H2", "Ausgaben", 81, true},
    {"BBR_H1", "Einnahmen", 81, true},
    {"BNE", "netto", 75, true},
    {"PROZ", "USt-%", 45, true},
    {"BSZ", "", 20, true},
    {"BST", "Steuer", 55, true},
    {"BTE", "Buchungstext", 189, true},
    {"BTE_2", "BTE_2", 64, false},
    {"UID", "UID", 64, false},
    {"BSA", "BSA", 85, false},
    {"BART", "BART", 64, false},
    {"BM1", "BM1", 64, false},
    {"BMM", "BMM", 64, false},
};

// The fields the cells are made of.
const char* const kFields[] = {"BDA",    "BMO",    "BBD",  "BBA",  "BZZ", "BBN",    "KNR", "BBR",
                               "BBR_H1", "BBR_H2", "BNE",  "PROZ", "BSZ", "BST",    "BTE", "BTE_2",
                               "UID",    "BSA",    "BART", "BM1",  "BMM", "REC_NO", "BEA", "BMZ"};

Money MoneyOf(const QVariant& v) {
    return Money::FromDouble(v.toDouble());
}

QString Amount(Money m) {
    return txt::FormatCurr(QStringLiteral("#,##0.00"), m);
}

// Zero shows nothing.
QString AmountOrBlank(Money m) {
    return m.IsZero() ? QString() : Amount(m);
}

bool IsNumberColumn(int c) {
    return c == JcBBR || c == JcBBR_H1 || c == JcBBR_H2 || c == JcBNE || c == JcPROZ || c == JcBST ||
           c == JcBSA || c == JcKNR || c == JcBMO;
}

} // namespace

// A number outside the table yields the first column's definition instead of reading past the
// array.
const JournalColumnDef& JournalColumnAt(int column) {
    return kColumns[column >= 0 && column < kJournalColumns ? column : 0];
}

// fieldIndex_ stays empty here, so FieldValue answers null for every field until the first Reload.
TJournalModel::TJournalModel(db::Table& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {
    for (const auto& c : kColumns)
        columns_ << QString::fromLatin1(c.field);
}

void TJournalModel::SetAccountNames(QHash<QString, QString> names) {
    names_ = std::move(names);
}

// KNR is looked up exactly as stored, blanks included, so the keys given to SetAccountNames must
// have the same form. An unknown account gives an empty name.
QString TJournalModel::AccountName(int row) const {
    return names_.value(FieldValue(row, "KNR").toString());
}

void TJournalModel::IndexFields() {
    fieldIndex_.clear();
    for (const char* f : kFields) {
        const QString name = QString::fromLatin1(f);
        // The filter goes before the table. With neither a filter nor an open table the index is
        // -1, which FieldValue answers with null.
        const int idx = filter_ ? filter_->FieldIndex(name) : table_.active() ? table_.FieldIndex(name) : -1;
        fieldIndex_.insert(name, idx);
    }
}

void TJournalModel::Reload() {
    beginResetModel();
    // Row numbers are the cache's keys and may now stand for other bookings, so old entries would
    // show the wrong rows.
    cache_.clear();
    rowsRead_ = 0;
    IndexFields();
    endResetModel();
}

void TJournalModel::ShowFilter(const TFilterResult* result) {
    // The pointer is kept but not owned: the result must live until another ShowFilter call
    // replaces it.
    filter_ = result;
    Reload();
}

void TJournalModel::SetTwoLineText(bool on) {
    if (twoLines_ == on)
        return;
    twoLines_ = on;
    if (rowCount() > 0)
        emit dataChanged(index(0, JcBTE), index(rowCount() - 1, JcBTE));
}

void TJournalModel::SetHeading(int column, const QString& text) {
    if (text.isEmpty())
        heads_.remove(column);
    else
        heads_.insert(column, text);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// The reference points into the cache and holds only until the next call, which may empty the
// cache or move its entries. FieldValue therefore copies the one value it needs.
const std::vector<QVariant>& TJournalModel::Row(int row) const {
    auto it = cache_.find(row);
    if (it != cache_.end())
        return *it;
    // A full cache is emptied as a whole: with 512 rows held, the next new row is left as its one
    // entry.
    if (cache_.size() >= kCacheRows)
        cache_.clear();
    ++rowsRead_;
    std::vector<QVariant> values;
    if (filter_) {
        values = filter_->RowValues(row);
    } else {
        values = table_.RowValues(row);
    }
    return *cache_.insert(row, std::move(values));
}

QVariant TJournalModel::FieldValue(int row, const QString& field) const {
    const int idx = fieldIndex_.value(field, -1);
    if (idx < 0 || row < 0 || row >= rowCount())
        return {};
    const auto& values = Row(row);
    return idx < int(values.size()) ? values[size_t(idx)] : QVariant();
}

int TJournalModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    if (filter_)
        return filter_->RowCount();
    return table_.active() ? table_.RecordCount() : 0;
}

int TJournalModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kJournalColumns;
}

QString TJournalModel::CellText(int row, int column) const {
    const auto text = [&](const char* f) { return FieldValue(row, QString::fromLatin1(f)).toString(); };
    const auto money = [&](const char* f) { return MoneyOf(FieldValue(row, QString::fromLatin1(f))); };
    // Rows with this mark show their gross amount in parentheses under income or expense, chosen
    // by kind and account, instead of BBR_H1 and BBR_H2.
    const bool splitPart = FieldValue(row, "BM1").toInt() == kBm1SplitPart;
    const QString bart = text("BART").trimmed();
    const QString bmm = text("BMM").trimmed();
    const bool noTaxKind = text("BSZ").trimmed().isEmpty();
    const auto parenthesised = [](Money m) { return QStringLiteral("(%1)").arg(Amount(m)); };
    switch (column) {
    case JcBDA: {
        const QDate d = FieldValue(row, "BDA").toDate();
        // A valid BBD adds an asterisk to the booking date.
        const bool invoice = FieldValue(row, "BBD").toDate().isValid();
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) + (invoice ? "*" : "") : QString();
    }
    case JcBBD: {
        const QDate d = FieldValue(row, "BBD").toDate();
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    case JcBeleg:
        return text("BBA").trimmed() + text("BZZ") + text("BBN");
    case JcBBR:
    case JcBNE:
    case JcBSA:
        return Amount(money(kColumns[column].field));
    case JcBBR_H1: // income
        if (splitPart) {
            const Money gross = money("BBR");
            // Account 9998 is sorted by sign: a part of 50 stands here, one of -50 under expense,
            // and zero in neither.
            if (bart == "E" || (bart == "P" && bmm == "E") || (text("KNR") == "9998" && gross > Money()))
                return parenthesised(gross);
            return {};
        }
        return AmountOrBlank(money("BBR_H1"));
    case JcBBR_H2: // expense
        if (splitPart) {
            const Money gross = money("BBR");
            if (bart == "A" || bart == "I")
                return parenthesised(gross);
            if ((bart == "P" && bmm == "A") || (text("KNR") == "9998" && gross < Money()))
                return parenthesised(-gross);
            return {};
        }
        return AmountOrBlank(money("BBR_H2"));
    case JcPROZ:
        // With BSZ filled a zero rate is written out; without it the cell stays blank. The tax
        // column follows the same rule.
        return noTaxKind ? AmountOrBlank(money("PROZ")) : Amount(money("PROZ"));
    case JcBST:
        return noTaxKind ? AmountOrBlank(money("BST")) : Amount(money("BST"));
    case JcBTE:
        if (twoLines_ && !text("BTE_2").trimmed().isEmpty())
            return text("BTE") + "\n" + text("BTE_2");
        return text("BTE");
    default:
        return text(kColumns[column].field);
    }
}

QVariant TJournalModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return CellText(index.row(), c);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(IsNumberColumn(c) ? Qt::AlignRight | Qt::AlignVCenter
                                                     : Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (FieldValue(index.row(), "BM1").toInt() >= kFirstReversalMark)
            return QBrush(QColor(0xC0, 0xC0, 0xC0));
        return {};
    case Qt::ForegroundRole:
        // The grey background is a fixed colour, so the text is fixed too and does not follow the
        // palette.
        if (FieldValue(index.row(), "BM1").toInt() >= kFirstReversalMark)
            return QBrush(Qt::black);
        return {};
    default:
        return {};
    }
}

QVariant TJournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kJournalColumns)
        return heads_.contains(section) ? heads_.value(section) : QString::fromUtf8(kColumns[section].head);
    return QAbstractTableModel::headerData(section, orientation, role);
}
