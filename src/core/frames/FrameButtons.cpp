/*
 * Builds the push buttons of the button rows and gives them hints, the Escape key and the closing
 * of their window. The behaviour is attached through connections owned by the button, so it ends
 * with it.
 */
#include "core/frames/FrameButtons.h"

#include <QDialog>
#include <QShortcut>

namespace frames {

void SetHint(QWidget* widget, const QString& hint) {
    // "Save|Saves the entry" gives the tip "Save" and the status text "Saves the entry"; without a
    // bar both get the whole hint.
    const int bar = hint.indexOf('|');
    QString shortPart = bar < 0 ? hint : hint.left(bar);
    shortPart.replace('\r', '\n');
    widget->setToolTip(shortPart);
    widget->setStatusTip(bar < 0 ? shortPart : hint.mid(bar + 1));
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->resize(75, 25);
    if (!hint.isEmpty())
        SetHint(button, hint);
    return button;
}

void MakeCancelButton(QPushButton* button) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), button);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, button, [button] {
        if (button->isVisible() && button->isEnabled())
            button->click();
    });
}

void MakeCloseButton(QPushButton* button) {
    QObject::connect(button, &QPushButton::clicked, button, [button] {
        QWidget* window = button->window();
        // Going through reject makes exec() return Rejected. A button without a parent is its own
        // window and is left open.
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else if (window != button)
            window->close();
    });
}

} // namespace frames
