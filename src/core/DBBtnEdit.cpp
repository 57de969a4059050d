#include "core/DBBtnEdit.h"

#include <QKeyEvent>

TDBBtnEdit::TDBBtnEdit(QWidget* parent)
    : TBtnEdit(parent), binding_(
                            [this](const QVariant& value) {
                                const db::FieldDef* f = binding_.Field();
                                setText(f ? ui::FieldText(*f, value) : QString());
                            },
                            [this]() -> QVariant {
                                const db::FieldDef* f = binding_.Field();
                                return f ? ui::FieldValueFromText(*f, text()) : QVariant(text());
                            }) {
    connect(this, &QLineEdit::textEdited, this, [this] { binding_.TryModified(); });
    // a file chosen with the button's dialog is a change of the user's too
    connect(this, &TBtnEdit::DialogTextChosen, this, [this] { binding_.TryModified(); });
    SetDisableColor(clr::InactiveBorder());
}

void TDBBtnEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && binding_.IsModified()) {
        binding_.Reset();
        selectAll();
        return;
    }
    if (!binding_.KeyStartsEdit(*e)) {
        e->accept();
        return;
    }
    TBtnEdit::keyPressEvent(e);
}

void TDBBtnEdit::focusOutEvent(QFocusEvent* e) {
    TBtnEdit::focusOutEvent(e);
    if (!binding_.TryUpdateRecord())
        setFocus();
}
