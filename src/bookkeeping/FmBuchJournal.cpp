/*
 * Presents the rows of a database table as a read-only journal grid. Reload must run once the
 * table is open and again after its data changes, because it maps field names to positions and
 * drops cached rows. Display requests go from data through FieldValue to Row, which reads a record
 * on first use and keeps it.
 */
#include "bookkeeping/FmBuchJournal.h"

#include "platform/base/Money.h"
#include "platform/db/Table.h"

#include <QDate>
#include <QLocale>

namespace {

constexpr int kCacheRows = 512;

struct JournalColumn {
    const char* field;
    const char* head;
};

// The initial column set of the journal.
constexpr JournalColumn kColumns[] = {
    {"BDA", "Datum"}, {"Beleg", "Beleg"}, {"KNR", "Konto"}, {"oKBE", "Kontobezeichnung"},
    {"BTE", "Text"},  {"BBR", "Brutto"},  {"PROZ", "%"},    {"BST", "Steuer"},
    {"BNE", "Netto"}, {"BMO", "Mo"},      {"BSZ", "St"},    {"BTE_2", "Text 2. Zeile"},
};

// These columns are right-aligned and shown with two decimals; PROZ is a rate but is treated the
// same way.
bool IsAmount(const QString& field) {
    return field == "BBR" || field == "BST" || field == "BNE" || field == "PROZ";
}

} // namespace

TJournalModel::TJournalModel(db::Table& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {
    for (const auto& c : kColumns) {
        columns_ << QString::fromLatin1(c.field);
        heads_ << QString::fromUtf8(c.head);
    }
}

// Keys must equal the KNR text as the table delivers it, since data looks it up untrimmed. Without
// rows there is no valid index range to report.
void TJournalModel::SetAccountNames(QHash<QString, QString> names) {
    names_ = std::move(names);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TJournalModel::Reload() {
    beginResetModel();
    cache_.clear();
    rowsRead_ = 0;
    fieldIndex_.clear();
    // An inactive table leaves the map empty, so FieldValue answers with empty values. The list
    // also holds fields without a column of their own, such as the three parts of Beleg.
    if (table_.active())
        for (const char* f : {"BDA", "BBA", "BZZ", "BBN", "KNR", "BTE", "BTE_2", "BBR", "PROZ", "BST", "BNE",
                              "BMO", "BSZ", "REC_NO", "BM1", "BEA", "BART"})
            fieldIndex_.insert(QString::fromLatin1(f), table_.FieldIndex(QString::fromLatin1(f)));
    endResetModel();
}

// The reference points into the cache and should not be kept across another call: with 512 rows
// held, the next uncached row empties the cache first.
const std::vector<QVariant>& TJournalModel::Row(int row) const {
    auto it = cache_.find(row);
    if (it != cache_.end())
        return *it;
    if (cache_.size() >= kCacheRows)
        cache_.clear();
    ++rowsRead_;
    return *cache_.insert(row, table_.RowValues(row));
}

QVariant TJournalModel::FieldValue(int row, const QString& field) const {
    const int idx = fieldIndex_.value(field, -1);
    if (idx < 0 || row < 0 || row >= rowCount())
        return {};
    const auto& values = Row(row);
    // A record with fewer values than the field's position gives an empty value instead of a read
    // past the end.
    return idx < int(values.size()) ? values[size_t(idx)] : QVariant();
}

int TJournalModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !table_.active() ? 0 : table_.RecordCount();
}

int TJournalModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TJournalModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const QString& col = columns_.at(index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(IsAmount(col) || col == "KNR" || col == "BMO"
                                       ? Qt::AlignRight | Qt::AlignVCenter
                                       : Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const int row = index.row();
    // Only BBA is trimmed: "K ", "-" and "0012" would show as "K-0012".
    if (col == "Beleg")
        return FieldValue(row, "BBA").toString().trimmed() + FieldValue(row, "BZZ").toString() +
               FieldValue(row, "BBN").toString();
    if (col == "oKBE")
        return names_.value(FieldValue(row, "KNR").toString());
    const QVariant v = FieldValue(row, col);
    if (col == "BDA")
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    // German notation: 1234.5 becomes "1.234,50", and an empty value shows as "0,00".
    if (IsAmount(col))
        return QLocale(QLocale::German).toString(v.toDouble(), 'f', 2);
    return v.toString();
}

QVariant TJournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < heads_.size())
        return heads_.at(section);
    // Row headers come from the base class, which numbers them from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}
