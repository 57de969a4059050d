/*
 * Keeps a combo box filled with a run of integers: a changed bound rebuilds the list, and
 * Reselect() then picks the first or last item and enables the box only when it has items.
 */
#include "core/controls/FillComboBox.h"

#include "platform/base/AppException.h"

#include <QLineEdit>

TFillComboBox::TFillComboBox(QWidget* parent) : TClrControl<QComboBox>(parent) {
    Refill();
}

void TFillComboBox::SetMinValue(int value) {
    if (value == minValue_)
        return;
    minValue_ = value;
    Refill();
}

void TFillComboBox::SetMaxValue(int value) {
    if (value == maxValue_)
        return;
    maxValue_ = value;
    if (lineEdit())
        lineEdit()->setMaxLength(QString::number(value).size());
    Refill();
}

void TFillComboBox::SetIndexPos(bool last) {
    indexPos_ = last;
    Reselect();
}

void TFillComboBox::Refill() {
    clear();
    if (minValue_ != 0 || maxValue_ != 0) {
        const int step = minValue_ <= maxValue_ ? 1 : -1;
        // The end is tested after adding, so equal bounds give one item and no step goes past the
        // last value; 3 to 1 gives 3, 2, 1.
        for (int v = minValue_;; v += step) {
            addItem(QString::number(v));
            if (v == maxValue_)
                break;
        }
    }
    Reselect();
}

void TFillComboBox::Reselect() {
    setCurrentIndex(count() == 0 ? -1 : (indexPos_ ? count() - 1 : 0));
    setEnabled(count() > 0);
}

QString TFillComboBox::ValueStr() const {
    return currentIndex() < 0 ? QString() : itemText(currentIndex());
}

int TFillComboBox::Value() const {
    if (currentIndex() < 0)
        RaiseError(QStringLiteral("'' ist kein gültiger Integerwert"));
    return ValueStr().toInt();
}
