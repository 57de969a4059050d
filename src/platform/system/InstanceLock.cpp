#include "platform/system/InstanceLock.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

QString LockPath(const QString& name, const QString& folder) {
    QString dir = folder.isEmpty() ? InstanceLock::RuntimeFolder() : folder;
    if (dir.isEmpty())
        return {};
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + name + QStringLiteral(".lock");
}

// An open-file-description lock over the whole file: it belongs to this descriptor alone (a second open in
// the same process conflicts as another process would) and ends when the descriptor closes.
struct flock WholeFile(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return fl;
}

} // namespace

QString InstanceLock::RuntimeFolder() {
    // Another user's folder, or one open to others, would let them block or redirect our lock and read the
    // mail attachments: only a folder of the user's own with mode 0700 is taken, as Qt asks of it too.
    const auto isPrivate = [](const struct stat& st) {
        return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) == 0700;
    };
    struct stat st {};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && ::stat(QFile::encodeName(runtime).constData(), &st) == 0 && isPrivate(st))
        return runtime.endsWith(QLatin1Char('/')) ? runtime : runtime + QLatin1Char('/');
    const QString dir = QStringLiteral("/tmp/zarnWERK-%1").arg(::getuid());
    const QByteArray native = QFile::encodeName(dir);
    ::mkdir(native.constData(), 0700);
    // Never a link planted there.
    if (::lstat(native.constData(), &st) != 0 || !isPrivate(st)) {
        qWarning("runtime folder %s is not usable", native.constData());
        return {};
    }
    return dir + QLatin1Char('/');
}

InstanceLock::InstanceLock(const QString& name, const QString& folder) : path_(LockPath(name, folder)) {
    if (path_.isEmpty()) {
        acquired_ = true;
        return;
    }
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        qWarning("cannot open the instance lock %s: %s", qPrintable(path_), strerror(errno));
        acquired_ = true;
        return;
    }
    struct flock fl = WholeFile(F_WRLCK);
    acquired_ = ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
    if (!acquired_) {
        ::close(fd_);
        fd_ = -1;
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool InstanceLock::IsHeld(const QString& name, const QString& folder) {
    const QString path = LockPath(name, folder);
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock fl = WholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

} // namespace sys
