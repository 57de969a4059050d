/*
 * Checks a settings store that keeps registry-style keys and typed values in one text file, by
 * writing through the store and then looking at what it reads back and at the bytes on disk. Each
 * test builds its own TempFolder, so no two tests share a store file. The builders at the top make
 * values of one kind with the other fields at their defaults, which lets whole values be compared.
 * The later tests provoke failures such as damaged content, a full disk or a failed sync, and
 * expect either a backup beside the store or an AppException.
 */
#include "platform/base/AppException.h"
#include "platform/base/SystemErrorText.h"
#include "platform/settings/RegistryStore.h"
#include "platform/system/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QDir>
#include <cerrno>
#include <gtest/gtest.h>

using settings::RegistryStore;
using settings::RegKind;
using settings::RegValue;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// The first test spells this path out again in its expected file text, so both have to change
// together.
const QString kKey = "HKEY_CURRENT_USER\\Software\\zarnWERK\\AZUW";

// The braces fill kind, dword, text, real and currency in that order; the other builders rely on
// the same order.
RegValue DWord(quint32 n) {
    return {RegKind::DWord, n, {}, 0, {}};
}
RegValue Text(const QString& s) {
    return {RegKind::Text, 0, s, 0, {}};
}
// Takes the kind as an argument because Double and DateTime both keep their number in the real
// field.
RegValue Real(RegKind kind, double d) {
    return {kind, 0, {}, d, {}};
}
// The argument counts ten-thousandths: -123456789 is the amount -12345.6789.
RegValue Curr(qint64 c) {
    return {RegKind::Currency, 0, {}, 0, Money::FromScaled(c)};
}

// Compares the fields the kind does not use as well, so a leftover in one of them counts as a
// difference. Only NaN is unequal to itself, hence the last clause, which lets two NaN values pass
// as the same.
bool SameValue(const RegValue& a, const RegValue& b) {
    return a.kind == b.kind && a.dword == b.dword && a.text == b.text && a.currency == b.currency &&
           (a.real == b.real || (a.real != a.real && b.real != b.real));
}

} // namespace

TEST(RegistryStore, EveryKindRoundTripsAndTheFileReadsAsText) {
    TempFolder tmp;
    RegistryStore store(tmp.file("cfg/registry.ini"));
    // The values sit at the edges of their kinds: 0xFFFFFFFF is the largest 32-bit number and the
    // two currency limits are the ends of qint64. The texts carry quotes, a backslash, a line
    // break and umlauts, which the file has to hold on one line. The empty name is a value like
    // the others.
    const struct {
        const char* name;
        RegValue value;
    } cases[] = {
        {"use_Fnr", DWord(5)},
        {"Max", DWord(0xFFFFFFFFu)},
        {"Path_Dat", Text("C:\\Daten \"AZU\"\r\nzweite Zeile äöü")},
        {"Leer", Text("")},
        {"Satz", Real(RegKind::Double, 0.1)},
        {"Klein", Real(RegKind::Double, -1.5e-300)},
        {"Saldo", Curr(-123456789)},
        {"Gross", Curr(std::numeric_limits<qint64>::max())},
        {"Kleinst", Curr(std::numeric_limits<qint64>::min())},
        {"Datum", Real(RegKind::DateTime, 45292.5)},
        {"mit \"Zeichen\" \\ =", DWord(1)},
        {"", Text("Standardwert")},
    };
    // All values are written before the first one is read, so a later write that damaged an
    // earlier value would show.
    for (const auto& c : cases)
        store.WriteValue(kKey, c.name, c.value);
    for (const auto& c : cases) {
        const auto read = store.ReadValue(kKey, c.name);
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_TRUE(SameValue(*read, c.value)) << c.name;
    }
    // Values stand in the order they were written. Doubles get 17 significant digits, enough to
    // read back the identical number, which is why 0.1 appears as 0.10000000000000001. Currency is
    // printed with four decimals, so the largest qint64, 9223372036854775807, ends in .5807.
    EXPECT_EQ(ReadFile(store.FilePath()).toStdString(),
              "; zarnWERK registry of the current user: keys and typed values\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\zarnWERK\\AZUW]\n"
              "\"use_Fnr\"=dword:5\n"
              "\"Max\"=dword:4294967295\n"
              "\"Path_Dat\"=sz:\"C:\\\\Daten \\\"AZU\\\"\\r\\nzweite Zeile äöü\"\n"
              "\"Leer\"=sz:\"\"\n"
              "\"Satz\"=double:0.10000000000000001\n"
              "\"Klein\"=double:-1.5000000000000001e-300\n"
              "\"Saldo\"=currency:-12345.6789\n"
              "\"Gross\"=currency:922337203685477.5807\n"
              "\"Kleinst\"=currency:-922337203685477.5808\n"
              "\"Datum\"=datetime:45292.5\n"
              "\"mit \\\"Zeichen\\\" \\\\ =\"=dword:1\n"
              "\"\"=sz:\"Standardwert\"\n");
    // Nothing but the store and its lock file: the temporary file of each write is gone.
    EXPECT_EQ(QDir(tmp.file("cfg")).entryList(QDir::Files | QDir::Hidden),
              QStringList({"registry.ini", "registry.ini.lock"}));
}

