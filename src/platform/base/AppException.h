#pragma once

#include <QString>
#include <stdexcept>

// What went wrong, for the code that decides what to do next; the message is for the user only and no
// caller reads it to decide.
enum class ErrorKind {
    General,        // anything the caller only reports
    NotFound,       // a file, table, field, folder or row that is not there
    InUse,          // a table another user or this program holds locked or in edit
    InvalidInput,   // a value typed or passed in that is refused
    InvalidAccount, // the booking's account is unknown or may not be booked (the account field is at fault)
};

// The program's one exception type: it carries the German message that the default error box shows and
// the kind of the error, set where it is raised.
class AppException : public std::runtime_error {
public:
    explicit AppException(const QString& message, ErrorKind kind = ErrorKind::General)
        : std::runtime_error(message.toStdString()), message_(message), kind_(kind) {}
    const QString& message() const noexcept { return message_; }
    ErrorKind kind() const noexcept { return kind_; }

private:
    QString message_;
    ErrorKind kind_;
};

[[noreturn]] inline void RaiseError(const QString& message) {
    throw AppException(message);
}

[[noreturn]] inline void RaiseError(ErrorKind kind, const QString& message) {
    throw AppException(message, kind);
}
