#include "platform/ui/LineEditBinding.h"

#include <QLineEdit>

namespace ui {

LineEditBinding::LineEditBinding(QLineEdit* edit)
    : FieldBinding(
          [this, edit](const QVariant& value) {
              const db::FieldDef* f = Field();
              edit->setText(f ? FieldText(*f, value) : QString());
          },
          [this, edit]() -> QVariant {
              const db::FieldDef* f = Field();
              return f ? FieldValueFromText(*f, edit->text()) : QVariant(edit->text());
          }) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this] { TryModified(); });
}

} // namespace ui
