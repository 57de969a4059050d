/*
 * Keeps scratch data in an unnamed file behind one descriptor. Create opens it; callers take an
 * offset from Reserve and pass it to WriteAt and ReadAt, which use positioned calls and so share
 * no file position between threads. The forced-failure counter is one for the whole process,
 * consulted by every WriteAt.
 */
#include "platform/base/SpillFile.h"

#include "platform/base/TempFiles.h"
#include "platform/base/WholeIo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes left before the forced failures; negative none forced.
std::atomic<int> writesLeft{-1};

} // namespace

std::unique_ptr<SpillFile> SpillFile::Create(const QString& folder) {
    const QByteArray dir =
        QFile::encodeName(QDir::cleanPath(folder.isEmpty() ? tmp::TempFileFolder() : folder));
    int fd = -1;
#ifdef O_TMPFILE
    do
        fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    while (fd < 0 && errno == EINTR);
#endif
    if (fd < 0) {
        // A file system without nameless files: a unique name (made readable by the user only), removed
        // at once.
        QByteArray name = QFile::encodeName(tmp::TempFilePattern(QStringLiteral("spill"), folder));
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        ::unlink(name.constData());
    }
    return std::unique_ptr<SpillFile>(new SpillFile(fd));
}

SpillFile::~SpillFile() {
    ::close(fd_);
}

bool SpillFile::WriteAt(const char* data, qint64 bytes, qint64 offset) {
    int left = writesLeft.load();
    // Takes one write off the budget; a failed exchange reloads left, so two threads never spend
    // the same one. With 2 set, two calls pass and the third finds 0; -1 skips the loop.
    while (left > 0 && !writesLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0 && io::WriteAt(fd_, data, bytes, offset);
}

bool SpillFile::ReadAt(char* to, qint64 bytes, qint64 offset) const {
    return io::ReadAt(fd_, to, bytes, offset) == bytes;
}

SpillFile::ForcedFailure::ForcedFailure(int writes) {
    writesLeft.store(writes);
}

SpillFile::ForcedFailure::~ForcedFailure() {
    writesLeft.store(-1);
}
