#pragma once

#include "platform/base/AppException.h"
#include "platform/ui/MessageService.h"

#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testsupport {

// A fresh temporary folder for one test; its path ends with "/".
class TempFolder {
public:
    TempFolder();
    QString path() const;                    // with trailing slash
    QString file(const QString& name) const; // path + name

private:
    QTemporaryDir dir_;
};

// Answers every message box and question while it lives, and records what was asked.
class ScriptedMessages {
public:
    explicit ScriptedMessages(std::deque<ui::Button> answers = {});
    ~ScriptedMessages();
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    void Push(ui::Button answer) { answers_.push_back(answer); }
    const std::vector<ui::MessageRequest>& asked() const { return asked_; }
    QStringList texts() const;

private:
    std::deque<ui::Button> answers_;
    std::vector<ui::MessageRequest> asked_;
    ui::MessageHandler previous_;
};

// The German message of the AppException that `action` raises; empty when it raises none.
QString ErrorOf(const std::function<void()>& action);
// The kind of the AppException that `action` raises; nullopt when it raises none.
std::optional<ErrorKind> ErrorKindOf(const std::function<void()>& action);

// Waits until `done` holds; false when it still does not after a generous 30 s.
bool WaitFor(const std::function<bool()>& done);

// Writes bytes to a file, making its folder.
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

} // namespace testsupport
