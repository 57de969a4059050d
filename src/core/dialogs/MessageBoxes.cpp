/*
 * Passes texts to the message boxes and turns a command's AppException into one.
 */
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

bool ShowingErrors(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const AppException& e) {
        // Bypasses ShowError, so an exception with an empty message still shows a box. Other
        // exception types pass through to the caller.
        ui::ShowErrorBox(e.message());
    }
    return false;
}
