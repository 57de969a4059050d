/*
 * Writes typed values to the registry store and to INI files and reads them back, where the
 * default passed to a read also decides the type asked for. The two sides differ on a misfit: a
 * registry read throws, an INI read gives the default. The registry store is itself a file,
 * StoreFile(), so several tests compare its bytes before and after to show that a refused call
 * wrote nothing. GetRegKey() and INI calls without a section depend on the program started last,
 * which StartAs changes.
 */
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/settings/RegistryStore.h"
#include "platform/system/Format.h"
#include "support/ProgramFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QPoint>

using testsupport::ReadFile;
using testsupport::WriteFile;

using RegIniTest = ProgramFixture;

namespace {

// The store wants the root's name in front of the key, while the Reg functions take the root as a
// separate argument. The root is fixed here, so a key written under RegLocalMachine is not found
// this way.
bool KeyExists(const QString& key) {
    return settings::RegistryStore().KeyExists("HKEY_CURRENT_USER\\" + key);
}

} // namespace

// The key uses the first four letters of the executable name in capitals, so WUTw has a registry
// key of its own although it shares the INI section of AZU. It ends in a backslash, which lets the
// tests append sub-keys directly.
TEST_F(RegIniTest, RegistryKeyOfTheProgram) {
    EXPECT_EQ(GetRegKey(), "Software\\zarnWERK\\AZUW\\");
    StartAs("WUTw.exe");
    EXPECT_EQ(GetRegKey(), "Software\\zarnWERK\\WUTW\\");
}

TEST_F(RegIniTest, EveryValueTypeRoundTripsThroughTheRegistry) {
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 30));
    // The values sit at the edges of their kinds: 4000000000u is above the largest int, the
    // smallest int has no positive counterpart, and the text holds backslashes, quotes, an umlaut
    // and a line break, which a text store must escape or encode.
    const QVariant cases[] = {
        42,
        -1,
        std::numeric_limits<int>::min(),
        4000000000u,
        QVariant::fromValue<short>(-7),
        QVariant::fromValue<qint64>(123456),
        true,
        false,
        0.1,
        -1.5e300,
        QVariant::fromValue(2.5f),
        Money::FromScaled(-123456789).ToVariant(),
        Money::FromScaled(std::numeric_limits<qint64>::max()).ToVariant(),
        when,
        QString("C:\\Daten\\AZU \"Ä\"\r\nzweite Zeile"),
        QString(""),
    };
    // Everything is written before anything is read, so a value that overwrote another would show.
    // Both loops count the names v0, v1 and so on in the same order, which is why i goes back to 0
    // in between.
    int i = 0;
    for (const QVariant& v : cases)
        WriteRegValue(RegDefaultRoot, GetRegKey(), QString("v%1").arg(i++), v);
    i = 0;
    for (const QVariant& v : cases) {
        const QString name = QString("v%1").arg(i++);
        // The default has the written type but another value, so only a real read gives v back.
        QVariant def = v.metaType().id() == QMetaType::QString ? QVariant(QString("anders"))
                       : v.metaType().id() == QMetaType::QDateTime
                           ? QVariant(QDateTime(QDate(2000, 1, 1), QTime()))
                       : v.metaType().id() == QMetaType::Bool         ? QVariant(!v.toBool())
                       : v.metaType() == QMetaType::fromType<Money>() ? Money::FromScaled(1).ToVariant()
                                                                      : QVariant(int(99));
        // The remaining types are numbers. Their default starts as int 99 and is converted to the
        // written type, so the short -7 is read with a short 99 and not with an int.
        if (v.metaType().id() != QMetaType::QString && v.metaType().id() != QMetaType::QDateTime &&
            v.metaType().id() != QMetaType::Bool && v.metaType() != QMetaType::fromType<Money>())
            def.convert(v.metaType());
        const QVariant read = ReadRegValue(RegDefaultRoot, GetRegKey(), name, def);
        // The type is checked separately because QVariant compares numbers of different types by
        // value: an int 42 would equal a double 42.0 and hide a wrong type.
        EXPECT_EQ(read.metaType(), v.metaType()) << name.toStdString();
        if (v.metaType() == QMetaType::fromType<Money>())
            EXPECT_EQ(read.value<Money>(), v.value<Money>());
        else
            EXPECT_EQ(read, v) << name.toStdString();
    }
}

