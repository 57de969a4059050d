/*
 * Builds temporary file paths; the six X's stay last because mkstemp replaces exactly those
 * trailing characters.
 */
#include "platform/base/TempFiles.h"

#include <QDir>

namespace tmp {

QString TempFileFolder() {
    return QDir::tempPath();
}

QString TempFilePattern(const QString& what, const QString& folder) {
    return QDir::cleanPath(folder.isEmpty() ? TempFileFolder() : folder) + QStringLiteral("/azu-") + what +
           QStringLiteral("-XXXXXX");
}

} // namespace tmp
