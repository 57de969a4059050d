#include "core/controls/ClrComboBox.h"

TClrComboBox::TClrComboBox(QWidget* parent) : TClrControl<QComboBox>(parent) {
    Recolour();
}

QString TClrComboBox::SelValue() const {
    return currentIndex() < 0 ? QString() : itemText(currentIndex());
}
