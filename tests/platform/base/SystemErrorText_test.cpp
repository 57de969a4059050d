#include "platform/base/SystemErrorText.h"
#include "support/TestSupport.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

using testsupport::TempFolder;

// Every cause a file operation meets is said in German, also one the table does not know: never the
// system's own (English) text.
TEST(SystemErrorText, SaysTheCauseInGerman) {
    const struct {
        int err;
        const char* text;
    } cases[] = {
        {ENOSPC, "der Datenträger ist voll"},
        {EDQUOT, "der Datenträger ist voll"},
        {EFBIG, "der Datenträger ist voll"},
        {EIO, "Ein-/Ausgabefehler"},
        {EACCES, "keine Berechtigung"},
        {EPERM, "keine Berechtigung"},
        {EROFS, "der Datenträger ist schreibgeschützt"},
        {ENOENT, "Datei oder Ordner nicht gefunden"},
        {EISDIR, "ein Ordner steht an Stelle der Datei"},
        {EXDEV, "Quelle und Ziel liegen auf verschiedenen Datenträgern"},
        {EBUSY, "die Datei ist in Verwendung"},
        {EINVAL, "Systemfehler 22"},
        {0, "Systemfehler 0"},
        {99999, "Systemfehler 99999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemErrorText(c.err), QString::fromUtf8(c.text)) << c.err;
        EXPECT_NE(SystemErrorText(c.err), QString::fromLocal8Bit(std::strerror(c.err))) << c.err;
    }
}

// A failed file operation of Qt is named in German by its cause.
TEST(SystemErrorText, FileFailuresAreSaidInGerman) {
    TempFolder tmp;
    {
        QFile missing(tmp.file("fehlt/Datei.DBF"));
        EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
        EXPECT_EQ(FileErrorText(missing), "Datei oder Ordner nicht gefunden");
    }
    {
        QFile folder(tmp.path());
        EXPECT_FALSE(folder.open(QIODevice::WriteOnly));
        EXPECT_EQ(FileErrorText(folder), "ein Ordner steht an Stelle der Datei");
    }
    {
        // a disk without room
        QFile full("/dev/full");
        if (full.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            EXPECT_EQ(full.write(QByteArray(4096, 'x')), -1);
            EXPECT_EQ(FileErrorText(full), QString::fromUtf8("der Datenträger ist voll"));
        }
    }
    {
        // no error of the file's own: the failed call just before names the cause
        QFile fine(tmp.file("gut.txt"));
        EXPECT_EQ(FileErrorText(fine, EIO), "Ein-/Ausgabefehler");
        EXPECT_EQ(FileErrorText(fine, 0), "unbekannter Fehler");
    }
}
