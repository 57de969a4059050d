#include "platform/ui/ButtonKeys.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace ui {

namespace {

bool IsEnterKey(const QKeyEvent& k) {
    return k.key() == Qt::Key_Return || k.key() == Qt::Key_Enter;
}

// The checked button of the exclusive group `button` belongs to, when that is another one that can take the
// focus; nullptr otherwise.
QAbstractButton* CheckedSibling(QAbstractButton* button) {
    if (!button->isCheckable() || button->isChecked())
        return nullptr;
    QList<QAbstractButton*> buttons;
    if (QButtonGroup* group = button->group()) {
        if (!group->exclusive())
            return nullptr;
        buttons = group->buttons();
    } else if (button->autoExclusive() && button->parentWidget()) {
        buttons = button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
    }
    for (QAbstractButton* b : buttons)
        if (b != button && b->isChecked() && b->autoExclusive() == button->autoExclusive() &&
            b->isEnabled() && b->isVisibleTo(button->window()))
            return b;
    return nullptr;
}

class ButtonKeysFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::FocusIn)
            return FocusIn(watched, static_cast<QFocusEvent*>(e));
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (!IsEnterKey(*k))
            return false;
        // a tool button that takes the focus (the button of a read-only path edit) is pressed alike
        QAbstractButton* button = qobject_cast<QPushButton*>(watched);
        if (!button)
            button = qobject_cast<QToolButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        const Qt::KeyboardModifiers modifiers = k->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::AltModifier) {
            // Alt+Enter is the window's key (back to the previous control), never a press of the button: the
            // button would take any Enter it sees. Without the keypad's mark, with which a dialog would press
            // its default button, the focused one.
            QKeyEvent forWindow(QEvent::KeyPress, k->key(), Qt::AltModifier, k->text(), k->isAutoRepeat(),
                                k->count());
            QCoreApplication::sendEvent(button->window(), &forWindow);
            return true;
        }
        if (modifiers)
            return false;
        // a key held down presses once
        if (!k->isAutoRepeat())
            button->click();
        return true;
    }

private:
    // Tab into a group of radio buttons lands on its checked button, the one tab stop of the group, as
    // Space there would otherwise change the choice.
    static bool FocusIn(QObject* watched, QFocusEvent* e) {
        if (e->reason() != Qt::TabFocusReason && e->reason() != Qt::BacktabFocusReason)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus())
            return false;
        QAbstractButton* checked = CheckedSibling(button);
        if (!checked)
            return false;
        checked->setFocus(e->reason());
        return true;
    }
};

} // namespace

void InstallButtonKeys(QObject* application) {
    static ButtonKeysFilter* filter = nullptr;
    if (!filter) {
        filter = new ButtonKeysFilter(application);
        application->installEventFilter(filter);
    }
}

} // namespace ui
