#pragma once

#include <QSet>
#include <QString>

namespace sys {

// The files every process of this machine holds open now (their canonical paths), as /proc shows them;
// the processes of other users only as far as /proc lets this one look.
QSet<QString> FilesHeldByProcesses();

} // namespace sys
