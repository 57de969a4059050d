#include "core/dialogs/MessageBoxes.h"

#include "platform/base/AppException.h"

#include "platform/ui/MessageService.h"

void ShowError(const QString& text) {
    if (!text.isEmpty())
        ui::ShowErrorBox(text);
}

void ShowInfo(const QString& text) {
    if (!text.isEmpty())
        ui::ShowInfoBox(text);
}

void ShowNotAvailable(const QString& caption) {
    ui::ShowInfoBox(QStringLiteral("Diese Funktion ist noch nicht verfügbar."),
                    QString(caption).remove(u'&'));
}

bool ShowingErrors(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
    return false;
}
