/*
 * Starts the program under various executable names and checks what the start leaves in PathRec
 * and SysRec, and how settings access behaves afterwards. StartAs fills these shared records anew,
 * so an expectation speaks of the latest start, and files, folders or environment variables that
 * should influence it have to be in place before the call. Folders are expected below Home()
 * unless a test lays out others. The version test works apart from this, through a replaceable
 * executable version that it has to reset.
 */
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "platform/base/AppException.h"
#include "support/ProgramFixture.h"

#include <QDir>
#include <QFileInfo>

using PathRecTest = ProgramFixture;

namespace {

// The message of the exception `f` throws, or "" when it throws none.

} // namespace

// Kind and file prefix are separate results: WUTw counts as kind AZU yet has a null prefix and an
// empty year file format. Case and the ".exe" ending do not change the kind, but GetExeName keeps
// the ending, so "azuw.exe" gives "AZUW.EXE" while GetExeName4 gives "AZUW". A name shorter than
// four characters, "AZ", comes back whole.
TEST_F(PathRecTest, ProgramKindComesFromTheExecutableName) {
    const struct {
        const char* exe;
        const char* kind; // nullptr: "Ungültige Programmart"
        QChar prefix;
        const char* yearFileFmt;
        const char* exeName4;
    } cases[] = {
        {"AZUw", "AZU", 'A', "A%s%s%.2d%s.DBF", "AZUW"},
        {"azuw.exe", "AZU", 'A', "A%s%s%.2d%s.DBF", "AZUW"},
        {"WUTw", "AZU", QChar(), "", "WUTW"},
        {"OBVw", "OBV", 'F', "F%s%s%.2d%s.DBF", "OBVW"},
        {"QEMw", "QEM", QChar(), "", "QEMW"},
        {"XYZw", nullptr, QChar(), "", "XYZW"},
        {"AZ", nullptr, QChar(), "", "AZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        StartAs(c.exe);
        // For an unknown kind the start succeeds and only asking for the kind throws. The checks
        // after this branch hold for both outcomes.
        if (c.kind)
            EXPECT_EQ(GetProgramKind(), c.kind);
        else
            EXPECT_EQ(testsupport::ErrorOf([] { GetProgramKind(); }), "Ungültige Programmart");
        EXPECT_EQ(SysRec.FilePrefix, c.prefix);
        EXPECT_EQ(SysRec.YearFileFmt, c.yearFileFmt);
        EXPECT_TRUE(SysRec.NewVersion);
        EXPECT_EQ(GetExeName(), QString(c.exe).toUpper());
        EXPECT_EQ(GetExeName4(), c.exeName4);
    }
}

TEST_F(PathRecTest, UnknownKindStartsButCannotTouchItsSettingsFile) {
    StartAs("XYZw");
    EXPECT_TRUE(QDir(PathRec.ParamDir).exists()) << "the start itself goes through";
    EXPECT_EQ(testsupport::ErrorOf([] { WriteParamIni("Path_Dat", QString("x"), "ZARN.INI"); }),
              "Ungültige Programmart");
    EXPECT_EQ(testsupport::ErrorOf([] { ReadParamIni("Path_Dat", QString("y"), "ZARN.INI"); }),
              "Ungültige Programmart");
    // Both refused calls name no section, so they need the kind. The refusal must not leave an
    // empty file behind.
    EXPECT_FALSE(QFileInfo::exists(PathRec.ParamDir + "ZARN.INI"));
    // A file and section named by the caller need no kind.
    WriteIniValue(Home("x.ini"), "a", 1, "Druck");
    EXPECT_EQ(ReadIniValue(Home("x.ini"), "a", 0, "Druck"), 1);
}

// The folder values end in a slash because callers append file names directly; ProgramsDir is the
// exception and needs a separator.
TEST_F(PathRecTest, FoldersDeriveFromTheProgramFolder) {
    StartAs("AZUw");
    const QString p = Home();
    EXPECT_EQ(PathRec.ProgDir, p);
    EXPECT_EQ(PathRec.HelpFile, p + "HELP/AZUw.html") << "no help anywhere: the program folder's is named";
    EXPECT_EQ(PathRec.ListDir, p + "LIST/");
    EXPECT_EQ(PathRec.ParamDir, p + "PARAM/");
    EXPECT_EQ(PathRec.DllDir, p + "DLL/");
    EXPECT_EQ(PathRec.HelpDeskIni, p + "PARAM/HelpDesk.INI");
    EXPECT_EQ(PathRec.TempDir, p + "TEMP/");
    EXPECT_EQ(PathRec.AcroDir, p + "ACRO/");
    EXPECT_EQ(PathRec.AcroUvaDir, p + "ACRO/UVA/");
    EXPECT_EQ(PathRec.FinanzOnlineDir, p + "FinanzOnline/");
    EXPECT_FALSE(PathRec.ProgramsDir.endsWith('/'));
    EXPECT_TRUE(PathRec.ProgramsDir.endsWith("/applications"));
    // WUTw has kind AZU, so this start shows which of the two names the help file: the executable
    // name does, in its given spelling.
    StartAs("WUTw");
    EXPECT_EQ(PathRec.HelpFile, p + "HELP/WUTw.html")
        << "the help file carries the kind as the name gives it";
}

// What comes with the program, the help file and the lists (tax offices, form codes): the program folder's
// own wins, else the one beside the executable (the build tree), else the installation's data folder beside
// its bin folder. An installed program reads them there until the program folder has its own.
TEST_F(PathRecTest, WhatTheProgramBringsIsFoundWhereItBringsIt) {
    const QString bin = tmp_.path() + "bin/";
    const QString share = tmp_.path() + "share/zarnWERK/";
    const QString own = Home();
    const struct {
        const char* name;
        QStringList present; // base folders holding HELP and LIST
        QString found;
    } cases[] = {
        {"installed: <prefix>/share beside <prefix>/bin", {share}, share},
        {"beside the executable", {bin, share}, bin},
        {"the program folder's own", {own, bin, share}, own},
    };
    // The cases build on each other. Nothing removes the files of an earlier case, so the table
    // runs from the weakest source to the strongest; with the program folder's own files first,
    // they would win in the later cases too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& base : c.present) {
            testsupport::WriteFile(base + "HELP/AZUw.html", "<html></html>");
            testsupport::WriteFile(base + "LIST/Finanz0.TXT", "Finanzamt Nord#01\r\n");
        }
        StartAs("AZUw");
        EXPECT_EQ(PathRec.HelpFile, c.found + "HELP/AZUw.html");
        EXPECT_EQ(PathRec.ListDir, c.found + "LIST/");
    }
}

