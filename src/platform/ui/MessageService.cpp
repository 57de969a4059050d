#include "platform/ui/MessageService.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

namespace ui {
namespace {

MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}

QMessageBox::Icon IconOf(MsgType type) {
    switch (type) {
    case MsgType::Information:
        return QMessageBox::Information;
    case MsgType::Warning:
        return QMessageBox::Warning;
    case MsgType::Error:
        return QMessageBox::Critical;
    case MsgType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

struct ButtonText {
    Button button;
    const char* text;
    QMessageBox::ButtonRole role;
};

// German captions, independent of any installed Qt translation.
constexpr ButtonText kButtons[] = {
    {BtnYes, "&Ja", QMessageBox::YesRole},
    {BtnNo, "&Nein", QMessageBox::NoRole},
    {BtnOk, "OK", QMessageBox::AcceptRole},
    {BtnCancel, "Abbrechen", QMessageBox::RejectRole},
    {BtnYesToAll, "Ja, &alle", QMessageBox::YesRole},
    {BtnNoToAll, "N&ein, alle", QMessageBox::NoRole},
    {BtnRetry, "&Wiederholen", QMessageBox::AcceptRole},
};

Button ShowBox(const MessageRequest& request) {
    QMessageBox box(IconOf(request.type),
                    request.caption.isEmpty() ? QApplication::applicationName() : request.caption,
                    request.text, QMessageBox::NoButton, QApplication::activeWindow());
    std::vector<std::pair<QAbstractButton*, Button>> made;
    for (const auto& b : kButtons) {
        if (!(request.buttons & b.button))
            continue;
        QPushButton* pb = box.addButton(QString::fromUtf8(b.text), b.role);
        made.emplace_back(pb, b.button);
        if (b.button == request.defaultButton)
            box.setDefaultButton(pb);
        if (b.button == BtnCancel || (b.button == BtnNo && !(request.buttons & BtnCancel)))
            box.setEscapeButton(pb);
    }
    if (request.pos)
        box.move(*request.pos);
    box.exec();
    for (const auto& [pb, button] : made)
        if (box.clickedButton() == pb)
            return button;
    return (request.buttons & BtnCancel) ? BtnCancel : (request.buttons & BtnNo) ? BtnNo : BtnOk;
}

// With AZU_MESSAGE_LOG set, a message is appended to that file as one line "type<TAB>caption<TAB>text" (line
// breaks in the text as \r and \n) instead of being shown, so a test can watch a program it started. The
// answer is the safe one (Cancel, else No, else OK), as nobody is there to choose.
Button LogMessage(const QString& logFile, const MessageRequest& request) {
    static const char* const kTypes[] = {"Information", "Warning", "Error", "Confirmation"};
    QString text = request.text;
    text.replace('\r', QLatin1String("\\r")).replace('\n', QLatin1String("\\n"));
    const QString caption = request.caption.isEmpty() ? QApplication::applicationName() : request.caption;
    QFile log(logFile);
    if (log.open(QIODevice::Append | QIODevice::WriteOnly))
        log.write(
            (QString::fromLatin1(kTypes[int(request.type)]) + '\t' + caption + '\t' + text + '\n').toUtf8());
    return (request.buttons & BtnCancel) ? BtnCancel : (request.buttons & BtnNo) ? BtnNo : BtnOk;
}

} // namespace

Button ShowMessage(const MessageRequest& request) {
    if (Handler())
        return Handler()(request);
    if (const QString logFile = qEnvironmentVariable("AZU_MESSAGE_LOG"); !logFile.isEmpty())
        return LogMessage(logFile, request);
    return ShowBox(request);
}

void ShowErrorBox(const QString& text, const QString& caption) {
    ShowMessage({MsgType::Error, text, caption, BtnOk, BtnOk, std::nullopt});
}

void ShowInfoBox(const QString& text, const QString& caption) {
    ShowMessage({MsgType::Information, text, caption, BtnOk, BtnOk, std::nullopt});
}

void ShowWarningBox(const QString& text, const QString& caption) {
    ShowMessage({MsgType::Warning, text, caption, BtnOk, BtnOk, std::nullopt});
}

bool AskYesNo(const QString& text, bool defaultNo, const QString& caption) {
    return ShowMessage({MsgType::Confirmation, text, caption, BtnYes | BtnNo, defaultNo ? BtnNo : BtnYes,
                        std::nullopt}) == BtnYes;
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    MessageHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

} // namespace ui
