/*
 * Checks how SelectFolder treats a chosen, a cancelled and a missing folder, and how a caption of
 * several lines becomes a title. SetFolderChooser puts a scripted function in place of the dialog,
 * which notes caption and start folder and gives back answer_. The former chooser is restored
 * after each test.
 */
#include "core/dialogs/FolderChooser.h"

#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Installs a scripted folder chooser for one test and records what it was asked.
class SelectFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The function holds this fixture's pointer, so it must not stay installed after the test.
        // It reads answer_ when called, which lets a test set the answer after SetUp.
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
    // The closing slash of the answer is dropped.
    EXPECT_EQ(folder, "/data/upload");
    EXPECT_EQ(captions_, QStringList{"Verzeichnis für die XML-Datei"});
    EXPECT_EQ(starts_, QStringList{"/data"});
}

TEST_F(SelectFolderTest, ACancelledChoiceKeepsTheFolder) {
    // An empty answer stands for a cancelled dialog.
    answer_.clear();
    QString folder = "/data";
    EXPECT_FALSE(SelectFolder("Ordner", folder));
    EXPECT_EQ(folder, "/data");
}

TEST_F(SelectFolderTest, StartsOnTheDesktopWithoutAFolder) {
    answer_ = "/";
    QString folder;
    EXPECT_TRUE(SelectFolder("Ordner", folder));
    // The root keeps its slash, which is the whole path.
    EXPECT_EQ(folder, "/");
    EXPECT_EQ(starts_, QStringList{QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)});
}

} // namespace

namespace {

TEST(FolderChooserTitle, LinesOfTheCaptionBecomeOneLine) {
    // A run of line breaks and blanks gives one blank, and both ends are trimmed.
    const struct {
        const char* caption;
        const char* title;
    } cases[] = {
        {"Ordner", "Ordner"},
        {"Wählen Sie das Exportverzeichnis\r\n/home/anna/", "Wählen Sie das Exportverzeichnis /home/anna/"},
        {"erste\nzweite\rdritte", "erste zweite dritte"},
        {"\r\nACHTUNG !\r\n\r\nZielverzeichnis  \r\n", "ACHTUNG ! Zielverzeichnis"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const QString title = FolderChooserTitle(QString::fromUtf8(c.caption));
        EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.caption;
        EXPECT_FALSE(title.contains('\r') || title.contains('\n')) << c.caption;
    }
}

} // namespace