TEST_F(RegIniTest, BooleanReadsAsTrueOrAsOne) {
    WriteRegValue(RegDefaultRoot, GetRegKey(), "Hint", true);
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "Hint", false), QVariant(true));
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "Hint", 0), QVariant(1));
    WriteRegValue(RegDefaultRoot, GetRegKey(), "Hint", false);
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "Hint", true), QVariant(false));
    // 5 is neither 0 nor 1: read as a truth value, a stored number counts as true when it is not
    // zero.
    WriteRegValue(RegDefaultRoot, GetRegKey(), "Zahl", 5);
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "Zahl", false), QVariant(true));
}

TEST_F(RegIniTest, KeysAndNamesIgnoreCase) {
    WriteRegValue(RegDefaultRoot, "Software\\zarnWERK\\AZUw\\", "Path_Dat", QString("/daten"));
    // The read also names another root constant than the write. RegDefaultRoot and RegCurrentUser
    // lead to the same place.
    EXPECT_EQ(ReadRegValue(RegCurrentUser, "SOFTWARE\\ZARNWERK\\azuw", "PATH_DAT", QString()), "/daten");
}

TEST_F(RegIniTest, ReadingAMissingValueGivesTheDefaultAndCreatesNothing) {
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey() + "Neu", "x", 17), 17);
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "x", QString("d")), "d");
    EXPECT_FALSE(QFileInfo::exists(StoreFile()));
    // The first reads ran without any store file. This write makes the file and the program's key,
    // so the next read meets an existing store that lacks only the sub-key, and must not add it
    // either.
    WriteRegValue(RegDefaultRoot, GetRegKey(), "da", 1);
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey() + "Neu", "x", 17), 17);
    EXPECT_FALSE(KeyExists(GetRegKey() + "Neu"));
}

TEST_F(RegIniTest, StoredKindMustFitTheDefault) {
    WriteRegValue(RegDefaultRoot, GetRegKey(), "Text", QString("12"));
    WriteRegValue(RegDefaultRoot, GetRegKey(), "Zahl", 12);
    // Money counts in ten-thousandths: 15000 is the amount 1.5, which the read as a floating value
    // below gives back.
    WriteRegValue(RegDefaultRoot, GetRegKey(), "Betrag", Money::FromScaled(15000).ToVariant());
    const struct {
        const char* name;
        QVariant def;
    } bad[] = {{"Text", 0},   {"Text", false}, {"Text", 0.0},        {"Zahl", QString()},
               {"Zahl", 0.0}, {"Betrag", 0},   {"Betrag", QString()}};
    for (const auto& c : bad) {
        try {
            ReadRegValue(RegDefaultRoot, GetRegKey(), c.name, c.def);
            // Reached only when the read did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.name << " read as " << c.def.typeName();
        } catch (const AppException& e) {
            EXPECT_EQ(e.message(), QString("Ungültiger Datentyp für '%1'").arg(c.name));
        }
    }
    // The three 8-byte kinds read as each other by value.
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "Betrag", 0.0), QVariant(1.5));
    // 0.12345 is 1234.5 ten-thousandths and reads as 1235: the fifth decimal is rounded, not cut
    // off.
    WriteRegValue(RegDefaultRoot, GetRegKey(), "Satz", 0.12345);
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "Satz", Money().ToVariant()).value<Money>(),
              Money::FromScaled(1235));
}

