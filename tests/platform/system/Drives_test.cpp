/*
 * Checks how a mount table in the kernel's text form becomes the list of drives to search.
 * ParseMounts splits the text into entries, IsSearchDrive judges a single entry, and
 * DrivesOfMounts puts the accepted ones in order behind the home folder's drive. These run on
 * fixed data. The last test asks the running machine instead, so it needs /proc, /sys and /dev to
 * be mounted, and it replaces the installed lister, which it has to put back.
 */
#include "platform/system/Drives.h"
#include "platform/system/ProgramFolders.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// A desktop's mount table: the kernel's pseudo file systems, two disks, a stick with a blank in its label,
// two network shares, a snap image, a CD-ROM and a second listing of /home.
const char* const kMounts = "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
                            "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
                            "devtmpfs /dev devtmpfs rw,nosuid,size=8000000k 0 0\n"
                            "tmpfs /run tmpfs rw,nosuid,nodev,mode=755 0 0\n"
                            "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
                            "cgroup2 /sys/fs/cgroup cgroup2 rw,nosuid 0 0\n"
                            "/dev/nvme0n1p3 /home ext4 rw,relatime 0 0\n"
                            "/dev/sdb1 /media/anna/Neues\\040Volume vfat rw,uid=1000 0 0\n"
                            "server:/export /mnt/firma nfs4 rw,vers=4.2 0 0\n"
                            "//nas/daten /mnt/nas cifs rw,vers=3.0 0 0\n"
                            "/dev/loop3 /snap/core22/1380 squashfs ro,nodev 0 0\n"
                            "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
                            "anna@host:/srv /mnt/ssh fuse.sshfs rw,user_id=1000 0 0\n"
                            "/dev/nvme0n1p3 /home ext4 rw,relatime 0 0\n";

TEST(Drives, TheMountTableIsReadWithItsEscapes) {
    const std::vector<sys::MountEntry> mounts = sys::ParseMounts(QString::fromUtf8(kMounts));
    // The second /home line is counted too: the parser keeps duplicates. The ASSERT also guards
    // the indexes below.
    ASSERT_EQ(mounts.size(), 14u);
    EXPECT_EQ(mounts[7].source, "/dev/sdb1");
    EXPECT_EQ(mounts[7].mountPoint, "/media/anna/Neues Volume");
    EXPECT_EQ(mounts[7].type, "vfat");
    EXPECT_EQ(mounts[8].source, "server:/export");
    // Blanks separate the fields, so special characters inside them are written as a backslash and
    // three octal digits: 040 is a blank, 011 a tab and 134 the backslash itself.
    EXPECT_EQ(sys::ParseMounts("a\\134b /x\\011y ext4 rw 0 0\n\nbroken line\n")[0].mountPoint, "/x\ty");
    EXPECT_EQ(sys::ParseMounts("a\\134b /x ext4 rw 0 0\n")[0].source, "a\\b");
    // The empty line and the line with too few fields are skipped without an error.
    EXPECT_EQ(sys::ParseMounts("a\\134b /x ext4 rw 0 0\n\nbroken line\n").size(), 1u);
}

TEST(Drives, DisksAndSharesAreDrivesPseudoFileSystemsAreNot) {
    // The source alone cannot decide: "rpool/home" is a drive without a /dev path, while
    // /dev/loop3 and /dev/sr0 are none. Nor is FUSE accepted as a whole, since sshfs counts and
    // the portal does not. An overlay counts only when it is mounted at the root.
    const struct {
        const char* source;
        const char* mountPoint;
        const char* type;
        bool drive;
    } cases[] = {
        {"/dev/sda1", "/", "ext4", true},
        {"/dev/mapper/vg-home", "/home", "xfs", true},
        {"/dev/sdb1", "/media/stick", "vfat", true},
        {"/dev/sdc1", "/media/win", "fuseblk", true},
        {"rpool/home", "/home", "zfs", true},
        {"server:/export", "/mnt/firma", "nfs4", true},
        {"//nas/daten", "/mnt/nas", "cifs", true},
        {"anna@host:/srv", "/mnt/ssh", "fuse.sshfs", true},
        {"overlay", "/", "overlay", true}, // a container's root
        {"overlay", "/var/lib/docker/overlay2/x/merged", "overlay", false},
        {"proc", "/proc", "proc", false},
        {"sysfs", "/sys", "sysfs", false},
        {"devtmpfs", "/dev", "devtmpfs", false},
        {"devpts", "/dev/pts", "devpts", false},
        {"tmpfs", "/run", "tmpfs", false},
        {"cgroup2", "/sys/fs/cgroup", "cgroup2", false},
        {"/dev/loop3", "/snap/core22/1380", "squashfs", false},
        {"/dev/sr0", "/media/cdrom", "iso9660", false},
        {"portal", "/run/user/1000/doc", "fuse.portal", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::IsSearchDrive({c.source, c.mountPoint, c.type}), c.drive)
            << c.mountPoint << " " << c.type;
}

TEST(Drives, TheHomeFoldersDriveComesFirstThenTheOthersInNameOrder) {
    const auto mounts = sys::ParseMounts(QString::fromUtf8(kMounts));
    // Of the 14 entries six remain. /home is listed twice in the table but appears once, and each
    // path ends in a slash whether or not the argument did.
    EXPECT_EQ(sys::DrivesOfMounts(mounts, "/home"), (QStringList{"/home/", "/", "/media/anna/Neues Volume/",
                                                                 "/mnt/firma/", "/mnt/nas/", "/mnt/ssh/"}));
    // The home folder's drive stands first even when it is no disk of its own (a tmpfs home).
    EXPECT_EQ(sys::DrivesOfMounts(mounts, "/run/").mid(0, 3), (QStringList{"/run/", "/", "/home/"}));
    // Even an empty table yields the home folder's drive, so the search has somewhere to look.
    EXPECT_EQ(sys::DrivesOfMounts({}, "/"), QStringList{"/"});
}

TEST(Drives, ThisMachinesDrivesAndAnInstalledLister) {
    const QStringList drives = sys::SearchDrives();
    // first() must not be called on an empty list, so the test stops here if there is none.
    ASSERT_FALSE(drives.isEmpty());
    EXPECT_EQ(drives.first(), sys::DriveOf(QDir::homePath()));
    for (const char* pseudo : {"/proc/", "/sys/", "/dev/"}) {
        EXPECT_FALSE(drives.contains(pseudo)) << pseudo;
        // Shows that the folder is mounted and was filtered out; otherwise its absence from the
        // drives would prove nothing.
        EXPECT_TRUE(sys::MountPoints().contains(pseudo)) << pseudo;
    }
    // The setter hands back the lister it replaces. The checks up to the restoring call are
    // EXPECTs, so a failure among them does not skip it and leave the replacement to later tests.
    const auto previous = sys::SetDriveLister([] { return QStringList{"/tmp/c/", "/tmp/d/"}; });
    EXPECT_EQ(sys::SearchDrives(), (QStringList{"/tmp/c/", "/tmp/d/"}));
    sys::SetDriveLister(previous);
    EXPECT_EQ(sys::SearchDrives(), drives);
}

} // namespace
