#include "core/controls/ClrComboBox.h"

#include <QAbstractItemView>

TClrComboBox::TClrComboBox(QWidget* parent) : TClrControl<QComboBox>(parent) {
    Recolour();
    ColourList();
}

QString TClrComboBox::SelValue() const {
    return currentIndex() < 0 ? QString() : itemText(currentIndex());
}

void TClrComboBox::changeEvent(QEvent* e) {
    TClrControl::changeEvent(e);
    if (e->type() == QEvent::PaletteChange)
        ColourList();
}

void TClrComboBox::ColourList() {
    // The list is a window of its own and does not take the box's colours by itself; a light list under
    // the light text of a dark box would be unreadable.
    QAbstractItemView* list = view();
    if (!list)
        return;
    QPalette pal = list->palette();
    pal.setColor(QPalette::Base, BackgroundColor(this));
    pal.setColor(QPalette::Window, BackgroundColor(this));
    pal.setColor(QPalette::Text, FontColor(this));
    list->setPalette(pal);
    if (QWidget* frame = list->parentWidget(); frame && frame != this)
        frame->setPalette(pal);
}
