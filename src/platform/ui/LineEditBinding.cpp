#include "platform/ui/LineEditBinding.h"

#include <QLineEdit>

namespace ui {

LineEditBinding::LineEditBinding(QLineEdit* edit)
    : FieldBinding(
          [this](const QVariant& value) {
              const db::FieldDef* f = Field();
              LimitLength();
              edit_->setText(f ? FieldText(*f, value) : QString());
          },
          [this]() -> QVariant {
              const db::FieldDef* f = Field();
              return f ? FieldValueFromText(*f, edit_->text()) : QVariant(edit_->text());
          }),
      edit_(edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this] { TryModified(); });
}

void LineEditBinding::LimitLength() {
    LimitToFieldWidth(*edit_, Field());
}

void LimitToFieldWidth(QLineEdit& edit, const db::FieldDef* field) {
    if (field && field->type == 'C' && edit.maxLength() > field->width)
        edit.setMaxLength(field->width);
}

} // namespace ui
