#include "core/model/OlderUtils.h"

#include "core/model/CountTexts.h"
#include "core/model/RegIni.h"
#include "platform/base/SystemErrorText.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "platform/db/TableHeader.h"
#include "platform/system/Clock.h"
#include "support/ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <gtest/gtest.h>

using testsupport::ErrorOf;

namespace {

// Today is 15 June 2024; numbers in the German format.
class OlderUtils : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        sys::SetToday(QDate(2024, 6, 15));
    }
    void TearDown() override {
        sys::SetToday(std::nullopt);
        ProgramFixture::TearDown();
    }
    QString Dir() const { return tmp_.path() + "data/001/"; }
    // The two header bytes behind the index flag and the code page.
    static QByteArray FlagBytes(const QString& file) { return testsupport::ReadFile(file).mid(28, 2); }

    testsupport::GermanFormat german_;
};

TEST_F(OlderUtils, TheSearchesKeyTakesTheWholeExecutableName) {
    const struct {
        const char* exe;
        const char* baseName;
        const char* progKey;
        const char* regKey;
    } cases[] = {
        // four characters: both keys agree
        {"AZUW.EXE", "AZUW", "Software\\zarnWERK\\AZUW\\", "Software\\zarnWERK\\AZUW\\"},
        {"AZUw", "AZUW", "Software\\zarnWERK\\AZUW\\", "Software\\zarnWERK\\AZUW\\"},
        // longer: the older key has the whole name, the newer its first four letters
        {"AZUWNEU.EXE", "AZUWNEU", "Software\\zarnWERK\\AZUWNEU\\", "Software\\zarnWERK\\AZUW\\"},
        {"azuwneu", "AZUWNEU", "Software\\zarnWERK\\AZUWNEU\\", "Software\\zarnWERK\\AZUW\\"},
        {"OBVw.exe", "OBVW", "Software\\zarnWERK\\OBVW\\", "Software\\zarnWERK\\OBVW\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        StartAs(c.exe);
        EXPECT_EQ(GetExeBaseName(), c.baseName);
        EXPECT_EQ(GetProgRegKey(), c.progKey);
        EXPECT_EQ(GetRegKey(), c.regKey);
    }
}

TEST_F(OlderUtils, YearFileNamesRefuseTheComingYear) {
    const struct {
        const char* fnr;
        int year;
        char letter;
        const char* name;  // the name built, or
        const char* error; // the message raised
    } cases[] = {
        {"001", 1999, 'O', "A001X99O.DBF", ""},
        {"001", 2024, 'U', "A001Y24U.DBF", ""},
        {"999", 1980, 'P', "A999X80P.DBF", ""},
        // the newer builder takes the next year, this one does not
        {"001", 2025, 'U', "", "Ungültige Jahr '2025'"},
        {"001", 1979, 'U', "", "Ungültige Jahr '1979'"},
        {"1000", 2024, 'U', "", "Ungültige Mandantennummer"},
        {"000", 2024, 'U', "", "Ungültige Mandantennummer"},
        {"", 2024, 'U', "", "Ungültige Mandantennummer"},
        // only three digits name a client, whatever their text order
        {"12", 2024, 'U', "", "Ungültige Mandantennummer"},
        {"1", 2024, 'U', "", "Ungültige Mandantennummer"},
        {"12A", 2024, 'U', "", "Ungültige Mandantennummer"},
        {" 12", 2024, 'U', "", "Ungültige Mandantennummer"},
        // the number is checked before the year
        {"1000", 2025, 'U', "", "Ungültige Mandantennummer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fnr) + " " + std::to_string(c.year));
        QString name;
        EXPECT_EQ(ErrorOf([&] { name = BuildYearFileName(c.fnr, c.year, QChar(c.letter)); }),
                  QString::fromUtf8(c.error));
        EXPECT_EQ(name, c.name);
    }
    EXPECT_EQ(BuildClientYearFileName("001", 2025, 'U'), "A001Y25U.DBF");
}

TEST_F(OlderUtils, ValidYearsEndWithTheCalendarYear) {
    const struct {
        int year;
        const char* error;
    } cases[] = {
        {1979, "Ungültige Jahr '1979'"}, {1980, ""}, {2000, ""}, {2024, ""}, {2025, "Ungültige Jahr '2025'"},
        {0, "Ungültige Jahr '0'"},
    };
    for (const auto& c : cases) {
        bool valid = false;
        EXPECT_EQ(ErrorOf([&] { valid = IsValidYear(c.year); }), QString::fromUtf8(c.error)) << c.year;
        EXPECT_EQ(valid, *c.error == '\0') << c.year;
    }
    EXPECT_EQ(GetCalendarYear(), 2024);
    // A clock at 1980 is refused here, while the newer helper still takes it.
    sys::SetToday(QDate(1980, 5, 1));
    EXPECT_EQ(ErrorOf([] { GetCalendarYear(); }), QString::fromUtf8("Ungültige System-Jahr '1980'"));
    EXPECT_EQ(GetSystemYear(), 1980);
    sys::SetToday(QDate(1981, 1, 1));
    EXPECT_EQ(GetCalendarYear(), 1981);
}

TEST_F(OlderUtils, ClientNumberOfADisplayText) {
    const struct {
        const char* text;
        const char* number; // or empty for "Ungültige Mandantennummer"
    } cases[] = {
        {"[001] Alpha GmbH", "001"},
        {" [042] Beta KG", "042"},
        {"[999]", "999"},
        {"a012cd34", "012"}, // only the first six characters count
        {"ab12cd34", ""},    // fewer than three digits name no client
        {"[1] Kurz", ""},
        {"12", ""},
        {"1234", ""}, // more than three digits neither
        {"[0012] Y", ""},
        {"[12]3 X", "123"},
        {"[000] Null", ""}, // not above "000"
        {"[99999", ""},     // above "999" as a text
        {"Firma ohne", ""}, // no digits among the first six characters
        {"Firma 001", ""},  // the digits come too late
        {"", ""},
    };
    for (const auto& c : cases) {
        QString number;
        const QString error = ErrorOf([&] { number = GetMandNrOf(QString::fromUtf8(c.text)); });
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_EQ(error, *c.number ? QString() : QString::fromUtf8("Ungültige Mandantennummer")) << c.text;
    }
}

TEST_F(OlderUtils, RecordCountTextSaysKeineForNone) {
    const struct {
        QString text;
        const char* expected;
    } cases[] = {
        {RecordCountText(0), "Keine Datensätze"},
        {RecordCountText(0, "gefunden"), "Keine Datensätze gefunden"},
        {RecordCountText(1), "1 Datensatz"},
        {RecordCountText(3), "3 Datensätze"},
        {RecordCountText(1234, "gefunden"), "1.234 Datensätze gefunden"},
        // the newer phrase for none
        {CountRecordsText(0), "Kein Datensatz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
}

TEST_F(OlderUtils, PathsAndMasks) {
    const struct {
        const char* path;
        const char* trimmed;
    } paths[] = {
        {"  /daten/AZU  ", "/daten/AZU/"},
        {"/daten/AZU/", "/daten/AZU/"},
        {"/daten/AZU\\", "/daten/AZU/"}, // a folder stored on Windows
        {"   ", ""},                     // never the root folder
        {"", ""},
    };
    for (const auto& p : paths)
        EXPECT_EQ(TrimSlash(p.path), p.trimmed) << p.path;

    const struct {
        const char* name;
        bool client;
        bool asset;
        int year;
    } names[] = {
        {"A001Y24U.DBF", true, false, 2024},
        {"a001x99o.dbf", true, false, 1999}, // masks and years ignore case
        {"/daten/AZU/001/A001Y24U.DBF", true, false, 2024},
        {"F001Y23P.DBF", false, true, 2023},
        {"A001Z24U.DBF", false, false, 0},
        {"A01Y24U.DBF", false, false, 0},
        {"EAFSTAXY.DBF", false, false, 0},
    };
    for (const auto& n : names) {
        EXPECT_EQ(MatchesClientYearMask(n.name), n.client) << n.name;
        EXPECT_EQ(MatchesAssetYearMask(n.name), n.asset) << n.name;
        EXPECT_EQ(GetYearOfYearFile(n.name), n.year) << n.name;
    }
}

TEST_F(OlderUtils, FileDateOfAFileOrTheFirstOfJanuary2000) {
    const QString file = Dir() + "EAFSTAXY.DBF";
    testsupport::WriteFile(file, "x");
    const QDateTime when(QDate(2023, 3, 4), QTime(5, 6, 7));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(GetFileDate(file), when);
    EXPECT_EQ(GetFileDate(Dir() + "FEHLT.DBF"), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

TEST_F(OlderUtils, DeleteIndexFilesRemovesBothKindsAndMissesNothing) {
    const QString table = Dir() + "A001Y24U.DBF";
    testsupport::WriteFile(table, "table");
    testsupport::WriteFile(Dir() + "A001Y24U.CDX", "cdx");
    testsupport::WriteFile(Dir() + "a001y24u.mdx", "mdx"); // spelt otherwise on disk
    testsupport::WriteFile(Dir() + "A001Y24O.CDX", "another table's");
    DeleteIndexFiles(table);
    EXPECT_FALSE(QFileInfo::exists(Dir() + "A001Y24U.CDX"));
    EXPECT_FALSE(QFileInfo::exists(Dir() + "a001y24u.mdx"));
    EXPECT_TRUE(QFileInfo::exists(table));
    EXPECT_TRUE(QFileInfo::exists(Dir() + "A001Y24O.CDX"));
    DeleteIndexFiles(table); // nothing left to delete: no error
    EXPECT_TRUE(QFileInfo::exists(table));
}

TEST_F(OlderUtils, DetachIndexFileOnlyTouchesYearTables) {
    QDir().mkpath(Dir());
    // A bookings table with its index, as the program makes it, and an older index file beside it.
    const QString bookings = Dir() + "A001Y24U.DBF";
    ASSERT_TRUE(CreateTableFmt(bookings, kCreateBuchungen, false));
    ASSERT_TRUE(QFileInfo::exists(Dir() + "A001Y24U.CDX"));
    testsupport::WriteFile(Dir() + "A001Y24U.MDX", "mdx");
    ASSERT_EQ(FlagBytes(bookings), QByteArray("\x01\x02", 2));
    // The client master table matches neither mask.
    const QString master = Dir() + "EAFSTAXY.DBF";
    ASSERT_TRUE(CreateTableFmt(master, kCreateBuchungen, false));
    testsupport::WriteFile(Dir() + "EAFSTAXY.CDX", "cdx");
    const QByteArray masterBefore = testsupport::ReadFile(master);
    // A year table marked with the Windows code page, and one too short for a header.
    const QString ansi = Dir() + "A001Y24O.DBF";
    ASSERT_TRUE(CreateTableFmt(ansi, kCreateKonten, false));
    {
        QFile f(ansi);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(29);
        f.write("\x03", 1);
    }
    const QString stub = Dir() + "A001Y24P.DBF";
    testsupport::WriteFile(stub, "short");

    for (const QString& file : {bookings, master, ansi, stub})
        DetachIndexFile(file);

    EXPECT_EQ(FlagBytes(bookings), QByteArray("\0\0", 2));
    EXPECT_FALSE(QFileInfo::exists(Dir() + "A001Y24U.CDX"));
    EXPECT_FALSE(QFileInfo::exists(Dir() + "A001Y24U.MDX"));
    // the table opens without its index and keeps its rows' layout
    db::Table t(bookings);
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    t.Close();
    EXPECT_EQ(testsupport::ReadFile(master), masterBefore);
    EXPECT_TRUE(QFileInfo::exists(Dir() + "EAFSTAXY.CDX"));
    EXPECT_EQ(FlagBytes(ansi), QByteArray("\0\x03", 2)) << "the Windows code page stays marked";
    EXPECT_EQ(testsupport::ReadFile(stub), "short");
}

// A year table whose header cannot be written, or that is not there, raises naming it; its index files go
// all the same.
TEST_F(OlderUtils, DetachIndexFileRaisesWhereTheHeaderIsNotWritten) {
    QDir().mkpath(Dir());
    const QString bookings = Dir() + "A001Y24U.DBF";
    ASSERT_TRUE(CreateTableFmt(bookings, kCreateBuchungen, false));
    const QByteArray before = testsupport::ReadFile(bookings);
    const QString text = "Der Kopf der Tabelle '%1' kann nicht geschrieben werden: %2";
    db::SetFailingHeaderWriteForTest(bookings);
    const QString error = ErrorOf([&] { DetachIndexFile(bookings); });
    db::SetFailingHeaderWriteForTest({});
    EXPECT_EQ(error, text.arg(QDir::toNativeSeparators(bookings), SystemErrorText(EIO)));
    EXPECT_EQ(testsupport::ReadFile(bookings), before);
    EXPECT_FALSE(QFileInfo::exists(Dir() + "A001Y24U.CDX"));
    const QString missing = Dir() + "A001Y24R.DBF";
    EXPECT_EQ(ErrorOf([&] { DetachIndexFile(missing); }),
              text.arg(QDir::toNativeSeparators(missing), SystemErrorText(ENOENT)));
}

} // namespace
