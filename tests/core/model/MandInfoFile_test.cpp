/*
 * Checks the export of one client's master row into a settings file in that client's own folder. A
 * test fills the client master table through AddRow, calls WriteMandInfoFile and reads the result
 * back as an INI file or as raw bytes. The write is all or nothing: either it returns true and the
 * new file is complete, or it returns false and the earlier file is unchanged byte for byte. The
 * client's folder has to exist beforehand, since the write does not make it.
 */
#include "support/DataFolderFixture.h"

#include "core/model/ClientYearTables.h"
#include "core/model/MandInfoFile.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/FileStore.h"
#include "platform/db/Table.h"
#include "platform/settings/Cp1252.h"
#include "platform/settings/IniFile.h"
#include "platform/system/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::ScriptedMessages;
using testsupport::WriteFile;

namespace {

class MandInfoFileTest : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        sys::SetExeVersionForTest(sys::ProductVersion{2, 19, 10, 3});
        ASSERT_TRUE(CreateTableFmt(Master(), kCreateMandant, false));
    }
    QString Master() const { return DataDir() + "EAFSTAXY.DBF"; }
    void AddRow(const QString& fnr, const QList<QPair<QString, QVariant>>& values = {}) {
        AddMasterRow(Master(), fnr, values);
    }
    // Puts the expected path together independently of MandInfoFileName, so that the two can be
    // compared: "007" gives 007/A007AZUW.DBF below the data folder. Despite its extension the file
    // holds INI text.
    QString InfoFile(const QString& fnr) const { return DataDir() + fnr + "/A" + fnr + "AZUW.DBF"; }
};

} // namespace

TEST_F(MandInfoFileTest, ClientRowBecomesOneSectionWithItsKeysInOrder) {
    AddRow("007", {{"FIRMA", "Bäckerei Größl"},
                   {"M_GAST", true},
                   {"M_KONTO", false},
                   {"KUM_PROZ", 0.36},
                   {"CHANGE_Y", 2019},
                   {"PASSW", "  x'y\"z"}});
    // A second client makes sure that the row is picked by its number; nothing of this one may
    // reach the file of 007.
    AddRow("008", {{"FIRMA", "Andere"}});
    QDir().mkpath(DataDir() + "007");
    EXPECT_EQ(MandInfoFileName(DataDir(), "007"), InfoFile("007"));

    ScriptedMessages msgs;
    ASSERT_TRUE(WriteMandInfoFile(DataDir(), "007"));
    EXPECT_TRUE(msgs.asked().empty());

    settings::IniFile ini(InfoFile("007"));
    ASSERT_TRUE(ini.IsLoaded());
    EXPECT_EQ(ini.Sections(), QStringList({"EAFSTAXY.007"}));
    // Three fixed keys come first, then one per table column in the order of MandColumns(). A
    // column added to that list is therefore expected here without a change to the test.
    QStringList expectedKeys = {"PathDat", "AZUw_Version", "AZUw_Datum"};
    for (const TMandColumn& c : MandColumns())
        expectedKeys << c.name;
    EXPECT_EQ(ini.Keys("EAFSTAXY.007"), expectedKeys);
    // The marker keeps a missing key apart from a key with an empty value, which STRASSE rightly
    // has.
    const auto value = [&](const char* key) { return ini.Value("EAFSTAXY.007", key).value_or("<fehlt>"); };
    EXPECT_EQ(value("PathDat"), DataDir());
    EXPECT_EQ(value("AZUw_Version"), "2.19.10.3");
    EXPECT_EQ(value("AZUw_Datum"), "6. November 2019");
    EXPECT_EQ(value("FNR"), "007");
    EXPECT_EQ(value("FIRMA"), "Bäckerei Größl");
    EXPECT_EQ(value("M_GAST"), "1");
    EXPECT_EQ(value("M_KONTO"), "0");
    EXPECT_EQ(value("FM9"), "0");         // blank logical
    EXPECT_EQ(value("KUM_PROZ"), "0,36"); // the user's number format
    EXPECT_EQ(value("CHANGE_Y"), "2019");
    EXPECT_EQ(value("BED_PROZ"), "0"); // blank number
    EXPECT_EQ(value("STRASSE"), "");
    EXPECT_EQ(value("PASSW"), "  x'y\"z"); // as stored, leading blanks kept
    // Windows-1252 like the program's other settings files.
    EXPECT_TRUE(ReadFile(InfoFile("007")).contains(settings::ToCp1252("Bäckerei Größl")));
    EXPECT_FALSE(ReadFile(InfoFile("007")).contains("Andere"));
}

