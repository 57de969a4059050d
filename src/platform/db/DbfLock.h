#pragma once

#include <QString>
#include <sys/types.h>

// Byte-range locks on DBF files with Linux open-file-description locks: they belong to one open file, not
// to the process, so two opens in one process exclude each other just as two workstations do, and the
// kernel drops them when the file is closed or the process dies.
namespace db::lock {

// One byte far beyond any real table size: held shared by every normal open, exclusive by maintenance.
constexpr off_t kOpenByte = off_t(1) << 62;
// A second byte: exclusive for the moment of one change, shared while a batch of records is read.
constexpr off_t kChangeByte = kOpenByte + 1;
// A third byte: exclusive while one writer reads what it needs for a new record (the highest running number,
// say) and appends it, so two workstations never compute the same next number. Readers never take it.
constexpr off_t kWriterByte = kOpenByte + 2;

enum class Kind { Shared, Exclusive };

// Takes the lock without waiting; false when someone else holds a conflicting one. Throws on other
// failures (the file system cannot lock, say), naming `path`.
bool TryLock(int fd, off_t start, Kind kind, const QString& path);
// Waits for the lock (used only for the short change lock).
void Lock(int fd, off_t start, Kind kind, const QString& path);
void Unlock(int fd, off_t start);
// True when another open file holds any lock on the byte (asked without taking one).
bool OthersHold(int fd, off_t start, const QString& path);

// Holds the change lock for one scope; does nothing when fd is -1.
class ScopedChangeLock {
public:
    ScopedChangeLock(int fd, Kind kind, const QString& path);
    ~ScopedChangeLock();
    ScopedChangeLock(const ScopedChangeLock&) = delete;
    ScopedChangeLock& operator=(const ScopedChangeLock&) = delete;

private:
    int fd_;
};

} // namespace db::lock