TEST(RegistryStore, KeyPathsAndValueNamesIgnoreCase) {
    TempFolder tmp;
    RegistryStore store(tmp.file("registry.ini"));
    store.WriteValue("HKEY_CURRENT_USER\\Software\\zarnWERK\\AZUw\\", "Path_Dat", Text("a"));
    // Besides the case, this path differs by a doubled backslash and the one above by a trailing
    // one; neither makes it another key.
    store.WriteValue("hkey_current_user\\\\SOFTWARE\\ZARNWERK\\azuw", "PATH_DAT", Text("b"));
    EXPECT_EQ(store.ValueNames(kKey), QStringList({"Path_Dat"})) << "one value, first spelling kept";
    EXPECT_EQ(store.ReadValue("HKEY_CURRENT_USER\\software\\Zarnwerk\\AZUW", "path_dat")->text, "b");
    // A parent of a written key exists without having been created itself.
    EXPECT_TRUE(store.KeyExists("HKEY_CURRENT_USER\\SOFTWARE"));
    // AZU is only the beginning of AZUW, so paths have to be matched by whole parts and not by
    // prefix.
    EXPECT_FALSE(store.KeyExists("HKEY_CURRENT_USER\\Software\\zarnWERK\\AZU"));
}

TEST(RegistryStore, ReadingNeverCreatesTheKeyOrTheFile) {
    TempFolder tmp;
    RegistryStore store(tmp.file("cfg/registry.ini"));
    EXPECT_FALSE(store.ReadValue(kKey, "x").has_value());
    EXPECT_FALSE(store.KeyExists(kKey));
    EXPECT_FALSE(store.DeleteKey(kKey));
    EXPECT_FALSE(store.DeleteValue(kKey, "x"));
    // Looks at the folder and not just the file, so that a lock file or an empty folder left by
    // the four calls above would show too.
    EXPECT_FALSE(QDir(tmp.file("cfg")).exists());
    store.WriteValue(kKey, "x", DWord(1));
    // Repeated with a store that now has content: asking for a sub key below an existing key must
    // not create it either.
    EXPECT_FALSE(store.ReadValue(kKey + "\\Sub", "x").has_value());
    EXPECT_FALSE(store.KeyExists(kKey + "\\Sub"));
}

TEST(RegistryStore, SubKeysAreListedAndDeletedWithEverythingBelow) {
    TempFolder tmp;
    RegistryStore store(tmp.file("registry.ini"));
    // "Fenster" gets no value of its own; it exists only through the keys below it.
    store.WriteValue(kKey + "\\Fenster\\FmBuch", "Left", DWord(10));
    store.WriteValue(kKey + "\\Fenster\\FmBuch\\Spalten", "Breite", DWord(80));
    store.WriteValue(kKey + "\\Fenster\\FmWahl", "Left", DWord(20));
    // A key without values has to be stored as well, or it would be missing from the list below.
    store.CreateKey(kKey + "\\Leer");
    store.WriteValue(kKey, "bleibt", DWord(1));
    // Only direct children are listed: "Fenster" appears once although three written paths run
    // through it, and "FmBuch" not at all.
    EXPECT_EQ(store.SubKeyNames(kKey), QStringList({"Fenster", "Leer"}));
    EXPECT_EQ(store.SubKeyNames(kKey + "\\fenster"), QStringList({"FmBuch", "FmWahl"}));
    EXPECT_TRUE(store.KeyExists(kKey + "\\Leer"));

    EXPECT_TRUE(store.DeleteKey(kKey + "\\FENSTER\\fmbuch"));
    EXPECT_FALSE(store.KeyExists(kKey + "\\Fenster\\FmBuch"));
    EXPECT_FALSE(store.KeyExists(kKey + "\\Fenster\\FmBuch\\Spalten"));
    // The sibling under the same parent must survive the deletion of "FmBuch" and its "Spalten".
    EXPECT_EQ(store.ReadValue(kKey + "\\Fenster\\FmWahl", "Left")->dword, 20u);
    EXPECT_TRUE(store.DeleteValue(kKey, "BLEIBT"));
    EXPECT_FALSE(store.ReadValue(kKey, "bleibt").has_value());
    EXPECT_TRUE(store.KeyExists(kKey)) << "deleting its last value leaves the key";
    EXPECT_FALSE(store.DeleteKey("HKEY_CURRENT_USER")) << "a root stays";
}

