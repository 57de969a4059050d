/*
 * Exercises the file helpers on real files, mostly in a temporary folder that the test fills
 * itself. ScriptedMessages takes the place of the message boxes, and its record shows whether a
 * helper stayed silent, reported an error or asked first. Names and masks are matched without
 * regard to case, hidden files included, and backslashes are accepted as separators. Missing paths
 * mostly give a plain fallback such as 0, false or a fixed date.
 */
#include "core/model/FileUtils.h"

#include "platform/system/Format.h"
#include "platform/ui/WaitCursor.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::ScriptedMessages;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

bool Exists(const QString& path) {
    return QFileInfo::exists(path);
}

TEST(LoadFileText, ReadsUtf8OrWindows1252UpToTheFirstZeroByte) {
    TempFolder dir;
    WriteFile(dir.file("utf8.txt"), "M\xC3\xA4rz \xE2\x82\xAC\n");
    // The single bytes E4 and 80 are not valid UTF-8 here, so the text is read as Windows-1252,
    // where they are "ä" and "€". Both files must therefore load as the same string.
    WriteFile(dir.file("ansi.txt"), "M\xE4rz \x80\n");
    // The explicit length 5 keeps the zero byte and "cd" in the file. Without it QByteArray would
    // stop at the zero, and the cut to "ab" would not be tested.
    WriteFile(dir.file("zero.txt"), QByteArray("ab\0cd", 5));
    WriteFile(dir.file("empty.txt"), "");
    ScriptedMessages boxes;
    EXPECT_EQ(LoadFileText(dir.file("utf8.txt")), QString::fromUtf8("März €\n"));
    EXPECT_EQ(LoadFileText(dir.file("ansi.txt")), QString::fromUtf8("März €\n"));
    EXPECT_EQ(LoadFileText(dir.file("zero.txt")), "ab");
    EXPECT_EQ(LoadFileText(dir.file("empty.txt")), "");
    EXPECT_TRUE(boxes.asked().empty());
}

TEST(LoadFileText, AMissingFileShowsAnErrorAndGivesNothing) {
    TempFolder dir;
    ScriptedMessages boxes;
    EXPECT_EQ(LoadFileText(dir.file("missing.txt")), "");
    // This has to be an ASSERT, because the next lines index the first box, which an empty record
    // does not have.
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].text, "Datei nicht vorhanden");
    EXPECT_EQ(boxes.asked()[0].type, ui::MsgType::Error);
}

TEST(GetFilesSize, SumsTheMatchingFilesWithoutRegardToCase) {
    TempFolder dir;
    WriteFile(dir.file("a.dbf"), QByteArray(10, 'a'));
    WriteFile(dir.file("B.DBF"), QByteArray(20, 'b'));
    WriteFile(dir.file(".hidden.DBF"), QByteArray(40, 'h'));
    WriteFile(dir.file("c.txt"), QByteArray(100, 'c'));
    WriteFile(dir.file("noext"), QByteArray(1000, 'n'));
    WriteFile(dir.file("sub/d.dbf"), QByteArray(10000, 'd'));
    // 10 + 20 + 40 bytes: the hidden file counts, while the 10000 bytes in "sub" stay out because
    // subfolders are not searched. The sizes are chosen so that a wrong total tells which file was
    // missed or added.
    EXPECT_EQ(GetFilesSize(dir.file("*.DBF")), 70);
    EXPECT_EQ(GetFilesSize(dir.file("*.*")), 1170); // every file, also one without extension
    EXPECT_EQ(GetFilesSize(dir.file("?.TXT")), 100);
    EXPECT_EQ(GetFilesSize(dir.file("*.xyz")), 0);
    EXPECT_EQ(GetFilesSize(dir.file("missing/*.*")), 0);
    EXPECT_EQ(GetFilesSize(QDir::toNativeSeparators(dir.path()).replace('/', '\\') + "*.dbf"), 70);
}

