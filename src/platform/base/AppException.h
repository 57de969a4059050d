#pragma once

#include <QString>
#include <stdexcept>

// The program's one exception type: it carries the German message that the default error box shows.
class AppException : public std::runtime_error {
public:
    explicit AppException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

[[noreturn]] inline void RaiseError(const QString& message) {
    throw AppException(message);
}
