/*
 * Checks how settings::IniFile reads, changes and saves INI files, comparing raw bytes on disk as
 * well as values. A typical test writes bytes into a temporary folder, loads them through the
 * constructor, changes a key or section, calls Save, and then reads the file or loads it into a
 * second IniFile. That second object matters because the first could answer from its own memory.
 * SetAndSave bundles these steps for one value. The tests together hold one rule: a save alters
 * the lines it was asked to change and leaves order, comments, encoding and line ends alone, and a
 * save that throws leaves what was at the path.
 */
#include "platform/base/AppException.h"
#include "platform/base/SystemErrorText.h"
#include "platform/settings/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QMap>
#include <cerrno>
#include <gtest/gtest.h>

using settings::IniFile;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Sets one value in the file and writes it back.
QByteArray SetAndSave(const QString& path, const QString& section, const QString& key, const QString& value) {
    IniFile ini(path);
    ini.SetValue(section, key, value);
    ini.Save();
    // The raw bytes go back to the caller, not the values IniFile would read, so that encoding,
    // quoting and line ends can be compared too. An exception from Save passes through to the
    // caller.
    return ReadFile(path);
}

} // namespace

TEST(IniFile, KeepsOrderAndAppendsNewKeysAndSections) {
    TempFolder tmp;
    const QString path = tmp.file("ZARN.INI");
    WriteFile(path, "[AZU]\r\nZeta=1\r\nAlpha=2\r\n\r\n[Druck]\r\nRand=10\r\n");
    IniFile ini(path);
    // The names differ from the file's in case only, so the existing line is changed and keeps its
    // own spelling: "Alpha=2" becomes "Alpha=3", with no second key "ALPHA".
    ini.SetValue("azu", "ALPHA", "3");
    // A new key goes after the last key of its section, ahead of the blank line that separates it
    // from the next one. A new section goes to the end of the file, with no blank line put before
    // it.
    ini.SetValue("AZU", "Neu", "4");
    ini.SetValue("Extra", "X", "5");
    ini.Save();
    EXPECT_EQ(ReadFile(path),
              "[AZU]\r\nZeta=1\r\nAlpha=3\r\nNeu=4\r\n\r\n[Druck]\r\nRand=10\r\n[Extra]\r\nX=5\r\n");
    const IniFile again(path);
    EXPECT_EQ(again.Sections(), QStringList({"AZU", "Druck", "Extra"}));
    EXPECT_EQ(again.Keys("azu"), QStringList({"Zeta", "Alpha", "Neu"}));
}

TEST(IniFile, SectionAndKeyNamesIgnoreCaseAlsoBeyondAscii) {
    TempFolder tmp;
    const QString path = tmp.file("a.ini");
    SetAndSave(path, "Größe", "Ärger", "ja");
    const IniFile ini(path);
    // Case is ignored one character at a time. Full Unicode upper-casing would turn ß into SS and
    // make these two names equal.
    EXPECT_EQ(ini.Value("GRÖSSE", "ärger"), std::nullopt) << "ß and SS are different names";
    EXPECT_EQ(ini.Value("GRÖßE", "äRGER"), "ja");
    EXPECT_EQ(ini.Value("größe", "ÄRGER"), "ja");
    EXPECT_TRUE(ini.SectionExists("gRÖßE"));
    // A name must match as a whole: the start of an existing key finds nothing.
    EXPECT_EQ(ini.Value("Größe", "Ärge"), std::nullopt);
}

