#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The layout of a plain start (scripts/run): the program folder's path names "AZU", so it is the data folder
// as well, and the program's own folders stand among the client folders.
class ProgramFolderAsDataFolderTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        programHome_ = std::make_unique<ScopedEnv>("AZU_HOME", DataDir());
        StartAs("AZUw");
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        programHome_.reset();
    }

private:
    std::unique_ptr<ScopedEnv> programHome_;
};

TEST_F(ProgramFolderAsDataFolderTest, FirstActivationKeepsTheProgramsFoldersAndTheSettingsAreSaved) {
    ASSERT_EQ(PathRec.ProgDir, DataDir());
    // The start made PARAM, TEMP and ACRO/UVA; an installation may bring the others, empty.
    for (const QString& folder : ProgramFolders())
        ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    ASSERT_TRUE(QDir().mkpath(DataDir() + "Alt")); // left over from a removed client
    auto fm = std::make_unique<TFmMainAZU>();
    fm->FormActivate();
    for (const QString& folder : ProgramFolders())
        EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    EXPECT_FALSE(QDir(DataDir() + "Alt").exists()) << "an empty folder of nobody still goes";
    EXPECT_TRUE(QDir(ClientDir("001")).exists());

    // Leaving the program saves its options and the last client.
    fm->Action("AcSort")->setChecked(false);
    fm->FormHide();
    EXPECT_TRUE(boxes_.texts().isEmpty()) << boxes_.texts().join(" | ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(PathRec.ParamDir + "ZARN.INI"));
    EXPECT_EQ(ReadParamIni("_SortFNr", true, "ZARN.INI").toBool(), false);
    EXPECT_EQ(ReadRegValue(RegCurrentUser, GetRegKey(), "use_Fnr", QString()).toString(), fm->FNr());
    EXPECT_FALSE(fm->FNr().isEmpty());
}

} // namespace
