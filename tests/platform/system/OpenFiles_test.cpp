#include "platform/system/OpenFiles.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::TempFolder;
using testsupport::WriteFile;

// A file is held while a process has it open, under its canonical path, and no longer once it is closed.
TEST(OpenFiles, AFileIsHeldWhileOpenUnderItsCanonicalPath) {
    TempFolder tmp;
    WriteFile(tmp.file("held.dbf"), "x");
    WriteFile(tmp.file("other.dbf"), "x");
    const QString held = QFileInfo(tmp.file("held.dbf")).canonicalFilePath();
    const QString other = QFileInfo(tmp.file("other.dbf")).canonicalFilePath();
    {
        QFile file(tmp.file("held.dbf"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QSet<QString> open = sys::FilesHeldByProcesses();
        EXPECT_TRUE(open.contains(held));
        EXPECT_FALSE(open.contains(other));
    }
    EXPECT_FALSE(sys::FilesHeldByProcesses().contains(held));
}
