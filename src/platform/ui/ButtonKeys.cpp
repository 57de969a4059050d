#include "platform/ui/ButtonKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace ui {

namespace {

class ButtonEnterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) ||
            (k->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        // a key held down presses once
        if (!k->isAutoRepeat())
            button->click();
        return true;
    }
};

} // namespace

void InstallButtonEnterKey(QObject* application) {
    static ButtonEnterFilter* filter = nullptr;
    if (!filter) {
        filter = new ButtonEnterFilter(application);
        application->installEventFilter(filter);
    }
}

} // namespace ui