TEST_F(RegIniTest, UnsupportedTypesAndOversizedIntegers) {
    // The key is made although the value's type is not supported, so it stays behind without
    // values, and the read below finds nothing and returns its default.
    WriteRegValue(RegDefaultRoot, GetRegKey() + "Neu", "Punkt", QPoint(1, 2));
    EXPECT_TRUE(KeyExists(GetRegKey() + "Neu")) << "the key is made";
    EXPECT_TRUE(settings::RegistryStore().ValueNames("HKEY_CURRENT_USER\\" + GetRegKey() + "Neu").isEmpty())
        << "a value of another type writes nothing";
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey() + "Neu", "Punkt", QPoint(3, 4)),
              QVariant(QPoint(3, 4)));
    // Integers are stored in 32 bits, and what neither the signed nor the unsigned range holds is
    // refused. This value is one above the largest unsigned number, 4294967295; the next is one
    // below the smallest signed one, -2147483648.
    EXPECT_THROW(WriteRegValue(RegDefaultRoot, GetRegKey(), "Gross", QVariant::fromValue<qint64>(1LL << 32)),
                 AppException);
    EXPECT_THROW(
        WriteRegValue(RegDefaultRoot, GetRegKey(), "Klein", QVariant::fromValue<qint64>(-(1LL << 31) - 1)),
        AppException);
    WriteRegValue(RegDefaultRoot, GetRegKey(), "Gerade", QVariant::fromValue<qint64>(0xFFFFFFFFLL));
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "Gerade", 0u), QVariant(0xFFFFFFFFu));
    // The stored bits carry no sign of their own: 0xFFFFFFFF reads as 4294967295 with an unsigned
    // default and as -1 with a signed one.
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "Gerade", 0), QVariant(-1));
}

// The three 8-byte kinds read as each other only where the value fits the kind asked for; what does not fit
// is refused with a message instead of turning into a wrong amount or date.
TEST_F(RegIniTest, EightByteValuesReadAsAnotherKindOnlyWhereTheyFit) {
    const QVariant money = Money().ToVariant();
    const QVariant date = QDateTime();
    // In ten-thousandths this is 922337203685477.5807, an amount with 15 digits before the decimal
    // point.
    const qint64 maxScaled = std::numeric_limits<qint64>::max();
    // Dates count days from 30 December 1899 with the time as the fraction: 452925000
    // ten-thousandths are 45292.5, noon on 1 January 2024. Before that day the fraction still runs
    // forward, so -657434.5 is noon on day -657434, not half a day earlier. For amounts the bound
    // 9.2e14 is itself refused, while 919999999999999.0 passes as 9199999999999990000
    // ten-thousandths, just within 64 bits.
    const struct {
        const char* name;
        QVariant stored;
        QVariant def;
        std::optional<QVariant> read; // nothing: "Ungültiger Datentyp"
    } cases[] = {
        {"largest amount as amount", Money::FromScaled(maxScaled).ToVariant(), money,
         Money::FromScaled(maxScaled).ToVariant()},
        {"15-digit amount as date", Money::FromScaled(maxScaled).ToVariant(), date, std::nullopt},
        {"15-digit negative amount as date", Money::FromScaled(-maxScaled).ToVariant(), date, std::nullopt},
        {"amount 45292.5 as date", Money::FromScaled(452925000).ToVariant(), date,
         QDateTime(QDate(2024, 1, 1), QTime(12, 0))},
        {"15-digit floating value as amount", 999999999999999.0, money, std::nullopt},
        {"floating value 9.2e14 as amount", 9.2e14, money, std::nullopt},
        {"floating value below 9.2e14 as amount", 919999999999999.0, money,
         Money::FromScaled(9199999999999990000).ToVariant()},
        {"huge floating value as date", 1e300, date, std::nullopt},
        {"not a number as date", qQNaN(), date, std::nullopt},
        {"not a number as amount", qQNaN(), money, std::nullopt},
        {"last day of year 9999 as date", 2958465.5, date, QDateTime(QDate(9999, 12, 31), QTime(12, 0))},
        {"first day after year 9999 as date", 2958466.0, date, std::nullopt},
        {"first day of year 100 as date", -657434.5, date, QDateTime(QDate(100, 1, 1), QTime(12, 0))},
        {"day before year 100 as date", -657435.0, date, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is written in each round with another kind of value, so a write has to
        // replace the stored kind along with the value.
        WriteRegValue(RegDefaultRoot, GetRegKey(), "Wert", c.stored);
        if (!c.read) {
            EXPECT_EQ(testsupport::ErrorOf([&] { ReadRegValue(RegDefaultRoot, GetRegKey(), "Wert", c.def); }),
                      "Ungültiger Datentyp für 'Wert'");
            continue;
        }
        const QVariant read = ReadRegValue(RegDefaultRoot, GetRegKey(), "Wert", c.def);
        // Stops here on a wrong type, since value<Money>() on another type could yield a default
        // amount and compare misleadingly.
        ASSERT_EQ(read.metaType(), c.def.metaType());
        if (c.def.metaType() == QMetaType::fromType<Money>())
            EXPECT_EQ(read.value<Money>(), c.read->value<Money>());
        else
            EXPECT_EQ(read.toDateTime(), c.read->toDateTime());
    }
}

// A date the registry's date-time values cannot hold is refused before anything is written.
TEST_F(RegIniTest, DatesOutsideTheYears100To9999AreNotWritten) {
    // A valid date is stored first, so that a refused write would have something to damage; the
    // last check reads it back.
    WriteRegValue(RegDefaultRoot, GetRegKey(), "Datum", QDateTime(QDate(2024, 6, 15), QTime(8, 0)));
    const QByteArray before = ReadFile(StoreFile());
    // 10000 and 99 lie directly outside the range on either side, and -5 is a year before the
    // common era.
    for (const QDate& day : {QDate(10000, 1, 1), QDate(99, 12, 31), QDate(-5, 1, 1)}) {
        SCOPED_TRACE(day.year());
        EXPECT_TRUE(testsupport::ErrorOf([&] {
                        WriteRegValue(RegDefaultRoot, GetRegKey(), "Datum", QDateTime(day, QTime(0, 0)));
                    }).startsWith("Der Wert "));
        EXPECT_EQ(ReadFile(StoreFile()), before);
    }
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "Datum", QDateTime()).toDateTime(),
              QDateTime(QDate(2024, 6, 15), QTime(8, 0)));
}

