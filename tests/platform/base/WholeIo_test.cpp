/*
 * Checks reads and writes of whole spans at given offsets of a plain file descriptor. The fixture
 * opens a new file in a temporary folder for each test and closes it afterwards. One test writes
 * two spans with a gap between them and compares reads from many offsets byte by byte; the other
 * provokes failures and looks at errno.
 */
#include "platform/base/TempFiles.h"
#include "platform/base/WholeIo.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

class WholeIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = QFile::encodeName(dir_.filePath(QStringLiteral("spans.bin")));
        fd_ = ::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        // Runs even when an ASSERT in SetUp failed, so there may be no open file here.
        if (fd_ >= 0)
            ::close(fd_);
    }

    QTemporaryDir dir_{tmp::TempFilePattern("test")};
    QByteArray path_;
    int fd_ = -1;
};

// Spans larger than one call moves, spans behind a hole, and reads that run into or start at the end.
TEST_F(WholeIoTest, SpansWrittenAreReadBackAndReadsStopAtTheEnd) {
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The term i / 4096 moves the letters on by one per 4096 bytes, so a misplaced block shows:
    // byte 0 is 'A', byte 4096 'V'.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char('A' + (i * 7 + i / 4096) % 26);
    ASSERT_TRUE(io::WriteAt(fd_, big.data(), qint64(big.size()), 0));
    const std::string tail = "tail behind a hole";
    // The 5000 bytes between the spans are never written; the system reads them as zeros.
    const qint64 tailAt = qint64(big.size()) + 5000;
    ASSERT_TRUE(io::WriteAt(fd_, tail.data(), qint64(tail.size()), tailAt));
    const qint64 end = tailAt + qint64(tail.size());

    struct Case {
        const char* what;
        qint64 offset, bytes, expected;
    };
    const Case cases[] = {
        {"the whole first span", 0, qint64(big.size()), qint64(big.size())},
        {"a span from the middle", 123457, 1000000, 1000000},
        {"the hole and the tail", qint64(big.size()), 5000 + qint64(tail.size()), 5000 + qint64(tail.size())},
        {"past the end", end - 10, 100, 10},
        {"at the end", end, 64, 0},
        {"beyond the end", end + 4096, 64, 0},
        {"nothing", 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // '#' occurs in neither span nor in the gap, so a byte that ReadAt did not fill can be
        // told apart.
        std::string back(size_t(c.bytes), '#');
        ASSERT_EQ(io::ReadAt(fd_, back.data(), c.bytes, c.offset), c.expected);
        for (qint64 i = 0; i < c.expected; ++i) {
            const qint64 at = c.offset + i;
            const char want = at < qint64(big.size()) ? big[size_t(at)]
                              : at < tailAt           ? '\0'
                                                      : tail[size_t(at - tailAt)];
            ASSERT_EQ(back[size_t(i)], want) << "at " << at;
        }
        // the bytes after what the file held are left alone
        for (qint64 i = c.expected; i < c.bytes; ++i)
            ASSERT_EQ(back[size_t(i)], '#');
    }
}

// Failures answer as such with the reason in errno: a closed file, a file open for reading only, a full
// device.
TEST_F(WholeIoTest, FailuresAreAnsweredWithTheirReason) {
    char buffer[16] = {};
    const int readOnly = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    // Successful calls need not reset errno, so it is cleared before each check lest an older
    // value pass for the expected one.
    errno = 0;
    EXPECT_FALSE(io::WriteAt(readOnly, "x", 1, 0));
    EXPECT_EQ(errno, EBADF);
    ::close(readOnly);

    ::close(fd_);
    const int closed = fd_;
    // Keeps TearDown from closing the descriptor a second time. Nothing may be opened before the
    // checks below, as the system could hand out the same number again.
    fd_ = -1;
    errno = 0;
    EXPECT_EQ(io::ReadAt(closed, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_FALSE(io::WriteAt(closed, buffer, sizeof buffer, 0));
    EXPECT_EQ(errno, EBADF);

    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full here";
    errno = 0;
    EXPECT_FALSE(io::WriteAt(full, buffer, sizeof buffer, 0));
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);
}

} // namespace
