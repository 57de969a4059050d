#include "core/controls/ClrDBComboBox.h"

#include "platform/ui/LineEditBinding.h"

#include <QKeyEvent>
#include <QLineEdit>

TClrDBComboBox::TClrDBComboBox(QWidget* parent)
    : TClrControl<QComboBox>(parent),
      binding_([this](const QVariant& value) { ShowValue(value); },
               [this]() -> QVariant {
                   const db::FieldDef* f = binding_.Field();
                   return f ? ui::FieldValueFromText(*f, currentText()) : QVariant(currentText());
               }) {
    connect(this, &QComboBox::currentTextChanged, this, [this] {
        if (!showing_)
            binding_.TryModified();
    });
    Recolour();
}

QString TClrDBComboBox::SelValue() const {
    return currentIndex() < 0 ? QString() : itemText(currentIndex());
}

void TClrDBComboBox::ShowValue(const QVariant& value) {
    showing_ = true;
    const db::FieldDef* f = binding_.Field();
    const QString text = f ? ui::FieldText(*f, value) : QString();
    if (lineEdit())
        ui::LimitToFieldWidth(*lineEdit(), f);
    const int index = findText(text);
    if (index >= 0 || !isEditable())
        setCurrentIndex(index);
    else
        setEditText(text);
    showing_ = false;
}

void TClrDBComboBox::keyPressEvent(QKeyEvent* e) {
    // arrows and letters change the choice of a list too
    if (binding_.PreviewKey(*e, true) == ui::FieldBinding::KeyOutcome::Pass)
        TClrControl::keyPressEvent(e);
}

void TClrDBComboBox::focusOutEvent(QFocusEvent* e) {
    TClrControl::focusOutEvent(e);
    binding_.FocusLeft(*this);
}
