#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The "drives" a file search walks. A Windows machine has its fixed and network drives C to Z; here they are
// the mounted disk and network file systems, the one holding the home folder first (it stands for drive C).
// Pseudo file systems (proc, sysfs, devtmpfs, tmpfs, cgroup, ...) and read-only images (squashfs, CD-ROMs)
// are no drives.
namespace sys {

// One line of a mount table.
struct MountEntry {
    QString source;     // the device or server ("/dev/sda2", "server:/export", "proc")
    QString mountPoint; // where it is mounted, octal escapes decoded ("/media/Neues Volume")
    QString type;       // file system type ("ext4", "nfs4", "fuse.sshfs")
};

// The entries of a mount table in the layout of /proc/self/mounts, in their order.
std::vector<MountEntry> ParseMounts(const QString& text);
// Whether the mount is a disk or network file system a search should walk.
bool IsSearchDrive(const MountEntry& entry);
// The search drives among the mounts: `homeDrive` first, then the other drives' mount points in name
// order, each once; every one with a trailing '/'.
QStringList DrivesOfMounts(const std::vector<MountEntry>& mounts, const QString& homeDrive);

// The search drives of this machine (from /proc/self/mounts, the home folder's file system first); the
// installed lister's when a test installed one.
QStringList SearchDrives();
// Every mount point of this machine with a trailing '/', drives and pseudo file systems alike: a search
// never walks from one drive into another or into a pseudo file system.
QStringList MountPoints();

// Tests install a lister of their own drives (a small tree); an empty one restores the machine's. Answers
// the lister installed before.
using DriveLister = std::function<QStringList()>;
DriveLister SetDriveLister(DriveLister lister);

} // namespace sys
