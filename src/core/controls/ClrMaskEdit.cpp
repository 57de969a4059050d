/*
 * Gives the masked edit its state background once, at construction.
 */
#include "core/controls/ClrMaskEdit.h"

TClrMaskEdit::TClrMaskEdit(QWidget* parent) : TClrControl<QLineEdit>(parent) {
    Recolour();
}
