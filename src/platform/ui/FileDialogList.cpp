#include "platform/ui/FileDialogList.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

namespace ui {

namespace {

// The file dialog whose path field a pop-up completes, or nullptr (a completer's list has that field as
// its focus proxy).
QFileDialog* DialogOfList(const QWidget& popup) {
    const QWidget* field = popup.focusProxy();
    return field ? qobject_cast<QFileDialog*>(field->window()) : nullptr;
}

class FileDialogListGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                for (QCompleter* completer : dialog->findChildren<QCompleter*>())
                    if (completer->popup() && completer->popup()->isVisible())
                        completer->popup()->hide();
        } else if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* popup = static_cast<QWidget*>(watched);
            if (popup->windowType() == Qt::Popup && DialogOfList(*popup)) {
                // The list comes late (the folder was read in the background): not without its dialog.
                QTimer::singleShot(0, popup, [popup = QPointer<QWidget>(popup)] {
                    if (popup && popup->isVisible() && !DialogOfList(*popup)->isVisible())
                        popup->hide();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void InstallFileDialogListGuard(QObject* application) {
    static FileDialogListGuard* guard = nullptr;
    if (!guard) {
        guard = new FileDialogListGuard(application);
        application->installEventFilter(guard);
    }
}

} // namespace ui