TEST(GetFileDateTime, ModificationTimeOrFirstJanuary2000) {
    TempFolder dir;
    WriteFile(dir.file("x.dat"), "x");
    const QDateTime when(QDate(2021, 5, 6), QTime(7, 8, 9));
    {
        // setFileTime needs an open file, and the block closes it again before the time is read
        // back.
        QFile f(dir.file("x.dat"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(GetFileDateTime(dir.file("x.dat")), when);
    EXPECT_EQ(GetFileDateTime(dir.file("X.DAT")), when);
    EXPECT_EQ(GetFileDateTime(dir.file("*.dat")), when);
    // The fixed date is a valid one, so a caller cannot tell a missing file from a file really
    // dated 1 January 2000 and has to check for existence separately if that matters.
    EXPECT_EQ(GetFileDateTime(dir.file("missing.dat")), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    {
        const testsupport::GermanFormat format;
        // In these format strings "mm" is the month and "nn" the minutes, so 6 May, 7:08:09
        // becomes "06.05.2021 07:08".
        EXPECT_EQ(GetFileDateStr(dir.file("x.dat"), "dd.mm.yyyy hh:nn"), "06.05.2021 07:08");
        EXPECT_EQ(GetFileDateStr(dir.file("missing.dat"), "dd.mm.yyyy"), "01.01.2000");
    }
}

TEST(DeleteFiles, DeletesTheMatchingFilesOnly) {
    TempFolder dir;
    WriteFile(dir.file("A001Y23U.DBF"), "1");
    WriteFile(dir.file("a001y24u.dbf"), "2");
    WriteFile(dir.file(".A001Y25U.DBF"), "3");
    WriteFile(dir.file("A001Y24K.DBF"), "4");
    // Without write permission for its owner the file still has to go: a read-only file is no
    // reason to fail.
    QFile::setPermissions(dir.file("A001Y23U.DBF"), QFileDevice::ReadOwner);
    ScriptedMessages boxes;
    // The mask wants any start, then "Y2", one character and "U.DBF". A001Y24K.DBF has a K in
    // place of the U and so stays.
    EXPECT_TRUE(DeleteFiles(dir.file("*Y2?U.DBF")));
    EXPECT_FALSE(Exists(dir.file("A001Y23U.DBF")));
    EXPECT_FALSE(Exists(dir.file("a001y24u.dbf")));
    EXPECT_FALSE(Exists(dir.file(".A001Y25U.DBF")));
    EXPECT_TRUE(Exists(dir.file("A001Y24K.DBF")));
    EXPECT_TRUE(boxes.asked().empty());
}

TEST(DeleteFiles, NamesEachFileThatStays) {
    // Files of the kernel's process folder cannot be deleted, not even by root.
    ScriptedMessages boxes;
    EXPECT_FALSE(DeleteFiles("/proc/self/statm"));
    ASSERT_EQ(boxes.texts(), QStringList{"Datei '/proc/self/statm' konnte nicht gelöscht werden"});
    EXPECT_EQ(boxes.asked()[0].type, ui::MsgType::Error);
}

TEST(ShellDelete, AMissingPathAnswersFalseAndShowsNothing) {
    TempFolder dir;
    ScriptedMessages boxes;
    // The counter is not tied to this test, so it is compared with its earlier value instead of
    // with a fixed number.
    const int cursors = ui::WaitCursor::ShownCount();
    EXPECT_FALSE(ShellDelete(dir.file("missing.txt")));
    // Asking is switched on here, yet no box may appear: there is no question about a path that
    // does not exist.
    EXPECT_FALSE(ShellDelete(dir.file("missing/"), true));
    EXPECT_FALSE(ShellDelete(""));
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(ui::WaitCursor::ShownCount(), cursors);
}

TEST(ShellDelete, DeletesAFileOrAFolderWithItsContent) {
    TempFolder dir;
    WriteFile(dir.file("x.txt"), "x");
    WriteFile(dir.file("folder/a.txt"), "a");
    WriteFile(dir.file("folder/sub/.b"), "b");
    WriteFile(dir.file("keep/c.txt"), "c");
    ScriptedMessages boxes;
    const int cursors = ui::WaitCursor::ShownCount();
    EXPECT_TRUE(ShellDelete(dir.file("X.TXT"))); // found without regard to case
    EXPECT_FALSE(Exists(dir.file("x.txt")));
    EXPECT_GT(ui::WaitCursor::ShownCount(), cursors);
    // A folder only with a trailing separator.
    EXPECT_FALSE(ShellDelete(dir.file("folder")));
    EXPECT_TRUE(Exists(dir.file("folder/a.txt")));
    EXPECT_TRUE(ShellDelete(dir.file("folder\\")));
    EXPECT_FALSE(Exists(dir.file("folder")));
    EXPECT_TRUE(Exists(dir.file("keep/c.txt")));
    EXPECT_TRUE(boxes.asked().empty());
}

TEST(ShellDelete, AsksFirstWhenToldTo) {
    TempFolder dir;
    WriteFile(dir.file("x.txt"), "x");
    {
        // A refusal gives false just like a missing path, so the result alone does not tell a
        // caller which it was. The block ends this script before the one that answers Yes is set
        // up.
        ScriptedMessages boxes({ui::BtnNo});
        EXPECT_FALSE(ShellDelete(dir.file("x.txt"), true));
        EXPECT_TRUE(Exists(dir.file("x.txt")));
        ASSERT_EQ(boxes.asked().size(), 1u);
        EXPECT_EQ(boxes.asked()[0].text, "Soll '" + dir.file("x.txt") + "' endgültig gelöscht werden?");
    }
    ScriptedMessages boxes({ui::BtnYes});
    EXPECT_TRUE(ShellDelete(dir.file("x.txt"), true));
    EXPECT_FALSE(Exists(dir.file("x.txt")));
}

TEST(ShellDelete, DeletesALinkNotWhatItPointsTo) {
    TempFolder dir;
    WriteFile(dir.file("target/keep.txt"), "k");
    ASSERT_TRUE(QFile::link(dir.file("target"), dir.file("link")));
    // The trailing separator asks for a folder delete, and the link leads to a folder. Following
    // it would delete keep.txt, so the link has to be recognised before any content is removed.
    EXPECT_TRUE(ShellDelete(dir.file("link/")));
    EXPECT_TRUE(Exists(dir.file("target/keep.txt")));
}

TEST(Folders, RemoveEmptyFoldersLeavesFilesAndFoldersWithContent) {
    TempFolder dir;
    QDir(dir.path()).mkpath("empty1");
    QDir(dir.path()).mkpath(".empty2");
    // "nested" holds nothing but an empty folder, which already counts as content. A pass working
    // from the bottom up would remove both.
    QDir(dir.path()).mkpath("nested/inner");
    WriteFile(dir.file("full/x.txt"), "x");
    WriteFile(dir.file("file.txt"), "f");
    RemoveEmptyFolders(dir.path());
    EXPECT_FALSE(Exists(dir.file("empty1")));
    EXPECT_FALSE(Exists(dir.file(".empty2")));
    EXPECT_TRUE(Exists(dir.file("nested/inner"))); // only the folders directly below
    EXPECT_TRUE(Exists(dir.file("full/x.txt")));
    EXPECT_TRUE(Exists(dir.file("file.txt")));
    RemoveEmptyFolders(dir.file("missing/")); // nothing to do, no failure
}

TEST(Folders, RemoveEmptyFoldersLeavesTheFoldersToKeep) {
    TempFolder dir;
    for (const char* sub : {"PARAM", "TEMP", "LIST", "Verlinkt", "leer", "Alt"})
        QDir(dir.path()).mkpath(sub);
    ASSERT_TRUE(QFile::link(dir.file("Verlinkt"), dir.file("link")));
    const struct {
        const char* folder;
        bool stays;
    } cases[] = {
        {"PARAM", true},    // named as it is spelt, with '/'
        {"TEMP", true},     // named without '/'
        {"LIST", true},     // named in another case, with backslashes
        {"Verlinkt", true}, // named through a link
        {"leer", false},    // named by nobody
        {"Alt", false},     // named by nobody
    };
    // The folders to keep are compared as places on disk, not as texts: case, slashes, a missing
    // end separator and links make no difference. The entry that does not exist and the null
    // string must neither fail nor protect anything else.
    RemoveEmptyFolders(dir.path(), {dir.file("PARAM/"), dir.file("TEMP"), dir.file("list\\"),
                                    dir.file("link/"), dir.file("fehlt/") /* never there */, QString()});
    for (const auto& c : cases)
        EXPECT_EQ(Exists(dir.file(c.folder)), c.stays) << c.folder;
}

TEST(Folders, IsFolderEmptyCountsEveryEntry) {
    TempFolder dir;
    EXPECT_TRUE(IsFolderEmpty(dir.path()));
    QDir(dir.path()).mkpath("a");
    EXPECT_TRUE(IsFolderEmpty(dir.file("a")));
    EXPECT_FALSE(IsFolderEmpty(dir.path()));
    WriteFile(dir.file("b/.hidden"), "h");
    EXPECT_FALSE(IsFolderEmpty(dir.file("b/")));
    // A missing folder counts as empty, so true does not prove that the folder is there.
    EXPECT_TRUE(IsFolderEmpty(dir.file("missing")));
}

TEST(IsProgramRunning, FindsThisProcessByNameOrPath) {
    const QString path = QCoreApplication::applicationFilePath();
    const QString name = QFileInfo(path).fileName();
    // The test program looks for itself, the one process sure to be running. Case and an added
    // ".EXE" are ignored.
    EXPECT_TRUE(IsProgramRunning(name));
    EXPECT_TRUE(IsProgramRunning(name.toUpper()));
    EXPECT_TRUE(IsProgramRunning(name.toUpper() + ".EXE"));
    EXPECT_TRUE(IsProgramRunning(path));
    EXPECT_FALSE(IsProgramRunning("no_such_program_4711"));
    // One extra letter must fail: it is not enough that a running program's name is the start of
    // the wanted one.
    EXPECT_FALSE(IsProgramRunning(name + "x"));
    EXPECT_FALSE(IsProgramRunning(""));
}

} // namespace
