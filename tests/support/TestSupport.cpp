#include "support/TestSupport.h"

#include "platform/base/AppException.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <stdexcept>

namespace testsupport {

TempFolder::TempFolder() : dir_(QDir::tempPath() + "/azu-test-XXXXXX") {
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempFolder::path() const {
    return dir_.path() + "/";
}
QString TempFolder::file(const QString& name) const {
    return path() + name;
}

ScriptedMessages::ScriptedMessages(std::deque<ui::Button> answers) : answers_(std::move(answers)) {
    previous_ = ui::SetMessageHandler([this](const ui::MessageRequest& r) {
        asked_.push_back(r);
        if (!answers_.empty()) {
            ui::Button b = answers_.front();
            answers_.pop_front();
            return b;
        }
        // Unscripted: the safe answer of the box.
        if (r.buttons & ui::BtnNo)
            return ui::BtnNo;
        if (r.buttons & ui::BtnCancel)
            return ui::BtnCancel;
        return ui::BtnOk;
    });
}

ScriptedMessages::~ScriptedMessages() {
    ui::SetMessageHandler(previous_);
}

QStringList ScriptedMessages::texts() const {
    QStringList out;
    for (const auto& r : asked_)
        out << r.text;
    return out;
}

QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppException& e) {
        return e.message();
    }
    return {};
}

std::optional<ErrorKind> ErrorKindOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppException& e) {
        return e.kind();
    }
    return std::nullopt;
}

bool WaitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace testsupport
