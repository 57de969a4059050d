/*
 * Changes a few bytes of a table's fixed header straight through the file descriptor, without a
 * DbfFile. PatchTableHeader checks the range, reads the bytes, hands them to the callback and
 * writes them back, then syncs and closes. Failures of these file calls are gathered as one cause
 * and raised through Fail after the close.
 */
#include "platform/db/TableHeader.h"

#include "platform/base/AppException.h"
#include "platform/base/SystemErrorText.h"
#include "platform/base/WholeIo.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {
namespace {

constexpr qint64 kFixedHeader = 32; // the part of a table header before its field descriptors

QMutex g_failingMutex;
QString g_failingUnder; // tests: header writes under this path fail

bool WriteFails(const QString& path) {
    const QMutexLocker lock(&g_failingMutex);
    // Every path starts with an empty text, so without the first test no header write would
    // succeed by default.
    return !g_failingUnder.isEmpty() && path.startsWith(g_failingUnder);
}

[[noreturn]] void Fail(const QString& path, const QString& cause) {
    RaiseError(QStringLiteral("Der Kopf der Tabelle '%1' kann nicht geschrieben werden: %2")
                   .arg(QDir::toNativeSeparators(path), cause));
}

} // namespace

void PatchTableHeader(const QString& path, qint64 offset, int count,
                      const std::function<void(QByteArray& bytes)>& change, const QString& shown) {
    const QString named = shown.isEmpty() ? path : shown;
    // Checked before the file is opened: offset 29 with count 1 ends at 30 and passes, offset 30
    // with count 3 ends at 33 and is refused.
    if (offset < 0 || count <= 0 || offset + count > kFixedHeader)
        Fail(
            named,
            QStringLiteral("Byte %1 bis %2 liegen außerhalb des Kopfes").arg(offset).arg(offset + count - 1));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        Fail(named, SystemErrorText(errno));
    QString cause;
    struct stat st {};
    QByteArray bytes(count, '\0');
    if (::fstat(fd, &st) != 0) {
        cause = SystemErrorText(errno);
    } else if (st.st_size < kFixedHeader) {
        cause = QStringLiteral("Die Datei ist kürzer als ein Tabellenkopf");
    } else if (const qint64 got = io::ReadAt(fd, bytes.data(), count, offset); got != count) {
        // A short read is no system error and leaves errno without meaning, so EIO stands for it.
        cause = SystemErrorText(got < 0 ? errno : EIO);
    } else {
        change(bytes);
        if (WriteFails(path))
            cause = SystemErrorText(EIO);
        else if (!io::WriteAt(fd, bytes.constData(), count, offset))
            cause = SystemErrorText(errno != 0 ? errno : EIO);
        else if (::fsync(fd) != 0)
            cause = SystemErrorText(errno);
    }
    // A close error counts only when nothing failed earlier, so the first cause is the one
    // reported.
    if (::close(fd) != 0 && cause.isEmpty())
        cause = SystemErrorText(errno);
    if (!cause.isEmpty())
        Fail(named, cause);
}

void SetFailingHeaderWriteForTest(const QString& under) {
    const QMutexLocker lock(&g_failingMutex);
    g_failingUnder = under;
}

} // namespace db
