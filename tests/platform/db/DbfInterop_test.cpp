/*
 * Checks the table format against foreign implementations in both directions. Tables written
 * through DbfFile go to a Python script that prints what dbfread sees as JSON, a table made by a
 * Perl script is read back through DbfFile, and the cp850 table is compared with Python's codec
 * byte by byte. The interpreters run as child processes through RunProgram, and a test whose
 * interpreter or module is not there is skipped, not failed.
 */
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "platform/system/Clock.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using db::DbfFile;
using db::FieldDef;
using db::OpenMode;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Runs a program; answers its standard output, or nullopt when it failed to run or exited with an error.
std::optional<QByteArray> RunProgram(const QString& program, const QStringList& args,
                                     QString* errors = nullptr) {
    QProcess p;
    p.start(program, args);
    // The wait has no time limit and is false when the program could not be started. The exit
    // status is tested before the exit code because a crashed process has no meaningful code.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (errors)
            *errors = QString::fromUtf8(p.readAllStandardError());
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

bool HavePythonDbfread() {
    return RunProgram("/usr/bin/python3", {"-c", "import dbfread"}).has_value();
}
bool HavePerlXBase() {
    return RunProgram("perl", {"-MXBase", "-e", "1"}).has_value();
}

// dbfread's view of a table: the encoding it takes from the code-page mark, the update date, the fields
// and the live and deleted records, with dates as ISO text.
const char* kDbfreadScript = R"(
import sys, json, datetime, dbfread
t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
def conv(v):
    return v.isoformat() if isinstance(v, datetime.date) else v
out = {
    'encoding': t.encoding,
    'version': t.header.dbversion,
    'date': t.date.isoformat() if t.date else None,
    'fields': [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],
    'records': [{k: conv(v) for k, v in r.items()} for r in t.records],
    'deleted': [{k: conv(v) for k, v in r.items()} for r in t.deleted],
}
print(json.dumps(out))
)";

} // namespace

TEST(DbfInterop, TablesWeWriteAreReadByDbfread) {
    if (!HavePythonDbfread())
        GTEST_SKIP() << "python3-dbfread is not installed";
    sys::SetToday(QDate(2024, 11, 30));
    TempFolder tmp;
    const QString path = tmp.file("A001Y24U.DBF");
    DbfFile::Create(path,
                    {FieldDef::Char("BTEXT", 30), FieldDef::Numeric("BETRAG", 15, 2), FieldDef::Date("DATUM"),
                     FieldDef::Logical("GEBUCHT"), FieldDef::Numeric("REC", 5, 0)});
    {
        auto f = DbfFile::Open(path);
        f->Append({QStringLiteral("Büromaterial für Größe ÄÖÜ ß"), 13760.30 / 13.7603, QDate(2024, 2, 29),
                   true, 1});
        f->Append({QStringLiteral("  eingerückt"), -2.675, QVariant(), false, 99999});
        f->Append({QStringLiteral("gelöscht"), 1.0, QDate(2024, 1, 1), QVariant(), 3});
        f->Append({QVariant(), QVariant(), QDate(1999, 12, 31), QVariant(), QVariant()});
        f->SetDeleted(3, true);
    }
    // Taken back before the first ASSERT, since a failing one returns from the test and would
    // leave the fixed date for the tests after it.
    sys::SetToday(std::nullopt);
    QString errors;
    const auto out = RunProgram("/usr/bin/python3", {"-c", kDbfreadScript, path}, &errors);
    ASSERT_TRUE(out.has_value()) << errors.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(*out).object();
    EXPECT_EQ(o["encoding"].toString(), "cp850"); // from the code-page mark alone
    EXPECT_EQ(o["version"].toInt(), 3);
    EXPECT_EQ(o["date"].toString(), "2024-11-30");
    EXPECT_EQ(o["fields"].toArray().at(1).toArray(), QJsonArray({"BETRAG", "N", 15, 2}));
    EXPECT_EQ(o["fields"].toArray().at(2).toArray(), QJsonArray({"DATUM", "D", 8, 0}));

    // dbfread keeps deleted rows apart, so the live list holds table records 1, 2 and 4, and index
    // 2 is the fourth append.
    const QJsonArray records = o["records"].toArray();
    ASSERT_EQ(records.size(), 3);
    const QJsonObject r1 = records[0].toObject();
    EXPECT_EQ(r1["BTEXT"].toString(), QStringLiteral("Büromaterial für Größe ÄÖÜ ß"));
    EXPECT_EQ(r1["BETRAG"].toDouble(), 1000.0);
    EXPECT_EQ(r1["DATUM"].toString(), "2024-02-29");
    EXPECT_EQ(r1["GEBUCHT"].toBool(), true);
    EXPECT_EQ(r1["REC"].toInt(), 1);
    const QJsonObject r2 = records[1].toObject();
    EXPECT_EQ(r2["BTEXT"].toString(), "  eingerückt");
    // -2.675 has no exact double and is held slightly nearer zero, so plain two-decimal formatting
    // of the binary value would give -2.67. Expecting -2.68 pins rounding by the decimal digits,
    // half away from zero.
    EXPECT_EQ(r2["BETRAG"].toDouble(), -2.68);
    EXPECT_TRUE(r2["DATUM"].isNull());
    // The default of true makes a null or missing value fail here, so an unknown logical cannot
    // pass as false.
    EXPECT_EQ(r2["GEBUCHT"].toBool(true), false);
    EXPECT_EQ(r2["REC"].toInt(), 99999);
    const QJsonObject r4 = records[2].toObject();
    // The default tells an empty text from a null: a blank character field comes back as "", while
    // blank numbers and logicals come back as null.
    EXPECT_EQ(r4["BTEXT"].toString("x"), "");
    EXPECT_TRUE(r4["BETRAG"].isNull());
    EXPECT_TRUE(r4["GEBUCHT"].isNull());
    EXPECT_TRUE(r4["REC"].isNull());
    ASSERT_EQ(o["deleted"].toArray().size(), 1);
    EXPECT_EQ(o["deleted"].toArray()[0].toObject()["BTEXT"].toString(), QStringLiteral("gelöscht"));
}

