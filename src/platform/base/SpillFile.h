#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <memory>

// A file of intermediate results too large to keep in memory: nameless from the start where the system
// allows (else its name removed right after it is made), readable by the user only, and gone with the
// object, or with the process when that ends by a crash. Several threads append and read at once.
class SpillFile {
public:
    // A new empty spill file in `folder` (empty: the program's temporary folder, TempFiles.h); null when it
    // cannot be made there.
    static std::unique_ptr<SpillFile> Create(const QString& folder);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // A place of `bytes` bytes at the end, for the calling thread alone: its offset.
    qint64 Reserve(qint64 bytes) { return end_.fetch_add(bytes); }
    // false when not all bytes could be written (the disk full) or read.
    bool WriteAt(const char* data, qint64 bytes, qint64 offset);
    bool ReadAt(char* to, qint64 bytes, qint64 offset) const;

    // Tests: every write after the first `writes` of all spill files fails while this lives.
    class ForcedFailure {
    public:
        explicit ForcedFailure(int writes);
        ~ForcedFailure();
        ForcedFailure(const ForcedFailure&) = delete;
        ForcedFailure& operator=(const ForcedFailure&) = delete;
    };

private:
    explicit SpillFile(int fd) : fd_(fd) {}
    int fd_;
    std::atomic<qint64> end_{0};
};
