#include "platform/report/ReportData.h"

#include "platform/base/AppException.h"
#include "platform/db/Query.h"

namespace rpt {

void QueryDataSource::Open() {
    if (query_->active())
        return;
    if (beforeOpen)
        beforeOpen(*query_);
    query_->Open();
}

void QueryDataSource::Close() {
    query_->Close();
}

int QueryDataSource::RecordCount() const {
    return query_->active() ? query_->RecordCount() : 0;
}

int QueryDataSource::FieldIndex(const QString& field) const {
    return query_->active() ? query_->FieldIndex(field) : -1;
}

QVariant QueryDataSource::Value(int row, int column) const {
    return query_->Value(row, column);
}

void MemoryDataSource::AddRow(QVariantList values) {
    if (values.size() != fields_.size())
        RaiseError(
            QStringLiteral("Datenzeile mit %1 statt %2 Werten").arg(values.size()).arg(fields_.size()));
    rows_.push_back(std::move(values));
}

int MemoryDataSource::FieldIndex(const QString& field) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant MemoryDataSource::Value(int row, int column) const {
    return rows_.at(size_t(row)).at(column);
}

} // namespace rpt
