#include "platform/db/DataSetModel.h"

#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"

#include <QDate>

namespace db {

namespace {

constexpr int kCachedRows = 2000; // table rows kept for display before the cache starts over

} // namespace

DataSetModel::DataSetModel(Query& query, QObject* parent) : QAbstractTableModel(parent), query_(&query) {}

DataSetModel::DataSetModel(Table& table, QObject* parent) : QAbstractTableModel(parent), table_(&table) {}

void DataSetModel::SetColumns(const QStringList& fields) {
    beginResetModel();
    columns_ = fields;
    headers_.clear();
    endResetModel();
}

void DataSetModel::SetDisplayFormat(int column, const QString& pattern) {
    formats_.insert(column, pattern);
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
}

void DataSetModel::SetHeader(int column, const QString& caption) {
    headers_.insert(column, caption);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QStringList DataSetModel::SourceFields() const {
    QStringList names;
    if (query_) {
        names = query_->FieldNames();
    } else if (table_->active()) {
        for (const FieldDef& f : table_->fields())
            names << f.name;
    }
    return names;
}

QString DataSetModel::FieldOf(int column) const {
    const QStringList names = columns_.isEmpty() ? SourceFields() : columns_;
    return column >= 0 && column < names.size() ? names[column] : QString();
}

int DataSetModel::SourceIndex(int column) const {
    if (columns_.isEmpty())
        return column;
    const QString name = FieldOf(column);
    return query_ ? query_->FieldIndex(name) : table_->FieldIndex(name);
}

void DataSetModel::Refresh() {
    beginResetModel();
    rows_.clear();
    if (query_)
        query_->Open();
    else if (table_->active())
        table_->Refresh();
    endResetModel();
}

void DataSetModel::Reset() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int DataSetModel::CurrentRow() const {
    if (query_)
        return query_->active() ? query_->RecNo() : -1;
    return table_->active() ? table_->Position() : -1;
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    if (query_)
        return query_->active() ? query_->RecordCount() : 0;
    return table_->active() ? table_->RecordCount() : 0;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return int(columns_.isEmpty() ? SourceFields().size() : columns_.size());
}

QVariant DataSetModel::Raw(int row, int column) const {
    const int source = SourceIndex(column);
    if (source < 0 || row < 0 || row >= rowCount())
        return {};
    if (query_)
        return query_->Value(row, source);
    auto it = rows_.find(row);
    if (it == rows_.end()) {
        if (rows_.size() >= kCachedRows)
            rows_.clear();
        it = rows_.insert(row, table_->RowValues(row));
    }
    return source < int(it->size()) ? (*it)[size_t(source)] : QVariant();
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const QVariant v = Raw(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::LongLong: {
            const auto format = formats_.constFind(index.column());
            if (format != formats_.constEnd())
                return txt::FormatFloat(*format, v.toDouble());
            return ValueAsString(v);
        }
        case QMetaType::QDate:
            return ValueAsString(v);
        case QMetaType::Bool:
            return QVariant(); // shown as a check box
        default:
            return v.isNull() ? QVariant() : QVariant(v.toString());
        }
    case Qt::EditRole:
        return v;
    case Qt::CheckStateRole:
        if (v.typeId() == QMetaType::Bool)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const auto it = headers_.constFind(section);
    return it != headers_.constEnd() ? *it : FieldOf(section);
}

} // namespace db
