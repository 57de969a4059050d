#include "core/ClrComboBox.h"

TClrComboBox::TClrComboBox(QWidget* parent) : QComboBox(parent) {}