// The XBase module of libdbd-xbase-perl writes a table (its own header, '?' for unknown logicals, no
// code-page mark); we read it back.
TEST(DbfInterop, TablesWrittenByPerlXBaseAreReadByUs) {
    if (!HavePerlXBase())
        GTEST_SKIP() << "libdbd-xbase-perl is not installed";
    TempFolder tmp;
    const QString path = tmp.file("xbase.dbf");
    const QString script = tmp.file("make.pl");
    // "use utf8" makes Perl read the umlauts in this script as characters, and encode turns them
    // into cp850 bytes before they reach the table. Records count from 0 here, so delete_record(1)
    // marks the one DbfFile calls record 2. An "or die" ends the script with an error code and its
    // reason on standard error, which the ASSERT below prints.
    WriteFile(script, R"(use utf8; use strict; use XBase; use Encode;
my $t = XBase->create(name => $ARGV[0],
    field_names => ["NAME", "BETRAG", "DATUM", "OK", "REC"], field_types => ["C", "N", "D", "L", "N"],
    field_lengths => [20, 12, 8, 1, 5], field_decimals => [0, 2, 0, 0, 0]) or die XBase->errstr;
$t->set_record(0, encode("cp850", "Müller & Söhne"), 1234.5, "20240305", 1, 7) or die $t->errstr;
$t->set_record(1, encode("cp850", "Größe ß"), -0.25, undef, 0, undef) or die $t->errstr;
$t->set_record(2, "  12", undef, "19991231", undef, 99999) or die $t->errstr;
$t->delete_record(1) or die $t->errstr;
$t->close;
)");
    QString errors;
    ASSERT_TRUE(RunProgram("perl", {script, path}, &errors).has_value()) << errors.toStdString();

    auto f = DbfFile::Open(path, OpenMode::Shared, true);
    EXPECT_EQ(f->RecordCount(), 3u);
    // Five fields, one byte for the deletion mark and the five widths: 5 + 47 = 52.
    EXPECT_EQ(f->signature(), 5 + 1 + 20 + 12 + 8 + 1 + 5);
    QByteArray buf;
    ASSERT_EQ(f->ReadRecords(1, 3, buf), 3u);
    const int len = f->recordLength();
    const char* r1 = buf.constData();
    const char* r2 = r1 + len;
    const char* r3 = r2 + len;
    EXPECT_EQ(f->Value(r1, 0).toString(), QStringLiteral("Müller & Söhne"));
    EXPECT_EQ(f->Value(r1, 1).toDouble(), 1234.5);
    EXPECT_EQ(f->RawValue(r1, 1), "1234.50");
    EXPECT_EQ(f->Value(r1, 2).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(f->Value(r1, 3), QVariant(true));
    EXPECT_EQ(f->Value(r1, 4).toInt(), 7);
    // ReadRecords hands out deleted records as well, so callers must test the mark themselves; the
    // fields stay readable.
    EXPECT_TRUE(DbfFile::IsDeleted(r2));
    EXPECT_EQ(f->Value(r2, 0).toString(), QStringLiteral("Größe ß"));
    EXPECT_EQ(f->Value(r2, 1).toDouble(), -0.25);
    EXPECT_EQ(f->Value(r2, 3), QVariant(false));
    EXPECT_TRUE(f->Value(r2, 4).isNull());
    EXPECT_EQ(f->Value(r3, 0).toString(), "  12");
    EXPECT_TRUE(f->Value(r3, 1).isNull());
    EXPECT_TRUE(f->Value(r3, 3).isNull()); // '?'
    EXPECT_EQ(f->Value(r3, 4).toInt(), 99999);
}

// Our code page table against Python's cp850 codec, all 256 bytes.
TEST(DbfInterop, CodePageTableAgreesWithPython) {
    if (!RunProgram("/usr/bin/python3", {"-c", "1"}).has_value())
        GTEST_SKIP() << "python3 is not installed";
    const auto out =
        RunProgram("/usr/bin/python3",
                   {"-c", "print(','.join(str(ord(bytes([b]).decode('cp850'))) for b in range(256)))"});
    ASSERT_TRUE(out.has_value());
    const QList<QByteArray> codes = out->trimmed().split(',');
    ASSERT_EQ(codes.size(), 256);
    // The counter has to be wider than a byte: a uint8_t would wrap from 255 to 0 and the loop
    // would never end.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(int(db::Cp850ToUnicode(uint8_t(b))), codes[b].toInt()) << b;
}
