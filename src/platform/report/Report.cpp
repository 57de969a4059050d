/*
 * Assembles a report from sections, groups and variables, and reads field values of a section's
 * current record. SetRecNo chooses the record; Value finds the column and fetches from the data
 * source, and AsString, AsFloat and AsMoney convert what it returns. Groups, variables and
 * sections are held by pointer, so references handed out by the Add methods stay good while more
 * are added.
 */
#include "platform/report/Report.h"

#include "platform/base/AppException.h"
#include "platform/db/Query.h"
#include "platform/report/ReportFormat.h"

namespace rpt {

// The key function wins over the field; with neither, the key is the same empty text for every
// record.
QString Group::CurrentKey() const {
    if (key)
        return key();
    if (field.isEmpty())
        return {};
    return section_->AsString(field);
}

// Taking a new source destroys the one owned before, so a pointer kept from dataSource() is stale
// afterwards.
void Section::SetDataSource(std::unique_ptr<DataSource> source) {
    ownedSource_ = std::move(source);
    source_ = ownedSource_.get();
}

Group& Section::AddGroup(const QString& field) {
    groups_.push_back(std::make_unique<Group>(*this));
    groups_.back()->field = field;
    return *groups_.back();
}

Variable& Section::AddSum(const QString& name, const QString& field) {
    variables_.push_back(std::make_unique<Variable>(Variable::Kind::Sum, name));
    variables_.back()->field = field;
    return *variables_.back();
}

Variable& Section::AddCount(const QString& name) {
    variables_.push_back(std::make_unique<Variable>(Variable::Kind::Count, name));
    return *variables_.back();
}

Variable& Section::AddCalc(const QString& name, std::function<void(double& value)> onCalc) {
    variables_.push_back(std::make_unique<Variable>(Variable::Kind::Calc, name));
    variables_.back()->onCalc = std::move(onCalc);
    return *variables_.back();
}

// Names compare without regard to case. The Add methods accept duplicates, and the variable added
// first is the one found.
Variable* Section::FindVariable(const QString& name) const {
    for (const auto& v : variables_)
        if (v->name().compare(name, Qt::CaseInsensitive) == 0)
            return v.get();
    return nullptr;
}

Variable& Section::GetVariable(const QString& name) const {
    if (Variable* v = FindVariable(name))
        return *v;
    RaiseError(ErrorKind::NotFound, QStringLiteral("Berichtsvariable '%1' nicht gefunden").arg(name));
}

int Section::RecordCount() const {
    return source_ ? source_->RecordCount() : 0;
}

bool Section::HasField(const QString& field) const {
    return source_ && source_->FieldIndex(field) >= 0;
}

QVariant Section::Value(const QString& field) const {
    const int column = source_ ? source_->FieldIndex(field) : -1;
    if (column < 0)
        RaiseError(ErrorKind::NotFound, QStringLiteral("Feld '%1' nicht gefunden").arg(field));
    // The field is checked first, so an unknown name raises even without a current record. With
    // two records, 0 and 1 are read, while -1 and 2 give a null value.
    if (recNo_ < 0 || recNo_ >= source_->RecordCount())
        return {};
    return source_->Value(recNo_, column);
}

QString Section::AsString(const QString& field) const {
    const QVariant v = Value(field);
    if (v.typeId() == qMetaTypeId<Money>())
        return FormatValue(v);
    return db::ValueAsString(v);
}

double Section::AsFloat(const QString& field) const {
    const QVariant v = Value(field);
    // Null is tested before the amount check, so an empty value answers 0 instead of raising.
    if (v.isNull())
        return 0;
    if (v.typeId() == qMetaTypeId<Money>())
        RaiseError(QStringLiteral("Feld '%1' ist ein Betrag").arg(field));
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Text that is no number counts as 0: "12.5" gives 12.5, but "12,5" gives 0.
    return ok ? d : 0;
}

Money Section::AsMoney(const QString& field) const {
    const QVariant v = Value(field);
    if (v.isNull())
        return {};
    if (v.typeId() == qMetaTypeId<Money>())
        return v.value<Money>();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? Money::FromDouble(d) : Money();
}

Report::Report() {
    // main() returns the front section, so the list must never be empty.
    sections_.push_back(std::make_unique<Section>());
}

Report::~Report() = default;

Section& Report::AddSection(const QString& name) {
    sections_.push_back(std::make_unique<Section>());
    sections_.back()->name = name;
    return *sections_.back();
}

Section& Report::GetSection(const QString& name) {
    // The first section's name is empty until set, so it is not found by a name before then.
    for (auto& s : sections_)
        if (s->name.compare(name, Qt::CaseInsensitive) == 0)
            return *s;
    RaiseError(ErrorKind::NotFound, QStringLiteral("Berichtsteil '%1' nicht gefunden").arg(name));
}

} // namespace rpt
