#include "core/dialogs/FolderChooser.h"

#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Installs a scripted folder chooser for one test and records what it was asked.
class SelectFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetFolderChooser([this](const QString& caption, const QString& start) {
            captions_ << caption;
            starts_ << start;
            return answer_;
        });
    }
    void TearDown() override { SetFolderChooser(previous_); }

    QString answer_;
    QStringList captions_;
    QStringList starts_;

private:
    FolderChooser previous_;
};

TEST_F(SelectFolderTest, GivesBackTheChosenFolder) {
    answer_ = "/data/upload/";
    QString folder = "/data";
    EXPECT_TRUE(SelectFolder("Verzeichnis für die XML-Datei", folder));
    EXPECT_EQ(folder, "/data/upload");
    EXPECT_EQ(captions_, QStringList{"Verzeichnis für die XML-Datei"});
    EXPECT_EQ(starts_, QStringList{"/data"});
}

TEST_F(SelectFolderTest, ACancelledChoiceKeepsTheFolder) {
    answer_.clear();
    QString folder = "/data";
    EXPECT_FALSE(SelectFolder("Ordner", folder));
    EXPECT_EQ(folder, "/data");
}

TEST_F(SelectFolderTest, StartsOnTheDesktopWithoutAFolder) {
    answer_ = "/";
    QString folder;
    EXPECT_TRUE(SelectFolder("Ordner", folder));
    EXPECT_EQ(folder, "/");
    EXPECT_EQ(starts_, QStringList{QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)});
}

} // namespace
