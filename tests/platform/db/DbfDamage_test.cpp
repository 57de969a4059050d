/*
 * Checks that a table file with a damaged header or a wrong size is refused with a message naming
 * the file, and that deviations behind the last record are accepted. Each damage starts from a
 * fresh copy of one good 293-byte table, changes a few bytes and writes the result to a temporary
 * folder. The file is read back afterwards, so a refusal that altered it would show. Positions
 * such as 32 + 64 + 16 skip the 32-byte fixed header and then 32 bytes per field descriptor.
 */
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using db::DbfFile;
using db::OpenMode;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Stores the low byte first, so 60000 (0xEA60) becomes 60 EA; both positions must already exist in
// the array.
void PutU16(QByteArray& b, int at, int v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
void PutU32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

// layout.dbf: 5 fields, header length 193, record length 33, 3 records, 293 bytes.
TEST(DbfDamage, EveryDamageIsAClearErrorNamingTheFileAndNothingIsWritten) {
    const QByteArray good = ReadFile(AZU_TEST_DATA_DIR "/dbf/layout.dbf");
    ASSERT_EQ(good.size(), 293);
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
        const char* says; // part of the message
    };
    // A count of 4 would need 193 + 4 * 33 = 325 bytes, more than the 293 there are.
    const Case cases[] = {
        {"empty file", [](QByteArray& b) { b.clear(); }, "Tabellenkopf ist unvollständig"},
        {"cut in the fixed header", [](QByteArray& b) { b.truncate(20); }, "Tabellenkopf ist unvollständig"},
        {"cut in the descriptors", [](QByteArray& b) { b.truncate(100); }, "endet im Tabellenkopf"},
        {"cut before the terminator", [](QByteArray& b) { b.truncate(192); }, "endet im Tabellenkopf"},
        {"cut in the records", [](QByteArray& b) { b.truncate(193 + 33 + 10); }, "Satzanzahl 3"},
        {"count beyond the file", [](QByteArray& b) { PutU32(b, 4, 4); }, "Satzanzahl 4"},
        {"huge count", [](QByteArray& b) { PutU32(b, 4, 0xFFFFFFFFu); }, "Satzanzahl 4294967295"},
        {"header length too small", [](QByteArray& b) { PutU16(b, 8, 100); }, "Kopflänge 100"},
        {"header length beyond the file", [](QByteArray& b) { PutU16(b, 8, 60000); },
         "endet im Tabellenkopf"},
        {"record length not the sum", [](QByteArray& b) { PutU16(b, 10, 34); }, "Satzlänge 34"},
        {"width changed", [](QByteArray& b) { b[32 + 16] = 11; }, "Satzlänge 33"},
        {"memo field", [](QByteArray& b) { b[32 + 11] = 'M'; }, "Feldtyp 'M'"},
        {"unknown type", [](QByteArray& b) { b[32 + 64 + 11] = 'X'; }, "Feldtyp 'X'"},
        {"missing terminator", [](QByteArray& b) { b[192] = ' '; }, "0x0D"},
        {"no fields", [](QByteArray& b) { b[32] = 0x0D; }, "keine Felder"},
        {"date of width 6", [](QByteArray& b) { b[32 + 64 + 16] = 6; }, "Datumsfeld"},
        {"zero width",
         [](QByteArray& b) {
             // REC grows from 5 to 15 as NAME drops from 10 to 0, so the widths still add up to
             // the record length and the zero width is what gets reported.
             b[32 + 16] = 0;
             b[32 + 32 * 4 + 16] = 15;
         },
         "Breite 0"},
        {"not a table", [](QByteArray& b) { b[0] = 'P'; }, "keine DBF-Tabelle"},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = good;
        c.damage(bytes);
        const QString path = tmp.file("KAPUTT.DBF");
        WriteFile(path, bytes);
        for (bool readOnly : {false, true}) {
            try {
                auto f = DbfFile::Open(path, OpenMode::Shared, readOnly);
                ADD_FAILURE() << "opened";
            } catch (const AppException& e) {
                EXPECT_TRUE(e.message().contains(path)) << e.what();
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.what();
            }
        }
        EXPECT_THROW(DbfFile::Pack(path), AppException);
        EXPECT_EQ(ReadFile(path), bytes);
        // The path is reused for every case, so one entry means that neither Open nor Pack left
        // another file behind.
        EXPECT_EQ(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST(DbfDamage, MissingEndMarkAndSpareBytesAreTolerated) {
    // Some tools write no end mark, others leave bytes after it: the header decides what is read.
    const QByteArray good = ReadFile(AZU_TEST_DATA_DIR "/dbf/layout.dbf");
    TempFolder tmp;
    for (const QByteArray& bytes : {good.left(good.size() - 1), good + QByteArray(100, 'x')}) {
        const QString path = tmp.file("T.DBF");
        WriteFile(path, bytes);
        auto f = DbfFile::Open(path);
        EXPECT_EQ(f->RecordCount(), 3u);
        f->Append({QStringLiteral("Neu")});
        EXPECT_EQ(f->RecordCount(), 4u);
        QByteArray raw;
        ASSERT_TRUE(f->ReadRecord(4, raw));
        EXPECT_EQ(f->Value(raw.constData(), 0).toString(), "Neu");
        // The fourth record covers bytes 292 to 324, so it overwrites the old end mark and the new
        // one stands at 325, even where spare bytes lay.
        EXPECT_EQ(ReadFile(path).at(193 + 4 * 33), 0x1A);
    }
}
