#include "platform/base/PrivateOwner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace store {
namespace {

constexpr int kTagDigits = 16; // hexadecimal digits of the workstation tag

std::atomic<uint64_t> g_privateNames{0}; // private names of this process

QMutex g_tagMutex;
pid_t g_tagPid = 0; // the process the tag was made for: a child forked into another namespace makes its own
QString g_tag;

// The holds of this process, by the folder's device and inode.
struct THeld {
    int fd = -1;
    int count = 0;
    QString path;
};
QMutex g_holdMutex;
pid_t g_holdPid = 0; // a forked child inherits the parent's holds without holding them
std::map<std::pair<dev_t, ino_t>, THeld> g_holds;

QByteArray ReadSmallFile(const char* path) {
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.read(256).trimmed() : QByteArray();
}

QString MakeWorkstationTag() {
    // The boot tells machines apart (cloned ones too) and the PID namespace the containers of one machine.
    QByteArray seed =
        ReadSmallFile("/etc/machine-id") + '\n' + ReadSmallFile("/proc/sys/kernel/random/boot_id");
    char ns[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
    seed += '\n' + QByteArray(ns, n > 0 ? int(n) : 0);
    if (seed.trimmed().isEmpty()) // nothing to tell it by: a tag of its own
        seed = QByteArray::number(QRandomGenerator::system()->generate64());
    return QString::fromLatin1(
        QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex().left(kTagDigits));
}

struct flock WholeFile(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fl;
}

// The open file is the one under `path` now.
bool StillNamed(int fd, const QString& path) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void UnlinkIfStillNamed(int fd, const QString& path) {
    if (StillNamed(fd, path))
        ::unlink(QFile::encodeName(path).constData());
}

QString InFolder(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Opens the owner file at `path` and locks it, waiting while a cleanup holds it; -1 where the folder
// cannot take it or its file system cannot lock.
int TakeOwnHold(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return -1;
        struct flock fl = WholeFile(F_WRLCK);
        int rc;
        while ((rc = ::fcntl(fd, F_OFD_SETLKW, &fl)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            ::close(fd);
            return -1;
        }
        if (StillNamed(fd, path))
            return fd;
        ::close(fd); // a cleanup removed it meanwhile: a new one
    }
    return -1;
}

} // namespace

QString WorkstationTag() {
    const QMutexLocker lock(&g_tagMutex);
    if (g_tagPid != ::getpid()) {
        g_tag = MakeWorkstationTag();
        g_tagPid = ::getpid();
    }
    return g_tag;
}

QString PrivateTag() {
    return QStringLiteral("%1-%2@%3").arg(::getpid()).arg(g_privateNames.fetch_add(1)).arg(WorkstationTag());
}

QString ProcessTag() {
    return QStringLiteral("%1@%2").arg(::getpid()).arg(WorkstationTag());
}

std::optional<PrivateOwner> OwnerOfPrivateName(const QString& name) {
    static const QRegularExpression owner(
        QStringLiteral("(\\d{1,18})(?:-\\d+)?@([0-9a-fA-F]{%1})(?![0-9A-Za-z])").arg(kTagDigits));
    std::optional<PrivateOwner> last;
    for (QRegularExpressionMatchIterator it = owner.globalMatch(name); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        last = PrivateOwner{m.captured(2).toLower(), m.captured(1).toLongLong()};
    }
    return last;
}

QString HoldName(const PrivateOwner& owner) {
    return QStringLiteral("$$%1@%2.own").arg(owner.pid).arg(owner.workstation);
}

PrivateHold::PrivateHold(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    const QMutexLocker lock(&g_holdMutex);
    if (g_holdPid != ::getpid()) {
        g_holds.clear();
        g_holdPid = ::getpid();
    }
    const auto key = std::make_pair(device_, inode_);
    if (auto it = g_holds.find(key); it != g_holds.end()) {
        // a folder emptied meanwhile (a staging folder removed whole) has lost the owner file: a new one
        if (!StillNamed(it->second.fd, it->second.path)) {
            const int fd = TakeOwnHold(it->second.path);
            if (fd >= 0) {
                ::close(it->second.fd);
                it->second.fd = fd;
            }
        }
        ++it->second.count;
        held_ = true;
        return;
    }
    const QString path = InFolder(folder, HoldName({WorkstationTag(), ::getpid()}));
    const int fd = TakeOwnHold(path);
    if (fd < 0)
        return;
    g_holds[key] = THeld{fd, 1, path};
    held_ = true;
}

PrivateHold::~PrivateHold() {
    if (!held_)
        return;
    const QMutexLocker lock(&g_holdMutex);
    if (g_holdPid != ::getpid())
        return;
    const auto it = g_holds.find(std::make_pair(device_, inode_));
    if (it == g_holds.end() || --it->second.count > 0)
        return;
    UnlinkIfStillNamed(it->second.fd, it->second.path);
    ::close(it->second.fd);
    g_holds.erase(it);
}

AbandonedOwner::AbandonedOwner(const QString& folder, const PrivateOwner& owner)
    : path_(InFolder(folder, HoldName(owner))) {
    const int fd =
        ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    struct flock fl = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0 || !StillNamed(fd, path_)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

AbandonedOwner::~AbandonedOwner() {
    if (fd_ < 0)
        return;
    UnlinkIfStillNamed(fd_, path_);
    ::close(fd_);
}

} // namespace store
