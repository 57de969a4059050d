/*
 * Keeps each item's value as user data beside its display text, so selection by value and reading
 * the value back do not depend on the text shown. Value() is the common source for SelValue() and
 * ValueInt().
 */
#include "core/controls/ClrwwComboBox.h"

TClrwwComboBox::TClrwwComboBox(QWidget* parent) : TClrControl<QComboBox>(parent) {
    Recolour();
}

void TClrwwComboBox::SetItemPairs(const QStringList& items) {
    clear();
    for (const QString& item : items)
        AddItemPair(item);
}

void TClrwwComboBox::AddItemPair(const QString& item) {
    // Only the first tab splits; any further tab stays part of the value.
    const int tab = item.indexOf('\t');
    if (tab < 0)
        addItem(item, item);
    else
        addItem(item.left(tab), item.mid(tab + 1));
}

QString TClrwwComboBox::ItemValue(int index) const {
    return itemData(index).toString();
}

QString TClrwwComboBox::Value() const {
    return currentIndex() < 0 ? QString() : ItemValue(currentIndex());
}

void TClrwwComboBox::SetValue(const QString& value) {
    // findData gives -1 for an unknown value, and index -1 clears the selection.
    setCurrentIndex(findData(value));
}

QString TClrwwComboBox::SelValue() const {
    if (currentIndex() < 0)
        return {};
    const QString value = Value();
    for (int i = 0; i < count(); ++i) {
        if (ItemValue(i) == value)
            return itemText(i);
    }
    return {};
}

int TClrwwComboBox::ValueInt() const {
    bool ok = false;
    // " 7 " gives 7; "7a" or a number beyond int gives 0.
    const int v = Value().trimmed().toInt(&ok);
    return ok ? v : 0;
}

void TClrwwComboBox::SetFontNormalColor(const QColor& c) {
    fontNormalColor_ = c;
    Recolour();
}

void TClrwwComboBox::SetFontDisableColor(const QColor& c) {
    fontDisableColor_ = c;
    Recolour();
}

void TClrwwComboBox::Recolour() {
    TClrControl::Recolour();
    SetFontColor(this, isEnabled() ? fontNormalColor_ : fontDisableColor_);
}
