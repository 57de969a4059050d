/*
 * Wraps Linux fcntl locks on single bytes of a file. The four lock functions fill a request
 * through MakeLock, pass it to the kernel and repeat it when a signal interrupts the call.
 * ScopedChangeLock pairs Lock and Unlock on kChangeByte.
 */
#include "platform/db/DbfLock.h"

#include "platform/base/AppException.h"
#include "platform/base/SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace db::lock {
namespace {

struct flock MakeLock(off_t start, short type) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    fl.l_pid = 0; // must be 0 for open-file-description locks
    return fl;
}

short TypeOf(Kind kind) {
    return kind == Kind::Shared ? F_RDLCK : F_WRLCK;
}

// Takes the error by value, so calls made while building the message cannot change it.
[[noreturn]] void Fail(int err, const QString& path) {
    RaiseError(
        ErrorKind::InUse,
        QStringLiteral("Die Tabelle '%1' kann nicht gesperrt werden: %2").arg(path, SystemErrorText(err)));
}

} // namespace

bool TryLock(int fd, off_t start, Kind kind, const QString& path) {
    struct flock fl = MakeLock(start, TypeOf(kind));
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return false;
        Fail(errno, path);
    }
}

void Lock(int fd, off_t start, Kind kind, const QString& path) {
    struct flock fl = MakeLock(start, TypeOf(kind));
    while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0)
        if (errno != EINTR)
            Fail(errno, path);
}

void Unlock(int fd, off_t start) {
    struct flock fl = MakeLock(start, F_UNLCK);
    // Failures other than EINTR end the loop silently; the destructor below calls this, and
    // throwing there would terminate the program.
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
}

bool OthersHold(int fd, off_t start, const QString& path) {
    // An exclusive probe conflicts with shared and exclusive locks alike; the kernel sets l_type
    // to F_UNLCK when nothing conflicts.
    struct flock fl = MakeLock(start, F_WRLCK);
    while (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        if (errno != EINTR)
            Fail(errno, path);
    return fl.l_type != F_UNLCK;
}

// If Lock throws, the destructor does not run, so no unlock follows.
ScopedChangeLock::ScopedChangeLock(int fd, Kind kind, const QString& path) : fd_(fd) {
    if (fd_ >= 0)
        Lock(fd_, kChangeByte, kind, path);
}

ScopedChangeLock::~ScopedChangeLock() {
    if (fd_ >= 0)
        Unlock(fd_, kChangeByte);
}

} // namespace db::lock
