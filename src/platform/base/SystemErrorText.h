#pragma once

#include <QString>
#include <cerrno>

class QFileDevice;

// The reason of a failed system call (an errno value) in German, as the messages say it; never the
// system's own English text.
QString SystemErrorText(int err);

// The reason why `file` failed, in German: its own error when it has one, else that of the system call that
// failed just before (`err`, errno at the call).
QString FileErrorText(const QFileDevice& file, int err = errno);