TEST_F(MandInfoFileTest, SecondWriteReplacesTheFirst) {
    AddRow("001", {{"FIRMA", "Erste Fassung"}, {"M_GAST", true}});
    QDir().mkpath(DataDir() + "001");
    ASSERT_TRUE(WriteMandInfoFile(DataDir(), "001"));
    SqlUpdateFile(Master(), "firma = 'Zweite Fassung', m_gast = False", "(fnr = '001')");
    ASSERT_TRUE(WriteMandInfoFile(DataDir(), "001"));
    settings::IniFile ini(InfoFile("001"));
    EXPECT_EQ(ini.Value("EAFSTAXY.001", "FIRMA").value_or(""), "Zweite Fassung");
    EXPECT_EQ(ini.Value("EAFSTAXY.001", "M_GAST").value_or(""), "0");
    // One file, no leftovers of the replacement.
    EXPECT_EQ(QDir(DataDir() + "001").entryList(QDir::Files), QStringList({"A001AZUW.DBF"}));
}

TEST_F(MandInfoFileTest, FailuresLeaveTheOldFileInPlace) {
    AddRow("001", {{"FIRMA", "Neu"}});
    // The stored row says "Neu" and this file "Alt", so the byte comparison notices a rewrite of
    // any kind.
    const QByteArray old = "[EAFSTAXY.001]\r\nFIRMA=Alt\r\n";
    struct Case {
        const char* name;
        QString fnr;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"client without a row", "002", [] {}},
        {"client master table missing", "001", [this] { QFile::rename(Master(), Master() + ".weg"); }},
        {"client master table damaged", "001",
         [this] {
             QFile::rename(Master(), Master() + ".weg");
             WriteFile(Master(), "kein DBF");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(DataDir() + c.fnr);
        WriteFile(InfoFile(c.fnr), old);
        // The damage is done only after the old file is in place and just before the call, so each
        // case starts with an intact export.
        c.prepare();
        ScriptedMessages msgs;
        EXPECT_FALSE(WriteMandInfoFile(DataDir(), c.fnr));
        EXPECT_TRUE(msgs.asked().empty()); // silent
        EXPECT_EQ(ReadFile(InfoFile(c.fnr)), old);
        EXPECT_EQ(QDir(DataDir() + c.fnr).entryList(QDir::Files).size(), 1);
        // Only the cases that moved the master table away have a ".weg" copy. Whatever took its
        // place is removed first because QFile::rename does not overwrite. The next case and the
        // checks after the loop need the real table back.
        if (QFileInfo::exists(Master() + ".weg")) {
            QFile::remove(Master());
            QFile::rename(Master() + ".weg", Master());
        }
    }

    // A missing client folder is not made, and numbers that name no client folder write nothing.
    for (const char* fnr : {"003", "", "..", "../x", "1"}) {
        SCOPED_TRACE(fnr);
        EXPECT_FALSE(WriteMandInfoFile(DataDir(), fnr));
    }
    EXPECT_FALSE(QFileInfo::exists(DataDir() + "003"));
    // An empty number would turn the path into "/AAZUW.DBF" directly below the data folder, so the
    // list of files there has to show the master table alone.
    EXPECT_EQ(QDir(DataDir()).entryList(QDir::Files), QStringList({"EAFSTAXY.DBF"}));
}

TEST_F(MandInfoFileTest, ReplacementThatCannotBeWrittenKeepsTheOldFile) {
    AddRow("001", {{"FIRMA", "Neu"}});
    const QByteArray old = "[EAFSTAXY.001]\r\nFIRMA=Alt\r\n";
    WriteFile(InfoFile("001"), old);
    // The replacement cannot reach the disk: every sync in the client's folder fails.
    store::SetFailingSyncForTest(DataDir() + "001/");
    // The result is kept in a variable so that the failure switch is off again before anything is
    // checked, and no later test inherits it.
    const bool written = WriteMandInfoFile(DataDir(), "001");
    store::SetFailingSyncForTest(QString());
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(InfoFile("001")), old);
    EXPECT_EQ(QDir(DataDir() + "001").entryList({"$$*"}, QDir::Files | QDir::Hidden), QStringList())
        << "no private file is left";
}

TEST_F(MandInfoFileTest, WriteThatFailsHalfwayKeepsTheOldFileAndLeavesNoTemporaryFile) {
    AddRow("001", {{"FIRMA", "Neu"}});
    QDir().mkpath(DataDir() + "001");
    const QByteArray old = "[EAFSTAXY.001]\r\nFIRMA=Alt\r\n";
    WriteFile(InfoFile("001"), old);
    { // No file of this process may grow while the limit holds: the disk is full, for root as well.
        testsupport::FileSizeLimit full(0);
        EXPECT_FALSE(WriteMandInfoFile(DataDir(), "001"));
    }
    EXPECT_EQ(ReadFile(InfoFile("001")), old);
    // The whole list is compared, not just names starting with "$$", so a leftover with any other
    // visible name is noticed too.
    EXPECT_EQ(QDir(DataDir() + "001").entryList(QDir::Files),
              QStringList({QFileInfo(InfoFile("001")).fileName()}));
    // The same call with room to write replaces the file: the limit was the only obstacle.
    EXPECT_TRUE(WriteMandInfoFile(DataDir(), "001"));
    EXPECT_TRUE(ReadFile(InfoFile("001")).contains("FIRMA=Neu"));
}
