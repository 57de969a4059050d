/*
 * Drives the running user interface from commands on standard input and reports back on standard
 * output. A socket notifier wakes ReadLines from the event loop; it gathers bytes in pending_ and
 * passes each finished line to Run. Run splits the line into command and name, looks the object up
 * through Find where the command needs one, and writes a single answer.
 */
#include "app/ScriptedInput.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

// Standard output into a pipe is buffered in blocks; without the flush the answer would stay in
// the program while the reader waits for it.
void Answer(const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The windows a name is looked up in: the modal dialog on top first, then every other window.
QList<QWidget*> Windows() {
    QList<QWidget*> windows;
    if (QWidget* modal = QApplication::activeModalWidget())
        windows << modal;
    // The modal dialog is among the top-level widgets as well; the check keeps it from being
    // listed twice.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!windows.contains(w))
            windows << w;
    return windows;
}

// The first window with a match ends the search, so a name in the modal dialog hides the same name
// in a window behind it. Within one window a button wins over an action, and an action over other
// widgets.
QObject* Find(const QString& name) {
    for (QWidget* window : Windows()) {
        if (window->objectName() == name)
            return window;
        if (auto* button = window->findChild<QAbstractButton*>(name))
            return button;
        if (auto* action = window->findChild<QAction*>(name))
            return action;
        if (auto* widget = window->findChild<QWidget*>(name))
            return widget;
    }
    return nullptr;
}

// The widget or the nearest of its parents that has a name of the program's (Qt's inner parts have none or
// one beginning with "qt_").
QString NameOf(const QWidget* w) {
    // A null start, as when nothing has the focus, skips the loop and gives "-".
    for (; w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            return w->objectName();
    return QStringLiteral("-");
}

QString TextOf(const QWidget* w) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (const auto* box = qobject_cast<const QComboBox*>(w))
        return box->currentText();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return spin->text();
    // A button that cannot be checked falls through and gives an empty text.
    if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && button->isCheckable())
        return button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    return {};
}

} // namespace

ScriptedInput::ScriptedInput() {
    notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadLines(); });
}

void ScriptedInput::ReadLines() {
    char buffer[4096];
    // One read per activation is enough: bytes beyond the buffer keep the descriptor readable, and
    // the notifier fires again.
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // An input at its end stays readable, so a notifier left enabled would fire without pause.
    if (got <= 0) {
        notifier_->setEnabled(false); // the test closed its end
        return;
    }
    pending_.append(buffer, got);
    // A read can bring half a line or several. "foc" runs nothing; "us\nmodal\n" after it runs
    // "focus" and then "modal".
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        const QByteArray line = pending_.left(end).trimmed();
        pending_.remove(0, end + 1);
        Run(line);
    }
}

void ScriptedInput::Run(const QByteArray& line) {
    const QString text = QString::fromUtf8(line);
    const QString command = text.section(u' ', 0, 0);
    const QString name = text.section(u' ', 1);
    if (command == QLatin1String("modal")) {
        const QWidget* modal = QApplication::activeModalWidget();
        Answer(QStringLiteral("modal ") + (modal ? modal->objectName() : QStringLiteral("-")));
        return;
    }
    if (command == QLatin1String("popup")) {
        Answer(QStringLiteral("popup ") + NameOf(QApplication::activePopupWidget()));
        return;
    }
    if (command == QLatin1String("focus")) {
        Answer(QStringLiteral("focus ") + NameOf(QApplication::focusWidget()));
        return;
    }
    QObject* target = Find(name);
    if (!target) {
        Answer(QStringLiteral("missing ") + name);
        return;
    }
    // Find returns either an action or a widget, so exactly one of the two is set and the branches
    // below may use `widget` when `action` is null.
    auto* action = qobject_cast<QAction*>(target);
    auto* widget = qobject_cast<QWidget*>(target);
    if (command == QLatin1String("state")) {
        const bool enabled = action ? action->isEnabled() : widget->isEnabled();
        const bool visible = action ? action->isVisible() : widget->isVisible();
        Answer(QStringLiteral("state %1 %2 %3")
                   .arg(name, enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                        visible ? QStringLiteral("visible") : QStringLiteral("hidden")));
    } else if (command == QLatin1String("text") && widget) {
        Answer(QStringLiteral("text %1 %2").arg(name, TextOf(widget).replace(u'\n', QLatin1String("\\n"))));
    } else if (command == QLatin1String("click")) {
        Answer(QStringLiteral("clicked ") + name);
        // With `target` as context the call is dropped if the object is destroyed first. A dialog
        // opened here runs its own event loop after Run has returned, so further commands are
        // still read.
        QTimer::singleShot(0, target, [action, widget] {
            if (action)
                action->trigger();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                button->click();
        });
    } else {
        Answer(QStringLiteral("unknown ") + command);
    }
}