TEST(IniFile, ValuesAreReadAsWindowsReadsThem) {
    TempFolder tmp;
    const QString path = tmp.file("a.ini");
    WriteFile(path, "[S]\r\nLeer=\r\n  Blank  =  mit Rand  \r\nQuote=\"  innen  \"\r\nDoppelt=erster\r\n"
                    "doppelt=zweiter\r\nGleich=a=b\r\n;Kommentar=nein\r\n");
    const IniFile ini(path);
    // An empty value and a missing key are different answers: "Leer=" gives an empty string,
    // "Fehlt" gives nullopt. Blanks around key and value are dropped, but one pair of enclosing
    // quotes is removed and the blanks inside it stay. Of two equal keys the first wins, even when
    // the second is spelled in another case. Only the first equals sign splits the line, so
    // "Gleich=a=b" gives "a=b".
    const struct {
        const char* key;
        std::optional<QString> value;
    } cases[] = {
        {"Leer", QString("")},          {"Blank", QString("mit Rand")}, {"Quote", QString("  innen  ")},
        {"Doppelt", QString("erster")}, {"Gleich", QString("a=b")},     {"Kommentar", std::nullopt},
        {"Fehlt", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.Value("S", c.key), c.value) << c.key;
}

TEST(IniFile, GarbageLinesAreIgnored) {
    TempFolder tmp;
    const QString path = tmp.file("kaputt.ini");
    const char raw[] =
        "\x00\x01\xff\xfe bin\xe4r\r\n[AZU\r\nohne Gleichheitszeichen\r\n=ohne Name\r\n[AZU]\r\n"
        "\x00\x02\r\nPfad=C:\\Daten\\AZU\r\n]]]\r\nZahl=7\r\n";
    // The length is passed because the first byte is a NUL, at which a plain C string would end;
    // the 1 taken off is the literal's own terminator.
    const QByteArray junk(raw, sizeof raw - 1);
    WriteFile(path, junk);
    IniFile ini(path);
    EXPECT_TRUE(ini.IsLoaded());
    // "[AZU" without its bracket opens nothing, so the keys belong to the later "[AZU]". The line
    // "]]]" does not end that section either, which is why Zahl below it is still found.
    EXPECT_EQ(ini.Value("AZU", "Pfad"), "C:\\Daten\\AZU");
    EXPECT_EQ(ini.Value("AZU", "Zahl"), "7");
    ini.SetValue("AZU", "Zahl", "8");
    ASSERT_NO_THROW(ini.Save());
    // Only the changed line differs; the garbage stays where it was, as Windows leaves it.
    QByteArray expected = junk;
    expected.replace("Zahl=7", "Zahl=8");
    EXPECT_EQ(ReadFile(path), expected);
}

// A line that opens a section name and does not close it is ignored on its own: the line after it keeps
// its meaning. A NUL byte counts for nothing in a name, in the file and in the name asked for alike.
TEST(IniFile, AnUnclosedSectionLineLeavesTheNextLineAlone) {
    TempFolder tmp;
    // A NUL between A and ZU; with the NUL left out, the name is AZU.
    const QString nulInName = QStringLiteral("A") + QChar(0) + QStringLiteral("ZU");
    // Contents with a NUL carry their length of 13 bytes, as the byte array would otherwise end at
    // the NUL. An empty value means that the key is not found before the change.
    const struct {
        const char* name;
        QByteArray content;
        QStringList sections;
        QString section;
        const char* key;
        std::optional<QString> value;
    } cases[] = {
        {"key after a lone [", "[AZU]\r\n[\r\nA=1\r\n", {"AZU"}, "AZU", "A", QString("1")},
        {"section after a lone [",
         "[AZU]\r\n[\r\n[Druck]\r\nB=2\r\n",
         {"AZU", "Druck"},
         "Druck",
         "B",
         QString("2")},
        {"lone [ with blanks", "[AZU]\r\n  [  \r\nC=3\r\n", {"AZU"}, "AZU", "C", QString("3")},
        {"a name closed on the next line is no section",
         "[\r\nAZU]\r\nD=4\r\n",
         {},
         "AZU",
         "D",
         std::nullopt},
        {"lone [ with LF line ends", "[AZU]\n[\nE=5\n", {"AZU"}, "AZU", "E", QString("5")},
        {"lone [ with bare CR line ends", "[AZU]\r[\rF=6\r", {"AZU"}, "AZU", "F", QString("6")},
        {"unclosed name before a key", "[AZU]\r\n[Dru\r\nG=7\r\n", {"AZU"}, "AZU", "G", QString("7")},
        {"a NUL in a section name", QByteArray("[A\0ZU]\r\nH=8\r\n", 13), {"AZU"}, "AZU", "H", QString("8")},
        {"a NUL in the name asked for", "[AZU]\r\nI=9\r\n", {"AZU"}, nulInName, "I", QString("9")},
        {"a NUL in both", QByteArray("[AZ\0U]\r\nJ=1\r\n", 13), {"AZU"}, nulInName, "J", QString("1")},
        {"a NUL in a key name", QByteArray("[AZU]\r\nK\0=2\r\n", 13), {"AZU"}, "AZU", "K", QString("2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop variable is a reference into the array, so its address less the array's start
        // is the case's index: 0.ini, 1.ini and so on. A copy would break this.
        const QString path = tmp.file(QString("%1.ini").arg(&c - cases));
        WriteFile(path, c.content);
        IniFile ini(path);
        EXPECT_EQ(ini.Sections(), c.sections);
        EXPECT_EQ(ini.Value(c.section, c.key), c.value);
        // A change finds the same key the reading found, and touches only its line.
        ini.SetValue(c.section, c.key, "neu");
        ini.Save();
        EXPECT_EQ(IniFile(path).Value(c.section, c.key), "neu");
        // In the case without a value the key's section does not exist yet, so SetValue adds it
        // and there is no old line to replace in the expected bytes.
        if (c.value) {
            const QByteArray line = QByteArray(c.key) + "=" + c.value->toLatin1();
            // (the changed line is written without a NUL in its name)
            const QByteArray withNul = QByteArray(c.key) + QByteArray(1, '\0') + "=" + c.value->toLatin1();
            // The first replace only acts when the key's name holds a NUL: "K\0=2" becomes "K=2",
            // then "K=neu". For "A=1" it finds nothing and the second replace alone makes "A=neu".
            EXPECT_EQ(ReadFile(path),
                      QByteArray(c.content).replace(withNul, line).replace(line, QByteArray(c.key) + "=neu"));
        }
        // Erasing the section takes every line of it, whichever spelling made it.
        IniFile again(path);
        // This holds for the case without a section at the start too, because the SetValue above
        // has created one by now.
        EXPECT_TRUE(again.EraseSection(c.section));
        again.Save();
        EXPECT_FALSE(IniFile(path).SectionExists(c.section));
        EXPECT_EQ(IniFile(path).Value(c.section, c.key), std::nullopt);
    }
}

TEST(IniFile, Windows1252FileIsWrittenBackInItsOwnBytes) {
    TempFolder tmp;
    const QString path = tmp.file("DAT001.INI");
    // ü, €, ß in Windows-1252, one byte the code page leaves free (0x81), CR LF line ends.
    WriteFile(path, "[AZU]\r\nName=M\xfcller \x80 Stra\xdf"
                    "e \x81\r\nOrt=Graz\r\n");
    IniFile ini(path);
    // The single bytes for ü and ß do not form valid UTF-8 here, which leaves Windows-1252 as the
    // reading.
    EXPECT_EQ(ini.FileEncoding(), IniFile::Encoding::Cp1252);
    EXPECT_EQ(ini.Value("AZU", "Name"), QString::fromUtf8("Müller € Straße \u0081"));
    ini.SetValue("AZU", "Ort", "Wörgl");
    ini.Save();
    // The literal is split after \xdf because the letter e is a hex digit too and would be taken
    // into the escape. Only the value of Ort differs from the input, and the free byte 0x81 comes
    // back as it was.
    EXPECT_EQ(ReadFile(path), QByteArray("[AZU]\r\nName=M\xfcller \x80 Stra\xdf"
                                         "e \x81\r\nOrt=W\xf6rgl\r\n"));
}

TEST(IniFile, EncodingAndLineEndsFollowTheFile) {
    TempFolder tmp;
    // The encoding shows in the added text: ö and € are the bytes f6 and 80 in Windows-1252, but
    // c3 b6 and e2 82 ac in UTF-8. One valid multi-byte character or the signature is enough for
    // UTF-8. A last line without an end gets one before the new key, and the new last line then
    // has none.
    const struct {
        const char* name;
        QByteArray before; // empty: no file yet
        QByteArray after;
    } cases[] = {
        {"new file: Windows-1252 and CR LF", "", "[AZU]\r\nOrt=W\xf6rgl \x80\r\n"},
        {"ASCII file counts as Windows-1252", "[AZU]\nA=1\n", "[AZU]\nA=1\nOrt=W\xf6rgl \x80\n"},
        {"UTF-8 file stays UTF-8", "[AZU]\nA=\xc3\xa4\n",
         "[AZU]\nA=\xc3\xa4\nOrt=W\xc3\xb6rgl \xe2\x82\xac\n"},
        {"UTF-8 signature is kept", "\xef\xbb\xbf[AZU]\r\n",
         "\xef\xbb\xbf[AZU]\r\nOrt=W\xc3\xb6rgl \xe2\x82\xac\r\n"},
        {"bare CR line ends stay", "[AZU]\rA=1\r", "[AZU]\rA=1\rOrt=W\xf6rgl \x80\r"},
        {"bare CR: each line is read on its own", "[AZU]\rOrt=alt\rB=2\r[Druck]\rOrt=bleibt\r",
         "[AZU]\rOrt=W\xf6rgl \x80\rB=2\r[Druck]\rOrt=bleibt\r"},
        {"bare CR without a last line end", "[AZU]\rA=1", "[AZU]\rA=1\rOrt=W\xf6rgl \x80"},
        {"LF: each line is read on its own", "[AZU]\nOrt=alt\nB=2\n", "[AZU]\nOrt=W\xf6rgl \x80\nB=2\n"},
    };
    for (const auto& c : cases) {
        // Each case needs a path of its own: the first one expects no file, and a file left by
        // another case would be read and extended instead.
        const QString path = tmp.file(QString("%1.ini").arg(&c - cases));
        if (!c.before.isEmpty())
            WriteFile(path, c.before);
        EXPECT_EQ(SetAndSave(path, "AZU", "Ort", QString::fromUtf8("Wörgl €")), c.after) << c.name;
    }
}

TEST(IniFile, CharactersOutsideTheCodePageAndLineBreaksAreReplaced) {
    TempFolder tmp;
    const QString path = tmp.file("a.ini");
    // The CR LF pair becomes one blank, not two; left in, it would split the value over two lines.
    // U+0161 exists in Windows-1252 as 9a, while U+4E2D does not and becomes a question mark.
    EXPECT_EQ(SetAndSave(path, "AZU", "T", QString::fromUtf8("Zeile 1\r\nZeile 2 \u0161\u4e2d")),
              QByteArray("[AZU]\r\nT=Zeile 1 Zeile 2 \x9a?\r\n"));
}

TEST(IniFile, DeleteKeyAndEraseSection) {
    TempFolder tmp;
    const QString path = tmp.file("a.ini");
    WriteFile(path, "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
    IniFile ini(path);
    // The result tells whether there was something to remove, so the same call returns false the
    // second time. EraseSection below follows the same rule.
    EXPECT_TRUE(ini.DeleteKey("a", "X"));
    EXPECT_FALSE(ini.DeleteKey("a", "X"));
    EXPECT_TRUE(ini.EraseSection("b"));
    EXPECT_FALSE(ini.EraseSection("b"));
    ini.Save();
    EXPECT_EQ(ReadFile(path), "[A]\r\ny=2\r\n");
}

TEST(IniFile, UnreadableFileReadsEmptyAndIsNeverOverwritten) {
    TempFolder tmp;
    const QString path = tmp.file("dir.ini");
    QDir().mkpath(path + "/inside"); // a folder where the file should be cannot be read
    // The constructor does not throw when it cannot read; IsLoaded reports it, and lookups answer
    // as for an empty file. The error comes with Save.
    IniFile ini(path);
    EXPECT_FALSE(ini.IsLoaded());
    EXPECT_EQ(ini.Value("AZU", "x"), std::nullopt);
    ini.SetValue("AZU", "x", "1");
    try {
        ini.Save();
        FAIL() << "no exception";
    } catch (const AppException& e) {
        // The message is compared as a whole: here it ends after the path, with no cause added.
        EXPECT_EQ(e.message(), QString("Die Datei \"%1\" kann nicht geschrieben werden").arg(path));
    }
    EXPECT_TRUE(QDir(path + "/inside").exists());
}

TEST(IniFile, MissingFolderMakesSaveFailWithMessage) {
    TempFolder tmp;
    IniFile ini(tmp.file("fehlt/a.ini"));
    EXPECT_FALSE(ini.IsLoaded());
    // The value is accepted in memory although nothing was loaded. Save then fails, and it does
    // not create the missing folder.
    ini.SetValue("AZU", "x", "1");
    EXPECT_THROW(ini.Save(), AppException);
    EXPECT_FALSE(QDir(tmp.file("fehlt")).exists());
}

TEST(IniFile, CommentsAndBlankLinesSurviveAWrite) {
    TempFolder tmp;
    const QString path = tmp.file("a.ini");
    const QByteArray before =
        "; Einstellungen\r\n\r\n[AZU]\r\n  Pfad = D:\\AZU  \r\n# alt\r\nJahr=2023\r\n\r\n[Ende]\r\n";
    WriteFile(path, before);
    SetAndSave(path, "azu", "JAHR", "2024");
    // The line keeps the spelling "Jahr" although "JAHR" was asked for, and the blanks around
    // "Pfad" and its value stay, though a reader drops them.
    EXPECT_EQ(ReadFile(path), QByteArray(before).replace("Jahr=2023", "Jahr=2024"));
}

TEST(IniFile, ValuesThatWouldReadBackChangedAreQuoted) {
    TempFolder tmp;
    const QString path = tmp.file("a.ini");
    // Without added quotes the outer blanks of the first value would be trimmed and the second
    // would lose its own quotes when read. The third has its quote inside, reads back unchanged
    // and needs none.
    for (const QString& value : {QString("  Rand  "), QString("\"zitiert\""), QString("a\"b")}) {
        SetAndSave(path, "AZU", "T", value);
        EXPECT_EQ(IniFile(path).Value("AZU", "T"), value);
    }
    // All three rounds wrote to the same file, so one line is left: each save replaced the value
    // before it.
    EXPECT_EQ(ReadFile(path), "[AZU]\r\nT=a\"b\r\n");
}

// Damaged bytes: whatever a line is taken for, the reads and the changes take it for the same, and no line
// ever becomes part of a section name. Every section listed reads back a key set in it, and erasing it
// removes it and nothing else.
TEST(IniFile, DamagedLinesAreNeverJoinedToASectionName) {
    TempFolder tmp;
    // A signature counts only at the very start of the file; further on it is part of its line, so
    // "[T]" behind it opens no section and A stays in S. Blanks and tabs around a name are
    // dropped, but a form feed or vertical tab belongs to it: trimming those would merge two
    // sections into one. Where no section is expected, the inner loop does not run.
    const struct {
        const char* name;
        QByteArray content;
        QStringList sections;
    } cases[] = {
        {"a NUL, then a signature and a lone [", QByteArray("\0\xEF\xBB\xBF[=\nn=", 10), {}},
        {"a signature, then a lone [", "\xEF\xBB\xBF[=\nn=\n[S]\nA=1\n", {"S"}},
        {"a signature inside a line", "[S]\n\xEF\xBB\xBF[T]\nA=1\n", {"S"}},
        {"names that differ by a form feed, bare CR line ends",
         "[\x1d\x0c]\rA=1\r[\x1d]\rB=2\r",
         {"\x1d\x0c", "\x1d"}},
        {"names that differ by a vertical tab", "[S\x0b]\nA=1\n[S]\nB=2\n", {"S\x0b", "S"}},
        {"a section line opened by a form feed", "[S]\nA=1\n\x0c[T]\nB=2\n", {"S"}},
        {"blanks and tabs around a name", "[ \tS\t ]\nA=1\n[T]\nB=2\n", {"S", "T"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.file(QString("d%1.ini").arg(&c - cases));
        WriteFile(path, c.content);
        const QStringList sections = IniFile(path).Sections();
        EXPECT_EQ(sections, c.sections);
        for (const QString& section : sections) {
            SCOPED_TRACE(section.toStdString());
            EXPECT_FALSE(section.contains('\n') || section.contains('\r'));
            // The round before changed this file and erased a section from it, so each section
            // starts from the original bytes again.
            WriteFile(path, c.content);
            IniFile ini(path);
            // Taken before the change, as "key=value" texts in file order, so that a lost, moved
            // or altered key of another section shows up. A section without keys gets no entry,
            // and the lookup below then gives an empty list, which matches.
            QMap<QString, QStringList> othersBefore;
            for (const QString& other : sections)
                if (other != section)
                    for (const QString& key : ini.Keys(other))
                        othersBefore[other] << key + "=" + ini.Value(other, key).value_or("-");
            ini.SetValue(section, "Neu", "wert");
            EXPECT_EQ(ini.Value(section, "Neu"), "wert");
            ini.Save();
            const IniFile saved(path);
            EXPECT_EQ(saved.Value(section, "Neu"), "wert");
            for (const QString& other : sections)
                if (other != section) {
                    EXPECT_EQ(saved.Value(other, "Neu"), std::nullopt) << "the other section is unchanged";
                    QStringList after;
                    for (const QString& key : saved.Keys(other))
                        after << key + "=" + saved.Value(other, key).value_or("-");
                    EXPECT_EQ(after, othersBefore.value(other));
                }
            IniFile erase(path);
            EXPECT_TRUE(erase.EraseSection(section));
            EXPECT_FALSE(erase.SectionExists(section));
            erase.Save();
            const IniFile erased(path);
            EXPECT_FALSE(erased.SectionExists(section));
            EXPECT_EQ(erased.Value(section, "Neu"), std::nullopt);
            // One section fewer: with the check above, this shows that the erased section took no
            // other with it.
            EXPECT_EQ(erased.Sections().size(), sections.size() - 1);
        }
    }
}

// A settings file reaches the disk before it has its name, its folder after; a disk that cannot sync it
// fails the save, and the file stays as it was.
TEST(IniFile, ASaveIsSyncedBeforeItIsNamedAndAFailedSyncIsAnError) {
    TempFolder tmp;
    const QString path = tmp.file("ZARN.INI");
    EXPECT_EQ(testsupport::SyncOrderOf({path}, [&] { SetAndSave(path, "AZU", "x", "1"); }),
              QStringList{"durable"});
    const QByteArray before = ReadFile(path);
    QString error;
    {
        // The block ends the forced failure before the file and folder are checked.
        testsupport::FailingSync failing(tmp.path());
        error = testsupport::ErrorOf([&] { SetAndSave(path, "AZU", "x", "2"); });
    }
    // Two messages are joined: the outer names the settings file in double quotes, the inner gives
    // the failed write with its cause. The path fills both places marked %1.
    EXPECT_EQ(error, QString("Die Datei \"%1\" kann nicht geschrieben werden:\nDie Datei '%1' kann nicht "
                             "geschrieben werden: %2")
                         .arg(path, SystemErrorText(EIO)));
    EXPECT_EQ(ReadFile(path), before);
    // Nothing but the settings file may remain, so a failed save has to remove any file it wrote
    // beside it.
    EXPECT_EQ(testsupport::FolderEntries(tmp.path()), QStringList{"ZARN.INI"});
}
