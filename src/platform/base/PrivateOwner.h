#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// Who made a private name, and whether it may still be at work on it.
//
// A private name carries its owner: the process id and the workstation ("<pid>-<n>@<workstation>", or
// "<pid>@<workstation>" for a name the process keeps for one use). The workstation is told by the machine's
// boot and PID namespace, not by its host name: cloned machines, and names that agree after any cut, are
// still two workstations, and a process id means something only on its own.
//
// While an operation works in a folder it keeps its hold there: the owner file "$$<pid>@<workstation>.own",
// locked with an open-file-description lock as the tables are, which a workstation on a shared folder sees
// as well. A cleanup takes a private name for a leftover only once it has taken the hold of its owner
// itself (AbandonedOwner): the owner then runs no more, and cannot begin to hold there again until the
// cleanup is over.
namespace store {

// This workstation as private names carry it: 16 lowercase hexadecimal digits.
QString WorkstationTag();

// The owner part of a private name, new with every call: "<pid>-<n>@<workstation>".
QString PrivateTag();

// The owner part of a name this process keeps for one use: "<pid>@<workstation>".
QString ProcessTag();

// The workstation and the process that made a private name (the last owner part in it); none for a name
// without one.
struct PrivateOwner {
    QString workstation;
    qint64 pid = 0;
};
std::optional<PrivateOwner> OwnerOfPrivateName(const QString& name);

// The owner file's name of an owner in a folder ("$$<pid>@<workstation>.own").
QString HoldName(const PrivateOwner& owner);

// While it lives, this process holds its owner file in `folder` (holds of one folder nest). An operation
// takes it before it makes its first private name there and keeps it until it has put in place or removed
// the last one. Where the folder cannot take the file, nothing is held (the operation's own files cannot
// be made there either).
class PrivateHold {
public:
    explicit PrivateHold(const QString& folder);
    ~PrivateHold();
    PrivateHold(const PrivateHold&) = delete;
    PrivateHold& operator=(const PrivateHold&) = delete;

private:
    dev_t device_ = 0; // the folder's device and inode: the key of the nested holds
    ino_t inode_ = 0;
    bool held_ = false;
};

// A cleanup's claim on the private names of `owner` in `folder`: taken when the owner holds nothing there
// (it runs no more, or its operation is over), refused while it does. While it lives, the owner cannot
// take its hold there again; at its end the owner file goes.
class AbandonedOwner {
public:
    AbandonedOwner(const QString& folder, const PrivateOwner& owner);
    ~AbandonedOwner();
    AbandonedOwner(const AbandonedOwner&) = delete;
    AbandonedOwner& operator=(const AbandonedOwner&) = delete;

    // The owner's files may go.
    bool taken() const { return fd_ >= 0; }

private:
    QString path_;
    int fd_ = -1;
};

} // namespace store
