#include "platform/system/OpenFiles.h"

#include <QDir>
#include <QFileInfo>

namespace sys {

QSet<QString> FilesHeldByProcesses() {
    QSet<QString> held;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            held.insert(fd.symLinkTarget());
    }
    return held;
}

} // namespace sys