// Exports and backups without a folder of their own go to the user's documents folder, or home without one:
// somewhere the user may write, never the root of the file system.
TEST_F(PathRecTest, DefaultFolderOfExportsIsTheUsersDocumentsFolder) {
    const QString home = tmp_.path() + "benutzer";
    ScopedEnv userHome("HOME", home);
    ScopedEnv config("XDG_CONFIG_HOME", home + "/.config"); // no user-dirs.dirs: the standard names
    QDir().mkpath(home);
    StartAs("AZUw");
    EXPECT_EQ(PathRec.ProgDrive, home + "/") << "no documents folder: home";
    QDir().mkpath(home + "/Documents");
    // The environment is unchanged and only the folder is new. A second start is needed because
    // the choice is made at the start, by what exists then.
    StartAs("AZUw");
    EXPECT_EQ(PathRec.ProgDrive, home + "/Documents/");
    EXPECT_TRUE(QFileInfo(PathRec.ProgDrive).isWritable());
}

TEST_F(PathRecTest, ProgramFoldersAreTheFoldersBelowTheProgramFolder) {
    const QString p = Home();
    // The lists are compared element by element, so the order counts as well as the content.
    EXPECT_EQ(ProgramFolders(), QStringList({p + "PARAM/", p + "TEMP/", p + "LIST/", p + "DLL/", p + "ACRO/",
                                             p + "ACRO/UVA/", p + "FinanzOnline/", p + "HELP/"}));
}

TEST_F(PathRecTest, StartCreatesOnlyParamTempAndAcroUva) {
    StartAs("AZUw");
    for (const QString& made : {PathRec.ParamDir, PathRec.TempDir, PathRec.AcroUvaDir})
        EXPECT_TRUE(QDir(made).exists()) << made.toStdString();
    // No HELP or LIST was laid out, so ListDir is the one below the program folder and its absence
    // shows that the start did not make it.
    for (const QString& notMade : {PathRec.ListDir, PathRec.DllDir, PathRec.FinanzOnlineDir, Home("HELP")})
        EXPECT_FALSE(QDir(notMade).exists()) << notMade.toStdString();
    // ACRO itself exists as the parent of ACRO/UVA.
    EXPECT_TRUE(QDir(PathRec.AcroDir).exists());
}

TEST_F(PathRecTest, ProgramFolderThatCannotBeMadeLeavesDefaultsAndAClearWriteError) {
    // A plain file stands where a parent folder is needed, so making datei/AZU below it fails
    // whatever rights the test runs with.
    testsupport::WriteFile(tmp_.file("datei"), "kein Ordner");
    ScopedEnv home("AZU_HOME", tmp_.path() + "datei/AZU");
    StartAs("AZUw");
    EXPECT_EQ(PathRec.ParamDir, tmp_.path() + "datei/AZU/PARAM/");
    EXPECT_FALSE(QDir(PathRec.ParamDir).exists());
    // Reading treats the missing file as having no value and gives the default; only the write
    // reports the trouble.
    EXPECT_EQ(ReadParamIni("Jahr", 2024, "ZARN.INI"), 2024);
    const QString error = testsupport::ErrorOf([] { WriteParamIni("Jahr", 2025, "ZARN.INI"); });
    // Only the beginning is compared, since the cause after the line break comes from the system.
    EXPECT_TRUE(error.startsWith(
        QString("Die Datei \"%1\" kann nicht geschrieben werden:\n").arg(PathRec.ParamDir + "ZARN.INI")))
        << error.toStdString(); // with its cause
}

TEST_F(PathRecTest, VersionTexts) {
    const struct {
        std::optional<sys::ProductVersion> version;
        const char* full;
        const char* shortVersion;
    } cases[] = {
        {sys::ProductVersion{2, 19, 10, 3}, "2.19.10.3", "2.19.1"},
        {sys::ProductVersion{3, 5, 0, 1}, "3.5.0.1", "3.5.0."},
        {sys::ProductVersion{1, 0, 0, 0}, "1.0.0.0", "1.0.0."},
        {sys::ProductVersion{65535, 0, 0, 0}, "65535.0.0.0", "65535."},
        {std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        sys::SetExeVersionForTest(c.version);
        EXPECT_EQ(GetExeVersion("%d.%d.%d.%d"), c.full);
        EXPECT_EQ(GetShortVersion(), c.shortVersion);
    }
    sys::SetExeVersionForTest(sys::ProductVersion{3, 5, 0, 1});
    EXPECT_EQ(GetExeVersion("Version %d.%d (Build %d/%d)"), "Version 3.5 (Build 0/1)");
    // The replaced version outlasts the statement that set it, so it is reset here before the
    // built version can be seen again.
    sys::ResetExeVersionForTest();
    EXPECT_EQ(GetExeVersion("%d.%d.%d.%d"), AZU_PROJECT_VERSION) << "back to the built version";
}
