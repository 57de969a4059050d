#pragma once

#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

// The one service for message boxes and questions. Tests install a handler that answers instead of a person.
namespace ui {

enum class MsgType { Information, Warning, Error, Confirmation };

enum Button : int {
    BtnNone = 0,
    BtnOk = 1,
    BtnCancel = 2,
    BtnYes = 4,
    BtnNo = 8,
    BtnYesToAll = 16,
    BtnNoToAll = 32,
    BtnRetry = 64,
};

struct MessageRequest {
    MsgType type = MsgType::Information;
    QString text;
    QString caption;     // empty: the application title
    int buttons = BtnOk; // or-ed Button values
    Button defaultButton = BtnNone;
    std::optional<QPoint> pos; // top-left corner on screen, else centred
};

using MessageHandler = std::function<Button(const MessageRequest&)>;

// Shows the box (or asks the installed handler) and answers the button pressed.
Button ShowMessage(const MessageRequest& request);

// Shortcuts for the common boxes.
void ShowErrorBox(const QString& text, const QString& caption = {});
void ShowInfoBox(const QString& text, const QString& caption = {});
void ShowWarningBox(const QString& text, const QString& caption = {});
bool AskYesNo(const QString& text, bool defaultNo = false, const QString& caption = {});

// Replaces the real dialogs; an empty handler restores them. Answers the handler that was installed before.
MessageHandler SetMessageHandler(MessageHandler handler);

} // namespace ui
