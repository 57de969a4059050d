#include "platform/system/PathLookup.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using sys::FindPathNoCase;
using testsupport::TempFolder;
using testsupport::WriteFile;

TEST(PathLookup, FindsTheSpellingOnDisk) {
    TempFolder tmp;
    const QString root = tmp.path(); // ends with '/'
    WriteFile(root + "Daten/001/A001Y24U.DBF", "x");
    WriteFile(root + "Daten/Bücher/Jänner.txt", "x");
    ASSERT_TRUE(QDir().mkpath(root + "Leer"));
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {root + "Daten/001/A001Y24U.DBF", root + "Daten/001/A001Y24U.DBF"},
        {root + "daten/001/a001y24u.dbf", root + "Daten/001/A001Y24U.DBF"},
        {root + "DATEN\\001\\A001y24U.Dbf", root + "Daten/001/A001Y24U.DBF"},
        {root + "DATEN/BÜCHER/jÄNNER.TXT", root + "Daten/Bücher/Jänner.txt"},
        {root + "daten//001/", root + "Daten/001/"},
        {root + "daten/./001/../001/A001Y24U.DBF", root + "Daten/./001/../001/A001Y24U.DBF"},
        {root + "leer", root + "Leer"},
        // Nothing matches: the input, separators made '/'.
        {root + "daten/002/A001Y24U.DBF", root + "daten/002/A001Y24U.DBF"},
        {root + "daten\\001\\NEU.DBF", root + "daten/001/NEU.DBF"},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(FindPathNoCase(c.in), c.out);
    }
}

TEST(PathLookup, ExactSpellingWinsAndSeveralMatchesResolveAlike) {
    TempFolder tmp;
    WriteFile(tmp.file("abc.dbf"), "1");
    WriteFile(tmp.file("ABC.DBF"), "2");
    EXPECT_EQ(FindPathNoCase(tmp.file("abc.dbf")), tmp.file("abc.dbf"));
    EXPECT_EQ(FindPathNoCase(tmp.file("ABC.DBF")), tmp.file("ABC.DBF"));
    EXPECT_EQ(FindPathNoCase(tmp.file("Abc.Dbf")), tmp.file("ABC.DBF")); // the smallest name
}

TEST(PathLookup, RelativePathsResolveAgainstTheWorkingFolder) {
    TempFolder tmp;
    WriteFile(tmp.file("Sub/Datei.TXT"), "x");
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    EXPECT_EQ(FindPathNoCase("sub\\datei.txt"), "Sub/Datei.TXT");
    EXPECT_EQ(FindPathNoCase("./SUB/datei.txt"), "./Sub/Datei.TXT");
    QDir::setCurrent(old);
}
