/*
 * Moves whole spans with pread and pwrite, leaving the descriptor's own file position untouched.
 * Both loops advance by what each call moved and retry on EINTR. A failed write may leave the
 * first part of its span written.
 */
#include "platform/base/WholeIo.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace io {
namespace {

std::function<bool(int fd)> g_writeHook; // tests: asked before every write

} // namespace

qint64 ReadAt(int fd, char* to, qint64 bytes, qint64 offset) {
    qint64 done = 0;
    while (done < bytes) {
        const ssize_t r = ::pread(fd, to + done, size_t(bytes - done), off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        // End of file: 100 bytes asked for at offset 60 of an 80-byte file give 20.
        if (r == 0)
            break;
        done += r;
    }
    return done;
}

bool WriteAt(int fd, const char* from, qint64 bytes, qint64 offset) {
    // Asked once per span, before the loop, so resumed calls do not ask again.
    if (g_writeHook && !g_writeHook(fd)) {
        errno = EIO;
        return false;
    }
    qint64 done = 0;
    while (done < bytes) {
        const ssize_t w = ::pwrite(fd, from + done, size_t(bytes - done), off_t(offset + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return false;
        if (w == 0) {
            // no progress and no reason: retrying would spin
            errno = EIO;
            return false;
        }
        done += w;
    }
    return true;
}

void SetWriteHookForTest(std::function<bool(int fd)> hook) {
    g_writeHook = std::move(hook);
}

} // namespace io
