#include "platform/ui/FieldBinding.h"

#include "platform/base/AppException.h"
#include "platform/db/Query.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageService.h"

#include <QKeyEvent>
#include <QWidget>
#include <cmath>

namespace ui {

FieldBinding::FieldBinding(ShowHook show, ReadHook read) : show_(std::move(show)), read_(std::move(read)) {}

FieldBinding::~FieldBinding() {
    Detach();
}

void FieldBinding::Detach() {
    if (table_ && listener_)
        table_->RemoveListener(listener_);
    table_ = nullptr;
    listener_ = 0;
}

void FieldBinding::SetTable(db::Table* table) {
    if (table == table_)
        return;
    Detach();
    table_ = table;
    if (table_)
        listener_ = table_->AddListener(
            [this](db::Table&, db::Table::Notice notice, int field) { Listen(notice, field); });
    modified_ = false;
    ShowField();
    if (OnStateChange)
        OnStateChange();
}

void FieldBinding::SetField(const QString& name) {
    field_ = name;
    modified_ = false;
    ShowField();
}

bool FieldBinding::Active() const {
    return table_ && table_->active() && !field_.isEmpty() && table_->FieldIndex(field_) >= 0;
}

const db::FieldDef* FieldBinding::Field() const {
    if (!Active())
        return nullptr;
    return &table_->fields()[size_t(table_->FieldIndex(field_))];
}

QVariant FieldBinding::StoredValue() const {
    if (!Active() || (table_->IsEmpty() && table_->state() != db::Table::State::Insert))
        return {};
    return table_->FieldByName(field_);
}

bool FieldBinding::Editing() const {
    return Active() &&
           (table_->state() == db::Table::State::Edit || table_->state() == db::Table::State::Insert);
}

bool FieldBinding::Edit() {
    if (readOnly_ || !Active())
        return false;
    if (Editing())
        return true;
    // An empty table has no record to change: the first one is made.
    if (table_->IsEmpty())
        table_->Append();
    else
        table_->Edit();
    return Editing();
}

bool FieldBinding::Modified() {
    bool editing = false;
    // The control already holds the user's value: a record made for it must not blank it.
    keepShown_ = true;
    try {
        editing = Edit();
    } catch (const AppException&) {
        keepShown_ = false;
        ShowField();
        throw;
    }
    keepShown_ = false;
    if (!editing) {
        ShowField();
        return false;
    }
    modified_ = true;
    return true;
}

void FieldBinding::UpdateRecord() {
    if (!modified_ || !Editing())
        return;
    writing_ = true;
    try {
        table_->SetFieldValue(field_, read_());
    } catch (...) {
        writing_ = false;
        throw;
    }
    writing_ = false;
    modified_ = false;
}

bool FieldBinding::StartEditFor(bool changesValue) {
    if (!changesValue || !table_)
        return true;
    try {
        return Edit();
    } catch (const AppException& e) {
        ShowErrorBox(e.message());
        return false;
    }
}

bool FieldBinding::TryModified() {
    if (!table_)
        return true;
    try {
        return Modified();
    } catch (const AppException& e) {
        ShowErrorBox(e.message());
        return false;
    }
}

bool FieldBinding::TryUpdateRecord() {
    try {
        UpdateRecord();
        return true;
    } catch (const AppException& e) {
        ShowErrorBox(e.message());
        return false;
    }
}

FieldBinding::KeyOutcome FieldBinding::PreviewKey(QKeyEvent& key, bool stepKeys) {
    if (key.key() == Qt::Key_Escape && modified_) {
        Reset();
        return KeyOutcome::Reset;
    }
    const bool changes =
        IsEditKey(key) || (stepKeys && (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down ||
                                        key.key() == Qt::Key_PageUp || key.key() == Qt::Key_PageDown));
    if (!StartEditFor(changes)) {
        key.accept();
        return KeyOutcome::Refused;
    }
    return KeyOutcome::Pass;
}

void FieldBinding::FocusLeft(QWidget& control) {
    if (!TryUpdateRecord())
        control.setFocus();
}

void FieldBinding::Reset() {
    modified_ = false;
    ShowField();
}

void FieldBinding::ShowField() {
    if (show_ && !keepShown_)
        show_(StoredValue());
}

void FieldBinding::Listen(db::Table::Notice notice, int field) {
    using Notice = db::Table::Notice;
    switch (notice) {
    case Notice::RecordChanged:
        modified_ = false;
        ShowField();
        break;
    case Notice::StateChanged:
        if (!Editing())
            modified_ = false;
        if (OnStateChange)
            OnStateChange();
        break;
    case Notice::UpdateRecord:
        UpdateRecord();
        break;
    case Notice::FieldChanged:
        // Another control or the code changed our field: show it, unless we are the writer.
        if (!writing_ && Active() && field == table_->FieldIndex(field_)) {
            modified_ = false;
            ShowField();
        }
        break;
    case Notice::Destroyed:
        listener_ = 0;
        table_ = nullptr;
        modified_ = false;
        ShowField();
        break;
    }
}

bool IsEditKey(const QKeyEvent& key) {
    if (key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut))
        return true;
    if (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete)
        return true;
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint() && !(key.modifiers() & Qt::ControlModifier);
}

QString FieldText(const db::FieldDef& field, const QVariant& value) {
    if (value.isNull())
        return {};
    switch (field.type) {
    case 'N':
    case 'F':
        if (field.decimals > 0)
            return txt::FormatFloat("0." + QString(field.decimals, '0'), value.toDouble());
        return txt::FormatFloat("0", value.toDouble());
    case 'D':
        return txt::FormatDateTime(txt::UserSettings().shortDateFormat, value.toDate().startOfDay());
    default: {
        QString text = db::ValueAsString(value);
        while (text.endsWith(' '))
            text.chop(1);
        return text;
    }
    }
}

QVariant FieldValueFromText(const db::FieldDef& field, const QString& text) {
    const QString t = text.trimmed();
    switch (field.type) {
    case 'N':
    case 'F': {
        if (t.isEmpty())
            return {};
        // thousands separators as the user may type them
        QString plain = t;
        plain.remove(txt::UserSettings().thousandSeparator);
        return txt::StrToFloat(plain);
    }
    case 'D': {
        if (t.isEmpty())
            return {};
        const auto date = txt::TryStrToDate(t);
        if (!date)
            RaiseError(QStringLiteral("'%1' ist kein gültiges Datum").arg(t));
        return *date;
    }
    case 'L':
        return t.startsWith('T', Qt::CaseInsensitive) || t.startsWith('J', Qt::CaseInsensitive) ||
               t.startsWith('Y', Qt::CaseInsensitive);
    default:
        return text;
    }
}

bool FieldBounds(const db::FieldDef& field, double& minValue, double& maxValue) {
    if (field.type != 'N' && field.type != 'F')
        return false;
    // the digits before the decimal point, the point itself taking one place
    const int intDigits = field.decimals > 0 ? field.width - field.decimals - 1 : field.width;
    const double step = std::pow(10.0, -field.decimals);
    maxValue = std::pow(10.0, std::max(intDigits, 0)) - step;
    // a minus sign takes a place
    minValue =
        intDigits > 1 ? -(std::pow(10.0, intDigits - 1) - step) : (field.decimals > 0 ? -(1 - step) : 0);
    return true;
}

bool IsIntegerField(const db::FieldDef& field) {
    return (field.type == 'N' || field.type == 'F') && field.decimals == 0;
}

} // namespace ui
