#include "platform/ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace ui {
namespace {
int shown = 0;
}

WaitCursor::WaitCursor() {
    ++shown;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        active_ = true;
    }
}

WaitCursor::~WaitCursor() {
    if (active_)
        QGuiApplication::restoreOverrideCursor();
}

int WaitCursor::ShownCount() {
    return shown;
}

} // namespace ui
