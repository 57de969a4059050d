/*
 * Takes a spill file through its cycle: Reserve hands out the offset for a piece, WriteAt fills it
 * and ReadAt fetches it back by the same offset. Several parts share one spill and note their
 * offsets, which are read back once the parts are done. Forced write failures and a folder that
 * does not exist are covered too.
 */
#include "platform/base/SpillFile.h"
#include "platform/base/TempFiles.h"

#include "platform/base/Parts.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

QStringList Named(const QString& folder) {
    // Hidden and system entries are asked for as well, since a dot file would otherwise go unseen.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Parts append pieces of different lengths at once; each reads back what it wrote, and nothing is named in
// the folder at any time.
TEST(SpillFile, PartsAppendAtOnceAndReadBackTheirOwnPieces) {
    QTemporaryDir folder{tmp::TempFilePattern("test")};
    ASSERT_TRUE(folder.isValid());
    const auto spill = SpillFile::Create(folder.path());
    ASSERT_TRUE(spill);
    EXPECT_TRUE(Named(folder.path()).isEmpty());
    constexpr int kParts = 4, kPieces = 50;
    std::vector<std::vector<std::pair<qint64, std::string>>> written(kParts);
    par::RunParts(kParts, [&](int part) {
        for (int i = 0; i < kPieces; ++i) {
            // Lengths run from 1 to 300: piece 10 of part 1 has 1 + 381 % 300 = 82 bytes, all 'i'.
            const std::string piece(size_t(1 + (i * 37 + part * 11) % 300),
                                    char('a' + (part * kPieces + i) % 26));
            const qint64 at = spill->Reserve(qint64(piece.size()));
            ASSERT_TRUE(spill->WriteAt(piece.data(), qint64(piece.size()), at));
            // Each part touches just its own list, and the outer vector has its full size
            // beforehand, so no lock is needed.
            written[size_t(part)].push_back({at, piece});
        }
    });
    qint64 total = 0;
    for (const auto& part : written)
        for (const auto& [at, piece] : part) {
            std::string back(piece.size(), '\0');
            ASSERT_TRUE(spill->ReadAt(back.data(), qint64(back.size()), at));
            EXPECT_EQ(back, piece) << "at " << at;
            total += qint64(piece.size());
        }
    EXPECT_EQ(spill->Reserve(0), total); // the pieces never overlap and leave no gap
    char past = 0;
    EXPECT_FALSE(spill->ReadAt(&past, 1, total)); // nothing beyond the end
    EXPECT_TRUE(Named(folder.path()).isEmpty());
}

TEST(SpillFile, MissingFolderAndForcedFailures) {
    EXPECT_FALSE(SpillFile::Create(QDir::tempPath() + "/no such folder of spills/"));
    const auto spill = SpillFile::Create({}); // the system's temporary folder
    ASSERT_TRUE(spill);
    const char data[] = "abc";
    {
        // Two more writes succeed, later ones fail until this object leaves its scope.
        const SpillFile::ForcedFailure failing(2);
        EXPECT_TRUE(spill->WriteAt(data, 3, spill->Reserve(3)));
        EXPECT_TRUE(spill->WriteAt(data, 3, spill->Reserve(3)));
        EXPECT_FALSE(spill->WriteAt(data, 3, spill->Reserve(3)));
        EXPECT_FALSE(spill->WriteAt(data, 3, spill->Reserve(3)));
    }
    EXPECT_TRUE(spill->WriteAt(data, 3, spill->Reserve(3)));
}

} // namespace
