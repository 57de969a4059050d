#include "core/controls/DBBtnEdit.h"

#include <QKeyEvent>

TDBBtnEdit::TDBBtnEdit(QWidget* parent) : TBtnEdit(parent), binding_(this) {
    // a file chosen with the button's dialog is a change of the user's too
    connect(this, &TBtnEdit::DialogTextChosen, this, [this] { binding_.TryModified(); });
    SetDisableColor(clr::InactiveBorder());
}

void TDBBtnEdit::keyPressEvent(QKeyEvent* e) {
    const auto outcome = binding_.PreviewKey(*e, false);
    if (outcome == ui::FieldBinding::KeyOutcome::Reset)
        selectAll();
    if (outcome == ui::FieldBinding::KeyOutcome::Pass)
        TBtnEdit::keyPressEvent(e);
}

void TDBBtnEdit::focusOutEvent(QFocusEvent* e) {
    TBtnEdit::focusOutEvent(e);
    binding_.FocusLeft(*this);
}
