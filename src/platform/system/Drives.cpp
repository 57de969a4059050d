/*
 * Turns the text of the mount table into the folders a file search starts from. ParseMounts splits
 * it into entries, IsSearchDrive picks disks and network shares, DrivesOfMounts puts their mount
 * points behind the home drive, and SearchDrives keeps those that are folders right now.
 * MountPoints takes the same entries unfiltered. Paths from the table get the same clean form with
 * a trailing slash, so both lists can be compared as plain strings.
 */
#include "platform/system/Drives.h"

#include "platform/system/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace sys {
namespace {

// Holds the replacement lister; while it is empty, SearchDrives reads the real mount table.
DriveLister& Lister() {
    static DriveLister lister;
    return lister;
}

// The mount table names spaces, tabs, newlines and backslashes as three octal digits after a backslash.
QString DecodeMountField(const QString& field) {
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash. In "Neues\040Volume" the octal 040 is 32, a
        // space; digits that are not octal leave the backslash as it stands.
        if (field[i] == u'\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

QString WithSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString ReadMountTable() {
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(mounts.readAll());
}

} // namespace

std::vector<MountEntry> ParseMounts(const QString& text) {
    std::vector<MountEntry> entries;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() < 3)
            continue;
        // Decoding has to follow the split at spaces, or a mount point with a space in its name
        // would fall into two fields.
        entries.push_back({DecodeMountField(fields[0]), DecodeMountField(fields[1]), fields[2]});
    }
    return entries;
}

bool IsSearchDrive(const MountEntry& entry) {
    static const QSet<QString> network = {
        QStringLiteral("nfs"),         QStringLiteral("nfs4"),      QStringLiteral("cifs"),
        QStringLiteral("smb3"),        QStringLiteral("smbfs"),     QStringLiteral("9p"),
        QStringLiteral("ceph"),        QStringLiteral("glusterfs"), QStringLiteral("afs"),
        QStringLiteral("fuse.sshfs"),  QStringLiteral("davfs"),     QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.rclone"),
    };
    // Images and optical discs hold no data folders of their own; a file system on a device does.
    static const QSet<QString> notDrives = {QStringLiteral("squashfs"), QStringLiteral("iso9660"),
                                            QStringLiteral("udf")};
    // File systems whose source names no device.
    static const QSet<QString> diskWithoutDevice = {QStringLiteral("zfs"), QStringLiteral("btrfs")};
    if (network.contains(entry.type))
        return true;
    // Must come before the device test: a disc mounted from /dev/sr0 would otherwise pass as a
    // disk.
    if (notDrives.contains(entry.type))
        return false;
    if (entry.source.startsWith(QStringLiteral("/dev/")) || diskWithoutDevice.contains(entry.type))
        return true;
    // The root of a container is an overlay of the disk below it.
    return entry.type == QStringLiteral("overlay") && entry.mountPoint == QStringLiteral("/");
}

QStringList DrivesOfMounts(const std::vector<MountEntry>& mounts, const QString& homeDrive) {
    QStringList others;
    for (const MountEntry& m : mounts)
        if (IsSearchDrive(m) && QDir::isAbsolutePath(m.mountPoint))
            others << WithSlash(QDir::cleanPath(m.mountPoint));
    others.removeDuplicates();
    std::sort(others.begin(), others.end());
    QStringList drives;
    if (!homeDrive.isEmpty())
        drives << WithSlash(QDir::cleanPath(homeDrive));
    // The home drive is already in front, so its second appearance is skipped: home "/home" with
    // mounts "/", "/home" and "/mnt/b" gives "/home/", "/", "/mnt/b/".
    for (const QString& d : others)
        if (!drives.contains(d))
            drives << d;
    return drives;
}

QStringList SearchDrives() {
    if (Lister())
        return Lister()();
    QStringList drives;
    // A single file can be a mount point too; such entries are dropped here. An unreadable mount
    // table leaves just the home drive.
    for (const QString& drive : DrivesOfMounts(ParseMounts(ReadMountTable()), DriveOf(QDir::homePath())))
        if (QFileInfo(drive).isDir())
            drives << drive;
    return drives;
}

QStringList MountPoints() {
    QStringList points;
    for (const MountEntry& m : ParseMounts(ReadMountTable()))
        if (QDir::isAbsolutePath(m.mountPoint))
            points << WithSlash(QDir::cleanPath(m.mountPoint));
    points.removeDuplicates();
    return points;
}

// Handing back the previous lister lets the caller restore it afterwards. No lock guards the
// exchange.
DriveLister SetDriveLister(DriveLister lister) {
    DriveLister previous = std::move(Lister());
    Lister() = std::move(lister);
    return previous;
}

} // namespace sys
