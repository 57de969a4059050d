#include "core/controls/ClrEdit.h"

TClrEdit::TClrEdit(QWidget* parent) : TClrControl<QLineEdit>(parent) {
    fontNormalColor_ = FontColor(this);
    Recolour();
}

void TClrEdit::SetFontDisableColor(const QColor& c) {
    fontDisableColor_ = c;
    Recolour();
}

void TClrEdit::Recolour() {
    TClrControl::Recolour();
    if (!isEnabled()) {
        if (FontColor(this) != fontDisableColor_)
            SetFontColor(this, fontDisableColor_);
    } else if (FontColor(this) == fontDisableColor_ && fontNormalColor_ != fontDisableColor_) {
        // white text on cream would be unreadable: give the old colour back
        SetFontColor(this, fontNormalColor_);
    }
}
