#pragma once

#include <QtGlobal>

namespace testsupport {

// A counter of /proc/self/io ("rchar": bytes asked of read calls, "syscr": read calls); -1 where the
// system does not tell.
qint64 ProcIo(const char* field);

} // namespace testsupport