TEST_F(RegIniTest, SettingsWritesMakeAFolderThatWentAway) {
    // Without the removal the write would find the folder the start made, and the test would prove
    // nothing.
    ASSERT_TRUE(QDir(PathRec.ParamDir).removeRecursively());
    WriteParamIni("_SortFNr", false, "ZARN.INI");
    EXPECT_EQ(ReadParamIni("_SortFNr", true, "ZARN.INI"), false);
    EXPECT_EQ(ReadFile(PathRec.ParamDir + "ZARN.INI"), "[AZU]\r\n_SortFNr=0\r\n");
}

TEST_F(RegIniTest, RootsAreSeparateAndUnknownRootsMeanTheCurrentUser) {
    WriteRegValue(RegLocalMachine, GetRegKey(), "Wo", QString("Maschine"));
    // 99 is no known root. Key and name equal those of the write before, so if both landed in one
    // place the text "Maschine" would be lost.
    WriteRegValue(99, GetRegKey(), "Wo", QString("Benutzer"));
    EXPECT_EQ(ReadRegValue(RegLocalMachine, GetRegKey(), "Wo", QString()), "Maschine");
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "Wo", QString()), "Benutzer");
    EXPECT_EQ(ReadRegValue(RegCurrentUser, GetRegKey(), "Wo", QString()), "Benutzer");
}

TEST_F(RegIniTest, DeleteRegKeyRemovesTheSubKeyWithEverythingBelow) {
    WriteRegValue(RegDefaultRoot, GetRegKey() + "Fenster\\FmBuch", "Left", 10);
    WriteRegValue(RegDefaultRoot, GetRegKey() + "Fenster\\FmBuch\\Grid", "Breite", 80);
    WriteRegValue(RegDefaultRoot, GetRegKey() + "Fenster\\FmWahl", "Left", 20);
    // The parent key and the sub-key to remove are passed separately, both in another case than
    // they were written. Its neighbour FmWahl must survive.
    DeleteRegKey(RegDefaultRoot, GetRegKey() + "fenster", "FMBUCH");
    EXPECT_FALSE(KeyExists(GetRegKey() + "Fenster\\FmBuch"));
    EXPECT_FALSE(KeyExists(GetRegKey() + "Fenster\\FmBuch\\Grid"));
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey() + "Fenster\\FmWahl", "Left", 0), 20);
    // A key that cannot be opened is left alone, and so is the store.
    const QByteArray before = ReadFile(StoreFile());
    DeleteRegKey(RegDefaultRoot, "Software\\Fehlt", "FmWahl");
    // An empty sub-key name must not be taken as the parent itself, or all of Fenster would go.
    DeleteRegKey(RegDefaultRoot, GetRegKey() + "Fenster", "");
    EXPECT_EQ(ReadFile(StoreFile()), before);
}

