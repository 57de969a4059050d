#include "platform/base/TempFiles.h"

#include "platform/system/AppTitle.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryFile>
#include <gtest/gtest.h>

// Under the program's own title (whose slash Qt's default name would take for a folder), each temporary
// file is made in its folder under a name of its own.
TEST(TempFiles, MadeUnderTheProgramsTitleEachWithANameOfItsOwn) {
    ASSERT_EQ(QCoreApplication::applicationName(), sys::ApplicationTitle()) << "the tests run as the program";
    testsupport::TempFolder given;
    const std::pair<QString, QString> cases[] = {{"", tmp::TempFileFolder()},
                                                 {given.path(), given.path().chopped(1)}};
    for (const auto& [folder, expected] : cases) {
        SCOPED_TRACE(folder.toStdString());
        QTemporaryFile first(tmp::TempFilePattern("sheet", folder));
        QTemporaryFile second(tmp::TempFilePattern("sheet", folder));
        ASSERT_TRUE(first.open()) << first.errorString().toStdString();
        ASSERT_TRUE(second.open()) << second.errorString().toStdString();
        EXPECT_NE(first.fileName(), second.fileName());
        for (const QTemporaryFile* file : {&first, &second}) {
            EXPECT_EQ(QFileInfo(file->fileName()).absolutePath(), expected);
            EXPECT_TRUE(QFileInfo(file->fileName()).fileName().startsWith("azu-sheet-"));
        }
    }
}