TEST(RegistryStore, DamagedStoreReadsEmptyAndIsKeptAsideOnTheNextWrite) {
    TempFolder tmp;
    const QString path = tmp.file("registry.ini");
    // On its own this is a readable store with x = 1. Most cases add one bad line to it, which
    // shows that a single bad line makes the whole file count as damaged.
    const QByteArray valid = "[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n";
    // The junk needs its explicit length of 5, since it begins with a zero byte that would
    // otherwise end the text. 4294967296 is one more than a dword can hold, and 1.5 lacks the four
    // decimals in which the store writes currency.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"binary junk", QByteArray("\x00\x01\x02\xff\xfe", 5)},
        {"invalid UTF-8", valid + "\"t\"=sz:\"\xfc\"\n"},
        {"unknown kind", valid + "\"y\"=qword:1\n"},
        {"value before any key", "\"x\"=dword:1\n" + valid},
        {"number too big", valid + "\"y\"=dword:4294967296\n"},
        {"unterminated text", valid + "\"y\"=sz:\"abc\n"},
        {"bad currency", valid + "\"y\"=currency:1.5\n"},
        {"half a line", valid + "\"y\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty folder. A ".bad" file left by the case before would send
        // the next backup to another name.
        QDir(tmp.path()).removeRecursively();
        QDir().mkpath(tmp.path());
        WriteFile(path, c.content);
        RegistryStore store(path);
        EXPECT_TRUE(store.IsDamaged());
        EXPECT_FALSE(store.ReadValue("HKEY_CURRENT_USER\\A", "x").has_value());
        // The write moves the damaged file aside and starts a new one that holds only this value,
        // so the readable x is not carried over.
        store.WriteValue("HKEY_CURRENT_USER\\B", "neu", DWord(7));
        EXPECT_EQ(ReadFile(path + ".bad"), c.content) << "kept byte for byte";
        EXPECT_FALSE(store.IsDamaged());
        EXPECT_EQ(store.ReadValue("HKEY_CURRENT_USER\\B", "neu")->dword, 7u);
        EXPECT_FALSE(store.ReadValue("HKEY_CURRENT_USER\\A", "x").has_value());
    }
}

TEST(RegistryStore, EarlierBackupsAreNotOverwritten) {
    TempFolder tmp;
    const QString path = tmp.file("registry.ini");
    WriteFile(path + ".bad", "erste");
    // This text is no valid store, so the write below has to move it aside, and as ".bad" is taken
    // it goes to ".bad2".
    WriteFile(path, "zweite");
    RegistryStore(path).WriteValue(kKey, "x", DWord(1));
    EXPECT_EQ(ReadFile(path + ".bad"), "erste");
    EXPECT_EQ(ReadFile(path + ".bad2"), "zweite");
}

TEST(RegistryStore, UnreadableStoreReadsEmptyAndIsMovedAsideOnWrite) {
    TempFolder tmp;
    const QString path = tmp.file("registry.ini");
    QDir().mkpath(path + "/inhalt"); // a folder in the store's place cannot be read as a file
    RegistryStore store(path);
    EXPECT_TRUE(store.IsDamaged());
    EXPECT_FALSE(store.ReadValue(kKey, "x").has_value());
    store.WriteValue(kKey, "x", DWord(3));
    // The folder is moved together with what it contains, not emptied or replaced.
    EXPECT_TRUE(QDir(path + ".bad/inhalt").exists());
    EXPECT_EQ(store.ReadValue(kKey, "x")->dword, 3u);
}