TEST_F(RegIniTest, UnreadableStoreGivesDefaults) {
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The literal is split after \x7f because the E that follows is a hex digit and would be read
    // as part of the escape.
    WriteFile(StoreFile(), QByteArray("\x7f"
                                      "ELF\x02\x01\x01\x00 kein Text",
                                      16));
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "use_Fnr", 1), 1);
    WriteRegValue(RegDefaultRoot, GetRegKey(), "use_Fnr", 3);
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "use_Fnr", 1), 3);
    // The write started a new store, and the 16 unreadable bytes were kept beside it under another
    // name instead of being overwritten.
    EXPECT_EQ(ReadFile(StoreFile() + ".bad").size(), 16);
}

TEST_F(RegIniTest, ParamIniRoundTripsInTheKindSection) {
    WriteParamIni("Jahr", 2024, "ZARN.INI");
    WriteParamIni("Satz", 1.5, "ZARN.INI");
    WriteParamIni("Hint", true, "ZARN.INI");
    WriteParamIni("Aus", false, "ZARN.INI");
    WriteParamIni("Path_Dat", QString("D:\\Daten\\AZU"), "ZARN.INI");
    WriteParamIni("Betrag", Money::FromScaled(1).ToVariant(), "ZARN.INI"); // not an INI type: nothing
    // The exact bytes fix the format: lines in the order of writing, CR LF ends, a decimal comma,
    // truth values as 1 and 0, backslashes unescaped, and no line at all for the amount.
    EXPECT_EQ(ReadFile(PathRec.ParamDir + "ZARN.INI"),
              "[AZU]\r\nJahr=2024\r\nSatz=1,5\r\nHint=1\r\nAus=0\r\nPath_Dat=D:\\Daten\\AZU\r\n");
    EXPECT_EQ(ReadParamIni("JAHR", 0, "zarn.ini"), 2024);
    EXPECT_EQ(ReadParamIni("satz", 0.0, "ZARN.INI"), 1.5);
    EXPECT_EQ(ReadParamIni("Hint", false, "ZARN.INI"), true);
    EXPECT_EQ(ReadParamIni("Aus", true, "ZARN.INI"), false);
    EXPECT_EQ(ReadParamIni("Hint", 0, "ZARN.INI"), 1);
    EXPECT_EQ(ReadParamIni("path_dat", QString(), "ZARN.INI"), "D:\\Daten\\AZU");
    EXPECT_EQ(ReadParamIni("Fehlt", QString("Vorgabe"), "ZARN.INI"), "Vorgabe");
    // The amount was never written, so this is a missing key and the default comes back, not an
    // error as in the registry.
    EXPECT_EQ(ReadParamIni("Betrag", 7, "ZARN.INI"), 7);

    StartAs("WUTw");
    EXPECT_EQ(ReadParamIni("Jahr", 0, "ZARN.INI"), 2024) << "the test kind uses the AZU section";
}

TEST_F(RegIniTest, EmptyTextGivesTheDefaultUnlessKeptEmpty) {
    WriteParamIni("Leer", QString(""), "ZARN.INI");
    EXPECT_EQ(ReadParamIni("Leer", QString("Vorgabe"), "ZARN.INI"), "Vorgabe");
    // The last argument keeps an empty text apart from a missing one. It helps only text: the next
    // read asks for a number, an empty text is none, and the default 5 is returned all the same.
    EXPECT_EQ(ReadParamIni("Leer", QString("Vorgabe"), "ZARN.INI", true), "");
    EXPECT_EQ(ReadParamIni("Leer", 5, "ZARN.INI", true), 5);
    const QString file = Home("001/DAT001.INI");
    WriteIniValue(file, "Leer", QString(""));
    EXPECT_EQ(ReadIniValue(file, "Leer", QString("Vorgabe")), "") << "ReadIniValue keeps an empty text";
    EXPECT_EQ(ReadIniValue(file, "Fehlt", QString("Vorgabe")), "Vorgabe");
}

