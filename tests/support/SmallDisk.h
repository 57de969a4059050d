#pragma once

#include "platform/base/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

// A file system of `bytes` of its own (tmpfs) on a temporary folder, for the moments a disk is full. It is
// mounted in a mount namespace of the calling thread, so nothing outside the test sees it and it goes with
// the process; where the process may not mount (no privilege), mounted() is false and the test skips.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes) {
        if (!dir_.isValid())
            return;
        static const bool own =
            ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        const QByteArray options = "size=" + QByteArray::number((bytes + 4095) / 4096 * 4) + "k";
        mounted_ = own && ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                                  options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path() + QLatin1Char('/'); }

    // Fills the disk with a file of its own until only `bytes` (whole pages) stay free.
    void LeaveFree(qint64 bytes) {
        const QByteArray name = QFile::encodeName(path() + QStringLiteral("filler"));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const QByteArray chunk(4096, 'f');
        qint64 written = 0;
        while (::write(fd, chunk.constData(), size_t(chunk.size())) == chunk.size())
            written += chunk.size();
        if (::ftruncate(fd, written > bytes ? written - bytes : 0) != 0)
            written = 0;
        ::close(fd);
    }
    // Frees what LeaveFree took.
    void FreeAll() { QFile::remove(path() + QStringLiteral("filler")); }

private:
    QTemporaryDir dir_{tmp::TempFilePattern("test")};
    bool mounted_ = false;
};

} // namespace testsupport
