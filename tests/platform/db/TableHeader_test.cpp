#include "platform/base/AppException.h"
#include "platform/base/SystemErrorText.h"
#include "platform/db/TableHeader.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Ends the failing header writes however the test ends.
struct FailingHeaderWrites {
    explicit FailingHeaderWrites(const QString& under) { db::SetFailingHeaderWriteForTest(under); }
    ~FailingHeaderWrites() { db::SetFailingHeaderWriteForTest({}); }
};

void ClearFlags(QByteArray& bytes) {
    bytes[0] = 0;
    bytes[1] = 0x57;
}

// Bytes 28 and 29 patched in place: the rest of the file stays; every step that fails raises naming the
// table (or the name given for it) with the cause, and the header is as it was where nothing was written.
TEST(TableHeader, PatchesInPlaceOrRaisesNamingTheTable) {
    TempFolder dir;
    QByteArray table(64, '\x11');
    table[28] = 0x01;
    table[29] = 0x02;
    const QString path = dir.file("A001Y24U.DBF");
    const QString text = "Der Kopf der Tabelle '%1' kann nicht geschrieben werden: %2";

    WriteFile(path, table);
    QByteArray seen;
    db::PatchTableHeader(path, 28, 2, [&](QByteArray& bytes) {
        seen = bytes;
        ClearFlags(bytes);
    });
    EXPECT_EQ(seen, QByteArray("\x01\x02", 2));
    QByteArray patched = table;
    patched[28] = 0;
    patched[29] = 0x57;
    EXPECT_EQ(ReadFile(path), patched);

    struct Case {
        const char* name;
        std::function<void()> prepare; // leaves the file at `path` as the case needs
        QString shown;                 // the name the caller gives, or empty
        QString cause;
    };
    const Case cases[] = {
        {"missing", [&] { QFile::remove(path); }, {}, SystemErrorText(ENOENT)},
        {"shorter than a header",
         [&] { WriteFile(path, "short"); },
         {},
         "Die Datei ist kürzer als ein Tabellenkopf"},
        {"write fails", [&] { WriteFile(path, table); }, {}, SystemErrorText(EIO)},
        {"write fails, named for its table", [&] { WriteFile(path, table); }, dir.file("A001Y24R.DBF"),
         SystemErrorText(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const QByteArray before = QFile::exists(path) ? ReadFile(path) : QByteArray();
        FailingHeaderWrites failing(path);
        EXPECT_EQ(ErrorOf([&] { db::PatchTableHeader(path, 28, 2, ClearFlags, c.shown); }),
                  text.arg(QDir::toNativeSeparators(c.shown.isEmpty() ? path : c.shown), c.cause));
        EXPECT_EQ(QFile::exists(path) ? ReadFile(path) : QByteArray(), before);
    }
    // Bytes beyond the fixed header are no header bytes.
    WriteFile(path, table);
    EXPECT_EQ(ErrorOf([&] { db::PatchTableHeader(path, 31, 2, ClearFlags); }),
              text.arg(QDir::toNativeSeparators(path), "Byte 31 bis 32 liegen außerhalb des Kopfes"));
    EXPECT_EQ(ReadFile(path), table);
}

} // namespace