TEST_F(RegIniTest, ValuesThatDoNotReadAsTheDefaultsTypeGiveTheDefault) {
    const QString file = Home("x.ini");
    WriteFile(file, "[AZU]\r\nText=abc\r\nZwei=2\r\nPunkt=1.5\r\nRiesig=99999999999\r\nMinus= -3 \r\n");
    // Each stored text must fit the default's type completely. 99999999999 is too large for an int
    // and gives the default 1, yet reads in full as a 64-bit number. The blanks around -3 are
    // ignored, but an unsigned default refuses the sign and gives 0.
    const struct {
        const char* key;
        QVariant def;
        QVariant expected;
    } cases[] = {
        {"Text", 7, 7},
        {"Text", 2.5, 2.5},
        {"Text", true, true},
        {"Zwei", false, true},
        {"Zwei", 0.0, 2.0},
        {"Punkt", 2.5, 2.5}, // no decimal point in German
        {"Riesig", 1, 1},
        {"Riesig", QVariant::fromValue<qint64>(0), QVariant::fromValue<qint64>(99999999999)},
        {"Minus", 0, -3},
        {"Minus", 0u, 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadIniValue(file, c.key, c.def), c.expected) << c.key << " as " << c.def.typeName();
}

TEST_F(RegIniTest, IniSectionsAndKeysIgnoreCase) {
    const QString file = Home("a.ini");
    WriteIniValue(file, "Breite", 80, "Grid");
    // The second write finds the entry despite its other case and replaces only the value; section
    // and key keep the spelling they were first written in.
    WriteIniValue(file, "BREITE", 90, "GRID");
    EXPECT_EQ(ReadIniValue(file, "breite", 0, "grid"), 90);
    EXPECT_EQ(ReadFile(file), "[Grid]\r\nBreite=90\r\n");
}

TEST_F(RegIniTest, WriteIniValueCreatesTheClientFolder) {
    const QString file = Home("DATEN/007/DAT007.INI");
    // Two folder levels, DATEN and 007, are missing, so the write has to make the whole path and
    // not just the last folder.
    ASSERT_FALSE(QDir(Home("DATEN")).exists());
    WriteIniValue(file, "Monat", 3);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(ReadIniValue(file, "Monat", 0), 3);
    EXPECT_EQ(ReadIniValue(file, "Monat", 0, "AZU"), 3) << "no section means the program kind";
}

TEST_F(RegIniTest, FilesFromWindowsAreFoundWhateverTheirCase) {
    // \xfc is the single-byte form of ü, not UTF-8. The file must be read in that encoding and
    // keep it: the write below adds ö as the single byte \xf6 and leaves the old line as it was.
    WriteFile(Home("daten/001/dat001.ini"), "[AZU]\r\nName=M\xfcller\r\n");
    const QString asNamed = Home("DATEN/001/DAT001.INI");
    EXPECT_EQ(ReadIniValue(asNamed, "name", QString()), QString::fromUtf8("Müller"));
    // The folder and file exist only in small letters. On a file system that tells case apart,
    // taking the name literally would start a second file, and the program would then read one of
    // two.
    WriteIniValue(asNamed, "Ort", QString::fromUtf8("Wörgl"));
    EXPECT_EQ(ReadFile(Home("daten/001/dat001.ini")), "[AZU]\r\nName=M\xfcller\r\nOrt=W\xf6rgl\r\n");
    EXPECT_FALSE(QDir(Home("DATEN")).exists()) << "no second folder in another spelling";
}

TEST_F(RegIniTest, EraseIniSectionRemovesOnlyThatSection) {
    const QString file = Home("a.ini");
    WriteFile(file, "[AZU]\r\na=1\r\n[Grid]\r\nb=2\r\nc=3\r\n[Ende]\r\nd=4\r\n");
    // A section ends at the next header, so the header and both of its entries go, while [Ende]
    // directly behind moves up unchanged.
    EraseIniSection(file, "GRID");
    EXPECT_EQ(ReadFile(file), "[AZU]\r\na=1\r\n[Ende]\r\nd=4\r\n");
    // Erasing from a file that does not exist is no error and must not create it.
    EraseIniSection(Home("fehlt.ini"), "AZU");
    EXPECT_FALSE(QFileInfo::exists(Home("fehlt.ini")));
}
