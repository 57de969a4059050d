#pragma once

#include <QString>

// The named mutex of a program instance: an exclusive lock on the file "<name>.lock" in the user's runtime
// folder (RuntimeFolder). The kernel releases it when the holder dies, and programs that the holder starts
// do not inherit it.
namespace sys {

class InstanceLock {
public:
    // Tries to take the lock (never waits). An empty folder means the runtime folder.
    explicit InstanceLock(const QString& name, const QString& folder = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this object holds the lock. Also true when no lock file can be made at all (a missing or
    // foreign runtime folder): the program then runs without the guard rather than not at all.
    bool Acquired() const { return acquired_; }
    const QString& FilePath() const { return path_; }

    // Whether some process holds the lock, asked without taking it.
    static bool IsHeld(const QString& name, const QString& folder = {});
    // $XDG_RUNTIME_DIR when it is a folder of the user's own with mode 0700, else /tmp/zarnWERK-<uid>/ (made
    // with mode 0700, taken when it is so); with trailing '/'. Empty when neither is usable.
    static QString RuntimeFolder();

private:
    QString path_;
    int fd_ = -1;
    bool acquired_ = false;
};

} // namespace sys