TEST(RegistryStore, StoreThatCannotBeWrittenRaisesAMessage) {
    TempFolder tmp;
    // A plain file where the folder should be makes the write fail for every user, root included,
    // which missing permissions would not.
    WriteFile(tmp.file("datei"), "kein Ordner");
    RegistryStore store(tmp.file("datei/registry.ini"));
    try {
        store.WriteValue(kKey, "x", DWord(1));
        FAIL() << "no exception";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), QString("Die Einstellungen können nicht in \"%1\" gespeichert werden")
                                   .arg(tmp.file("datei/registry.ini")));
    }
    EXPECT_THROW(store.WriteValue("HKEY_CURRENT_USER\\a\nb", "x", DWord(1)), AppException);
}

TEST(RegistryStore, AFullDiskKeepsTheStoredValues) {
    TempFolder tmp;
    const QString path = tmp.file("registry.ini");
    RegistryStore store(path);
    store.WriteValue(kKey, "x", DWord(1));
    const QByteArray before = ReadFile(path);
    {
        // The limit is confined to this block, so it no longer applies when the file is read back.
        testsupport::FileSizeLimit full(0);
        EXPECT_THROW(store.WriteValue(kKey, "y", DWord(2)), AppException);
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(store.ReadValue(kKey, "x")->dword, 1u);
    // The same store object is asked, so a value whose write failed must not linger in memory
    // either.
    EXPECT_FALSE(store.ReadValue(kKey, "y").has_value());
}

TEST(RegistryStore, DefaultFileFollowsTheEnvironment) {
    TempFolder tmp;
    // HOME is set for the whole test, but decides only once both other variables are gone.
    ScopedEnv home("HOME", tmp.path() + "home");
    {
        // With all three variables set, AZU_CONFIG_HOME wins, and its folder is used directly,
        // without the "zarnWERK" level the other two get.
        ScopedEnv azu("AZU_CONFIG_HOME", tmp.path() + "azu");
        ScopedEnv xdg("XDG_CONFIG_HOME", tmp.path() + "xdg");
        EXPECT_EQ(RegistryStore::DefaultFilePath(), tmp.path() + "azu/registry.ini");
    }
    // Removes the variable for the rest of the test, so that a value in the tester's own
    // environment cannot decide the result.
    ScopedEnv azu("AZU_CONFIG_HOME", std::nullopt);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", tmp.path() + "xdg");
        EXPECT_EQ(RegistryStore::DefaultFilePath(), tmp.path() + "xdg/zarnWERK/registry.ini");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(RegistryStore::DefaultFilePath(), tmp.path() + "home/.config/zarnWERK/registry.ini");
}

// The store's file reaches the disk before it has its name, its folder after; a disk that cannot sync it
// fails the write, and the file stays as it was.
TEST(RegistryStore, AWriteIsSyncedBeforeItIsNamedAndAFailedSyncIsAnError) {
    TempFolder tmp;
    RegistryStore store(tmp.file("registry.ini"));
    EXPECT_EQ(testsupport::SyncOrderOf({store.FilePath()}, [&] { store.WriteValue(kKey, "a", DWord(1)); }),
              QStringList{"durable"});
    const QByteArray before = ReadFile(store.FilePath());
    QString error;
    {
        // Syncing fails only inside this block, and the message is kept in a variable declared
        // outside it to be compared afterwards.
        testsupport::FailingSync failing(tmp.path());
        error = testsupport::ErrorOf([&] { store.WriteValue(kKey, "a", DWord(2)); });
    }
    // The sentence about the settings comes first, then the cause from the file layer. Both
    // arguments go into one arg call, which replaces them in a single pass, so a percent sign in
    // the path is not taken for a placeholder.
    EXPECT_EQ(error,
              QString("Die Einstellungen können nicht in \"%1\" gespeichert werden:\nDie Datei '%1' kann "
                      "nicht geschrieben werden: %2")
                  .arg(store.FilePath(), SystemErrorText(EIO)));
    EXPECT_EQ(ReadFile(store.FilePath()), before);
}
