#include "platform/system/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

QString WithSlash(const QString& dir) {
    QString out = QDir::cleanPath(QDir(dir).absolutePath());
    return out.endsWith(QLatin1Char('/')) ? out : out + QLatin1Char('/');
}

bool IsWritableFolder(const QString& dir) {
    return !dir.isEmpty() && QFileInfo(dir).isDir() &&
           ::access(QFile::encodeName(dir).constData(), W_OK) == 0;
}

} // namespace

QString ExecutablePath() {
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString name = qEnvironmentVariable("AZU_EXE_NAME");
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')))
        path = QFileInfo(path).absolutePath() + QLatin1Char('/') + name;
    return path;
}

QString ResolveProgDir(const QString& exeDir, const QString& exeBaseName) {
    const QString home = qEnvironmentVariable("AZU_HOME");
    if (!home.isEmpty())
        return WithSlash(home);
    if (IsWritableFolder(exeDir))
        return WithSlash(exeDir);
    return WithSlash(UserDataHome() + QStringLiteral("/zarnWERK/") + exeBaseName);
}

QString DriveOf(const QString& path) {
    QString dir = QDir::cleanPath(QDir(path).absolutePath());
    struct stat st {};
    while (::stat(QFile::encodeName(dir).constData(), &st) != 0 && dir != QLatin1String("/"))
        dir = QFileInfo(dir).absolutePath();
    // Climb while the parent sits on the same device: the last folder before a device change is the mount.
    while (dir != QLatin1String("/")) {
        const QString parent = QFileInfo(dir).absolutePath();
        struct stat up {};
        if (::stat(QFile::encodeName(parent).constData(), &up) != 0 || up.st_dev != st.st_dev)
            break;
        dir = parent;
    }
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString UserDataHome() {
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return QDir::cleanPath(env);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString ProgramsFolder() {
    return UserDataHome() + QStringLiteral("/applications");
}

QString DesktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

} // namespace sys
