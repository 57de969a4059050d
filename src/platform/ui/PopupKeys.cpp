#include "platform/ui/PopupKeys.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace ui {

namespace {

class PopupEscapeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* e) override {
        if (e->type() != QEvent::ShortcutOverride || !QApplication::activePopupWidget())
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (!k->matches(QKeySequence::Cancel))
            return false;
        // Claimed as a key of the popup: no shortcut runs, and the popup closes on the key press itself.
        k->accept();
        return true;
    }
};

} // namespace

void InstallPopupEscapeKey(QObject* application) {
    static PopupEscapeFilter* filter = nullptr;
    if (!filter) {
        filter = new PopupEscapeFilter(application);
        application->installEventFilter(filter);
    }
}

} // namespace ui
