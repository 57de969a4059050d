/*
 * Exercises the DBF table class down to single bytes: what it writes, what it reads back, and what
 * it must refuse without touching the file. The tests that write work in a temporary folder,
 * through one or more open handles, and then compare decoded values or the raw file. Records are
 * numbered from 1, byte 0 of each record is the deletion mark, and field offsets count from there.
 * The date and clock that some tests replace are shared by the whole process, so they have to be
 * put back before the next test runs.
 */
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/system/Clock.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <gtest/gtest.h>

using db::DbfFile;
using db::FieldDef;
using db::OpenMode;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// Fixes "today" for one test.
struct FixedToday {
    // Two of these must not overlap: the first to be destroyed would bring back the real date for
    // both.
    explicit FixedToday(QDate d) { sys::SetToday(d); }
    // Runs also when a failed ASSERT leaves the test early, so a fixed date cannot leak into later
    // tests.
    ~FixedToday() { sys::SetToday(std::nullopt); }
};

// The widths 10 + 8 + 8 + 1 + 5 plus one byte for the deletion mark give the record length of 33
// in layout.dbf. Names, order and widths must stay in step with that file, because tests compare
// whole files and use offsets such as 193 + 28.
std::vector<FieldDef> LayoutFields() {
    return {FieldDef::Char("NAME", 10), FieldDef::Numeric("BETRAG", 8, 2), FieldDef::Date("DATUM"),
            FieldDef::Logical("OK"), FieldDef::Numeric("REC", 5, 0)};
}

// Uses EXPECT because a function that returns a value cannot contain a gtest ASSERT; after a
// failed read it goes on with whatever raw holds. The field has to exist, since the index goes
// unchecked into Value.
QVariant ValueOf(DbfFile& f, uint32_t recno, const QString& field) {
    QByteArray raw;
    EXPECT_TRUE(f.ReadRecord(recno, raw));
    return f.Value(raw.constData(), f.FieldIndex(field));
}

} // namespace

// The expected file was written by tests/data/dbf/make_layout.py straight from the format description.
TEST(DbfFile, WritesTheExactByteLayout) {
    // Header bytes 1 to 3 hold the date of the last change, so without a fixed day the file could
    // not equal the stored one.
    FixedToday today(QDate(2024, 3, 5));
    TempFolder tmp;
    const QString path = tmp.file("LAYOUT.DBF");
    DbfFile::Create(path, LayoutFields());
    {
        auto f = DbfFile::Open(path);
        f->Append({QStringLiteral("Müller"), 1234.5, QDate(2024, 3, 5), true, 1});
        f->Append({QStringLiteral("Straße"), -0.5, QVariant(), false, 2});
        f->Append({QStringLiteral("  12"), QVariant(), QDate(1999, 12, 31), QVariant(), 99999});
        // Deleting only sets the mark in the first byte of record 2; the record stays in the file
        // and in the count of 3.
        f->SetDeleted(2, true);
    }
    const QByteArray bytes = ReadFile(path);
    EXPECT_EQ(bytes, ReadFile(AZU_TEST_DATA_DIR "/dbf/layout.dbf"));

    // The header fields one by one.
    ASSERT_EQ(bytes.size(), 193 + 3 * 33 + 1);
    EXPECT_EQ(uint8_t(bytes[0]), 0x03); // version
    EXPECT_EQ(uint8_t(bytes[1]), 124);  // 2024 - 1900
    EXPECT_EQ(uint8_t(bytes[2]), 3);
    EXPECT_EQ(uint8_t(bytes[3]), 5);
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("\x03\x00\x00\x00", 4)); // record count
    EXPECT_EQ(bytes.mid(8, 2), QByteArray("\xC1\x00", 2));         // header length 193
    EXPECT_EQ(bytes.mid(10, 2), QByteArray("\x21\x00", 2));        // record length 33
    EXPECT_EQ(uint8_t(bytes[28]), 0x00);                           // no index
    EXPECT_EQ(uint8_t(bytes[29]), 0x02);                           // code page 850
    // The name is padded with zero bytes to 11. The explicit length matters, because QByteArray
    // would otherwise stop at the first zero.
    EXPECT_EQ(bytes.mid(32 + 32, 11), QByteArray("BETRAG\0\0\0\0\0", 11));
    EXPECT_EQ(bytes[32 + 32 + 11], 'N');
    EXPECT_EQ(uint8_t(bytes[32 + 32 + 16]), 8); // width
    EXPECT_EQ(uint8_t(bytes[32 + 32 + 17]), 2); // decimals
    EXPECT_EQ(uint8_t(bytes[192]), 0x0D);       // terminator
    // Record 1 as one string: the mark, ten bytes of text padded on the right, the amount
    // right-aligned in eight, year, month and day, T, and the 1 right-aligned in five. In code
    // page 850 the ü is the single byte 0x81.
    EXPECT_EQ(bytes.mid(193, 33), QByteArray(" M\x81ller     1234.5020240305T    1"));
    EXPECT_EQ(bytes[193 + 33], '*');
    EXPECT_EQ(uint8_t(bytes[bytes.size() - 1]), 0x1A); // end mark
}

TEST(DbfFile, ReadsTheLayoutFixture) {
    auto f = DbfFile::Open(AZU_TEST_DATA_DIR "/dbf/layout.dbf", OpenMode::Shared, true);
    EXPECT_EQ(f->RecordCount(), 3u);
    EXPECT_EQ(f->signature(), 5 + 33);
    EXPECT_EQ(f->headerLength(), 193);
    EXPECT_EQ(f->codePageMark(), 0x02);
    ASSERT_EQ(f->fields().size(), 5u);
    EXPECT_EQ(f->fields()[1].name, "BETRAG");
    EXPECT_EQ(f->fields()[1].offset, 11);
    EXPECT_EQ(f->fields()[4].offset, 28);
    // Field names are found in either case; an unknown one gives -1 instead of an error.
    EXPECT_EQ(f->FieldIndex("datum"), 2);
    EXPECT_EQ(f->FieldIndex("NIX"), -1);

    QByteArray raw;
    ASSERT_TRUE(f->ReadRecord(1, raw));
    EXPECT_FALSE(DbfFile::IsDeleted(raw.constData()));
    EXPECT_EQ(f->Value(raw.constData(), 0), QVariant(QStringLiteral("Müller")));
    EXPECT_EQ(f->Value(raw.constData(), 1).toDouble(), 1234.5);
    // RawValue gives the stored text without its padding: the leading blank of a number goes,
    // while the leading blanks of a text stay, as record 3 shows.
    EXPECT_EQ(f->RawValue(raw.constData(), 1), "1234.50");
    EXPECT_EQ(f->Value(raw.constData(), 2).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(f->Value(raw.constData(), 3), QVariant(true));
    ASSERT_TRUE(f->ReadRecord(2, raw));
    EXPECT_TRUE(DbfFile::IsDeleted(raw.constData()));
    EXPECT_EQ(f->Value(raw.constData(), 0).toString(), QStringLiteral("Straße"));
    EXPECT_TRUE(f->Value(raw.constData(), 2).isNull());
    ASSERT_TRUE(f->ReadRecord(3, raw));
    EXPECT_EQ(f->Value(raw.constData(), 0).toString(), "  12"); // leading blanks stay
    EXPECT_EQ(f->RawValue(raw.constData(), 0), "  12");
    EXPECT_TRUE(f->Value(raw.constData(), 1).isNull());
    EXPECT_TRUE(f->IsBlank(raw.constData(), 1));
    EXPECT_FALSE(f->Number(raw.constData(), 1).has_value());
    EXPECT_TRUE(f->Value(raw.constData(), 3).isNull());
    EXPECT_EQ(f->Number(raw.constData(), 4), 99999.0);
    // Numbers outside 1 to the record count yield false, not an exception.
    EXPECT_FALSE(f->ReadRecord(0, raw));
    EXPECT_FALSE(f->ReadRecord(4, raw));
}

TEST(DbfFile, ReadRecordsReadsBatchesWithinTheCount) {
    auto f = DbfFile::Open(AZU_TEST_DATA_DIR "/dbf/layout.dbf", OpenMode::Shared, true);
    QByteArray buf;
    // 100 records are asked for from record 2 on, but just records 2 and 3 exist; the result is
    // the number read and the buffer holds exactly those.
    EXPECT_EQ(f->ReadRecords(2, 100, buf), 2u);
    EXPECT_EQ(buf.size(), 2 * 33);
    EXPECT_EQ(buf[0], '*');
    EXPECT_EQ(f->Value(buf.constData() + 33, 4).toInt(), 99999);
    EXPECT_EQ(f->ReadRecords(4, 10, buf), 0u);
    EXPECT_EQ(f->ReadRecords(0, 10, buf), 0u);
}

TEST(DbfFile, NumbersRoundHalfAwayFromZeroOnTheDecimalValue) {
    TempFolder tmp;
    const QString path = tmp.file("N.DBF");
    DbfFile::Create(
        path, {FieldDef::Numeric("W", 15, 2), FieldDef::Numeric("Z", 5, 0), FieldDef::Numeric("K", 8, 4)});
    auto f = DbfFile::Open(path);
    struct Case {
        int field;
        QVariant value;
        QByteArray stored;
    };
    // The double nearest to 2.675 lies slightly below it, so rounding its exact binary value would
    // give 2.67; the expected 2.68 comes from rounding the short decimal form. Results are
    // right-aligned to the full field width, a value that rounds to zero loses its minus sign, and
    // null or blank text becomes all spaces.
    const Case cases[] = {
        {0, 13760.30 / 13.7603, "        1000.00"},
        {0, 2.675, "           2.68"},
        {0, -2.675, "          -2.68"},
        {0, 1.005, "           1.01"},
        {0, 0.285, "           0.29"},
        {0, 0.1 + 0.2, "           0.30"},
        {0, -0.004, "           0.00"}, // no "-0.00"
        {0, 0.0, "           0.00"},
        {0, 999999999999.994, "999999999999.99"},
        {0, 1e-300, "           0.00"},
        {0, 123456789012.345, "123456789012.35"},
        {0, QVariant(qlonglong(42)), "          42.00"},
        {0, QStringLiteral("12.345"), "          12.35"},
        {0, QStringLiteral("-7"), "          -7.00"},
        {0, QStringLiteral(" "), "               "},
        {0, QVariant(), "               "},
        {1, 99999, "99999"},
        {1, 0.5, "    1"},
        {1, -0.5, "   -1"},
        {1, -9999.4, "-9999"},
        {1, 1234.5, " 1235"},
        {2, 1.23456789, "  1.2346"},
        {2, 5e-5, "  0.0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(f->Encode(c.field, c.value), c.stored);
    }
}

TEST(DbfFile, NumberThatDoesNotFitIsAnErrorNamingFieldAndFile) {
    TempFolder tmp;
    const QString path = tmp.file("N.DBF");
    DbfFile::Create(path, {FieldDef::Numeric("BETRAG", 8, 2), FieldDef::Numeric("REC", 5, 0)});
    auto f = DbfFile::Open(path);
    struct Case {
        int field;
        QVariant value;
    };
    // The width is checked after rounding: 99999.995 becomes 100000.00, which takes nine places of
    // eight, and 99999.5 becomes 100000, six places of five. The minus sign takes a place too, so
    // -10000.00 is refused. NaN and text that is no number fail in the same way.
    const Case cases[] = {{0, 100000.0}, {0, 99999.995}, {0, -10000.0},     {1, 100000},
                          {1, 99999.5},  {1, -10000},    {0, std::nan("")}, {0, QStringLiteral("zwölf")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        try {
            f->Encode(c.field, c.value);
            ADD_FAILURE() << "no error";
        } catch (const AppException& e) {
            EXPECT_TRUE(e.message().contains(f->fields()[size_t(c.field)].name)) << e.what();
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
    }
    // An append that fails writes nothing.
    const QByteArray before = ReadFile(path);
    // The first value fits and the second does not, so all values have to be encoded before the
    // first byte is written.
    EXPECT_THROW(f->Append({1.0, 123456}), AppException);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(f->RecordCount(), 0u);
    EXPECT_EQ(f->Encode(0, -9999.99), "-9999.99");
    EXPECT_EQ(f->Encode(0, 99999.99), "99999.99");
}

TEST(DbfFile, EveryTypeRoundTrips) {
    TempFolder tmp;
    const QString path = tmp.file("RT.DBF");
    DbfFile::Create(path, {FieldDef::Char("T", 20), FieldDef::Numeric("N", 12, 3),
                           FieldDef{"F", 'F', 10, 2, 0}, FieldDef::Date("D"), FieldDef::Logical("L")});
    // Text that is too long is cut at 20 rather than refused, and a character that code page 850
    // lacks becomes one question mark, also for the emoji, which takes two UTF-16 units in a
    // QString. Trailing blanks cannot be told from padding and are gone on reading. An empty text
    // comes back as empty text, while blank numbers, dates and logicals come back null.
    struct Case {
        QVariant in;
        QVariant out;
    };
    // Per field: what goes in and what comes back.
    const std::vector<std::vector<Case>> cases = {
        {{QStringLiteral("ÄÖÜäöüß"), QStringLiteral("ÄÖÜäöüß")},
         {QStringLiteral("  links"), QStringLiteral("  links")},
         {QStringLiteral("rechts   "), QStringLiteral("rechts")},
         {QStringLiteral("Preis 5 €"), QStringLiteral("Preis 5 ?")},
         {QStringLiteral("😀x"), QStringLiteral("?x")},
         {QStringLiteral("éèêçñåø£¥§°±²µ"), QStringLiteral("éèêçñåø£¥§°±²µ")},
         {QStringLiteral("abcdefghijklmnopqrstuvwxyz"), QStringLiteral("abcdefghijklmnopqrst")},
         {QString(), QString("")}},
        {{-123456.789, -123456.789}, {0.0005, 0.001}, {QVariant(), QVariant()}},
        {{1.5, 1.5}, {-0.125, -0.13}},
        {{QDate(2024, 2, 29), QDate(2024, 2, 29)},
         {QStringLiteral("2023-12-31"), QDate(2023, 12, 31)},
         {QStringLiteral("19000101"), QDate(1900, 1, 1)},
         {QVariant(), QVariant()}},
        {{true, true},
         {false, false},
         {QStringLiteral("T"), true},
         {QStringLiteral("n"), false},
         {QVariant(), QVariant()}},
    };
    auto f = DbfFile::Open(path);
    size_t rows = 0;
    for (const auto& c : cases)
        rows = std::max(rows, c.size());
    // The text column has the most cases, eight, so eight records are written. A column with fewer
    // cases gets null in the remaining ones, and case r of a column ends up in record r + 1.
    for (size_t r = 0; r < rows; ++r) {
        std::vector<QVariant> values;
        for (const auto& c : cases)
            values.push_back(r < c.size() ? c[r].in : QVariant());
        f->Append(values);
    }
    auto g = DbfFile::Open(path, OpenMode::Shared, true);
    ASSERT_EQ(g->RecordCount(), rows);
    for (size_t field = 0; field < cases.size(); ++field)
        for (size_t r = 0; r < cases[field].size(); ++r) {
            SCOPED_TRACE(testing::Message() << "field " << field << " row " << r);
            const QVariant got = ValueOf(*g, uint32_t(r + 1), g->fields()[field].name);
            const QVariant& want = cases[field][r].out;
            // Null is checked by itself, and doubles are compared with a tolerance of a few units
            // in the last place.
            if (want.isNull())
                EXPECT_TRUE(got.isNull()) << got.toString().toStdString();
            else if (want.typeId() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(got.toDouble(), want.toDouble());
            else
                EXPECT_EQ(got, want) << got.toString().toStdString();
        }
}

TEST(DbfFile, ReadsLogicalAndOddBytesAsStoredByOtherTools) {
    TempFolder tmp;
    const QString path = tmp.file("L.DBF");
    DbfFile::Create(path, {FieldDef::Logical("L"), FieldDef::Numeric("N", 6, 2), FieldDef::Date("D")});
    auto f = DbfFile::Open(path);
    // T, Y and their small letters are true, F and N false. A leading plus, .50 and 1.5E+2 are
    // numbers, whereas a decimal comma, asterisks or a lone minus give null. A date needs eight
    // digits that name a real day, so month 13 and 2024-1-1 give null. Fields of zero bytes read
    // as null too.
    const struct {
        QByteArray l, n, d;  // the stored bytes of each field
        QVariant lv, nv, dv; // what they read as
    } cases[] = {
        {"t", "   1.5", "20240101", true, 1.5, QDate(2024, 1, 1)},
        {"Y", " +2.00", "        ", true, 2.0, QVariant()},
        {"y", "-12.50", "        ", true, -12.5, QVariant()},
        {"f", "******", "00000000", false, QVariant(), QVariant()},
        {"N", "  1,50", " 2024023", false, QVariant(), QVariant()},
        {"n", "      ", "20241301", false, QVariant(), QVariant()},
        {"?", "   .50", "2024-1-1", QVariant(), 0.5, QVariant()},
        {" ", "1.5E+2", "        ", QVariant(), 150.0, QVariant()},
        {"x", "   -  ", "        ", QVariant(), QVariant(), QVariant()},
        {QByteArray(1, '\0'), QByteArray(6, '\0'), QByteArray(8, '\0'), QVariant(), QVariant(), QVariant()},
    };
    for (const auto& c : cases) {
        // The record is put together in memory, since Value works on the bytes handed to it; the
        // table itself stays empty. The leading space is the mark of a record that is not deleted.
        const QByteArray record = " " + c.l + c.n + c.d;
        SCOPED_TRACE(record.toStdString());
        // Value gets a bare pointer without a length, so a record that is too short would be read
        // past its end.
        ASSERT_EQ(record.size(), f->recordLength());
        EXPECT_EQ(f->Value(record.constData(), 0), c.lv);
        EXPECT_EQ(f->Value(record.constData(), 1), c.nv);
        EXPECT_EQ(f->Value(record.constData(), 2), c.dv);
    }
}

TEST(DbfFile, UpdateAndDeleteChangeOnlyTheirBytesAndTheDate) {
    TempFolder tmp;
    const QString path = tmp.file("U.DBF");
    {
        // This date ends with the block, before the second one begins below.
        FixedToday today(QDate(2020, 1, 2));
        DbfFile::Create(path, LayoutFields());
        auto f = DbfFile::Open(path);
        f->Append({QStringLiteral("Eins"), 1.0, QDate(2020, 1, 2), true, 1});
        f->Append({QStringLiteral("Zwei"), 2.0, QDate(2020, 1, 3), false, 2});
    }
    const QByteArray before = ReadFile(path);
    FixedToday today(QDate(2025, 12, 31));
    auto f = DbfFile::Open(path);
    f->Update(1, {{f->FieldIndex("BETRAG"), 10.25}, {f->FieldIndex("REC"), 7}});
    const QByteArray after = ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    QByteArray expected = before;
    // 2025 - 1900; the three date bytes are the sole part of the header that the update changes.
    expected[1] = char(125);
    expected[2] = 12;
    expected[3] = 31;
    expected.replace(193 + 11, 8, "   10.25");
    expected.replace(193 + 28, 5, "    7");
    EXPECT_EQ(after, expected);

    f->SetDeleted(2, true);
    EXPECT_EQ(ReadFile(path)[193 + 33], '*');
    // Taking the mark away brings back the earlier file exactly, because the header already
    // carries the fixed day.
    f->SetDeleted(2, false);
    EXPECT_EQ(ReadFile(path), expected);

    // The table has two records and five fields, so record 3, record 0 and field 9 do not exist.
    EXPECT_THROW(f->Update(3, {{0, QStringLiteral("x")}}), AppException);
    EXPECT_THROW(f->SetDeleted(0, true), AppException);
    EXPECT_THROW(f->Update(1, {{9, 1}}), AppException);
    EXPECT_EQ(ReadFile(path), expected);
}

// A batch of changes is checked whole before the first write: a record number past the count or 0, a field
// that does not exist or a value that does not fit leaves every record as it was.
TEST(DbfFile, ABatchOfChangesIsRefusedWholeBeforeAnythingIsWritten) {
    TempFolder tmp;
    const QString path = tmp.file("B.DBF");
    DbfFile::Create(path, LayoutFields());
    auto f = DbfFile::Open(path);
    for (int i = 1; i <= 5; ++i)
        f->Append({QStringLiteral("R%1").arg(i), double(i), QDate(2020, 1, i), true, i});
    const QByteArray before = ReadFile(path);
    const int name = f->FieldIndex("NAME"), betrag = f->FieldIndex("BETRAG");
    // In three of the cases valid records or fields come before the bad one, so code that wrote as
    // it checked would already have changed the file. 123456.00 needs nine places and BETRAG has
    // eight.
    const struct {
        const char* what;
        std::vector<uint32_t> recnos;
        std::vector<std::pair<int, QVariant>> changes;
    } cases[] = {
        {"past the count", {1, 2, 6}, {{name, QStringLiteral("x")}}},
        {"record 0", {0, 1}, {{name, QStringLiteral("x")}}},
        {"no such field", {1, 2}, {{name, QStringLiteral("x")}, {9, 1}}},
        {"does not fit", {1, 2}, {{name, QStringLiteral("x")}, {betrag, 123456.0}}},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(f->UpdateRecords(c.recnos, c.changes), AppException) << c.what;
        EXPECT_EQ(ReadFile(path), before) << c.what;
    }
    // nothing to change is no change
    f->UpdateRecords({}, {{name, QStringLiteral("x")}});
    f->UpdateRecords({1}, {});
    EXPECT_EQ(ReadFile(path), before);
    // The record numbers need not be ascending.
    f->UpdateRecords({4, 2}, {{name, QStringLiteral("neu")}});
    for (uint32_t r = 1; r <= 5; ++r)
        EXPECT_EQ(ValueOf(*f, r, "NAME").toString(), r == 2 || r == 4 ? "neu" : QStringLiteral("R%1").arg(r));
}

TEST(DbfFile, SecondOpenSeesAppendsAtTheNextCount) {
    TempFolder tmp;
    const QString path = tmp.file("C.DBF");
    DbfFile::Create(path, {FieldDef::Numeric("N", 5, 0)});
    auto a = DbfFile::Open(path);
    auto b = DbfFile::Open(path);
    EXPECT_EQ(a->Append({1}), 1u);
    EXPECT_EQ(b->Append({2}), 2u); // b reads the count under its change lock, so no overwrite
    QByteArray raw;
    EXPECT_FALSE(a->ReadRecord(2, raw)); // a still sees its statement's count
    // RecordCount renews the count that ReadRecord checks against, so the ReadRecord(2) that
    // failed above succeeds after this call.
    EXPECT_EQ(a->RecordCount(), 2u);
    ASSERT_TRUE(a->ReadRecord(2, raw));
    EXPECT_EQ(a->Value(raw.constData(), 0).toInt(), 2);
}

TEST(DbfFile, AppendRecordsWritesManyRecordsAfterAnotherWritersAppends) {
    TempFolder tmp;
    const QString path = tmp.file("M.DBF");
    DbfFile::Create(path, {FieldDef::Char("NAME", 4), FieldDef::Numeric("N", 5, 0)});
    auto a = DbfFile::Open(path);
    auto b = DbfFile::Open(path);
    EXPECT_EQ(b->Append({"x", 1}), 1u);
    // AppendRecords takes finished records in one buffer: for each a deletion mark and the encoded
    // fields in table order, here 1 + 4 + 5 = 10 bytes.
    QByteArray records;
    for (int i = 2; i <= 4; ++i)
        records += QByteArray(" ") + a->Encode(0, QStringLiteral("r%1").arg(i)) + a->Encode(1, i);
    // The other handle's row was added after this one was opened, so the current count must be
    // fetched before the place to write is chosen. The result is the number of the last record:
    // three after the first give 4.
    EXPECT_EQ(a->AppendRecords(records), 4u) << "after the other writer's row";
    EXPECT_EQ(b->Append({"y", 5}), 5u);
    for (uint32_t r = 2; r <= 4; ++r)
        EXPECT_EQ(ValueOf(*b, r, "N").toInt(), int(r));
    EXPECT_EQ(ValueOf(*b, 3, "NAME").toString(), "r3");
    const qint64 size = QFileInfo(path).size();
    EXPECT_EQ(size, a->headerLength() + 5 * a->recordLength() + 1) << "one end mark after the last record";
    // A part of a record is refused; nothing is written.
    EXPECT_FALSE(testsupport::ErrorOf([&] { a->AppendRecords(records.left(7)); }).isEmpty());
    EXPECT_EQ(a->RecordCount(), 5u);
    // An empty batch is allowed and returns the current count.
    EXPECT_EQ(a->AppendRecords({}), 5u);
}

TEST(DbfFile, ReadOnlyOpenRefusesEveryWrite) {
    TempFolder tmp;
    const QString path = tmp.file("R.DBF");
    DbfFile::Create(path, {FieldDef::Char("A", 3)});
    DbfFile::Open(path)->Append({QStringLiteral("abc")});
    // With write permission gone from the file itself, the open below also shows that reading does
    // not ask for write access.
    QFile(path).setPermissions(QFile::ReadOwner);
    const QByteArray before = ReadFile(path);
    auto f = DbfFile::Open(path, OpenMode::Shared, true);
    EXPECT_TRUE(f->readOnly());
    EXPECT_THROW(f->Append({QStringLiteral("x")}), AppException);
    EXPECT_THROW(f->Update(1, {{0, QStringLiteral("x")}}), AppException);
    EXPECT_THROW(f->SetDeleted(1, true), AppException);
    EXPECT_THROW(f->SetTableFlags(1), AppException);
    EXPECT_EQ(ReadFile(path), before);
    // Windows does not remove a file marked read-only, so clearing the folder could fail without
    // this.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

TEST(DbfFile, TableFlagsByteIsWrittenInPlace) {
    TempFolder tmp;
    const QString path = tmp.file("F.DBF");
    DbfFile::Create(path, {FieldDef::Char("A", 3)});
    DbfFile::Open(path)->SetTableFlags(0x01);
    EXPECT_EQ(ReadFile(path)[28], 0x01);
    EXPECT_EQ(DbfFile::Open(path)->tableFlags(), 0x01);
}

TEST(DbfFile, ReadsEveryCommonVersionByteAndFindsRecordsThroughTheHeaderLength) {
    const QByteArray layout = ReadFile(AZU_TEST_DATA_DIR "/dbf/layout.dbf");
    ASSERT_FALSE(layout.isEmpty());
    TempFolder tmp;
    for (uint8_t version : {0x02, 0x03, 0x05, 0x30, 0x31, 0x43, 0x63, 0x83, 0x8B, 0xCB, 0xF5, 0xFB}) {
        SCOPED_TRACE(int(version));
        QByteArray bytes = layout;
        bytes[0] = char(version);
        bytes[29] = 0; // no code-page mark: read as 850
        if (version == 0x30 || version == 0x31) {
            // Visual FoxPro: 263 bytes of backlink after the terminator, counted in the header length.
            bytes.insert(193, QByteArray(263, '\0'));
            // 456 is 0x01C8, stored low byte first as C8 01. Without this change the records would
            // be looked for at 193, inside the inserted zero bytes.
            bytes[8] = char((193 + 263) & 0xFF);
            bytes[9] = char((193 + 263) >> 8);
        }
        const QString path = tmp.file(QStringLiteral("V%1.DBF").arg(version));
        WriteFile(path, bytes);
        auto f = DbfFile::Open(path);
        EXPECT_EQ(f->versionByte(), version);
        EXPECT_EQ(f->RecordCount(), 3u);
        EXPECT_EQ(ValueOf(*f, 1, "NAME").toString(), QStringLiteral("Müller"));
        EXPECT_EQ(ValueOf(*f, 3, "REC").toInt(), 99999);
        // Appends land after the last record, whatever the header length.
        f->Append({QStringLiteral("Vier")});
        EXPECT_EQ(ValueOf(*f, 4, "NAME").toString(), "Vier");
        // 326 bytes with the header of 193, 589 with the header of 456.
        EXPECT_EQ(ReadFile(path).size(), f->headerLength() + 4 * 33 + 1);
    }
}

TEST(DbfFile, CreateRefusesInvalidDefinitionsAndExistingFiles) {
    TempFolder tmp;
    // Refused are an empty field list, an empty name, one of 12 characters, a digit in front, a
    // letter outside ASCII, names that differ just in case, widths of 0 or too large, a date not
    // eight wide and a memo type. A number of width 3 with 2 decimals fails because the point and
    // the decimals leave no place for a digit in front.
    const std::vector<std::vector<FieldDef>> bad = {
        {},
        {FieldDef::Char("", 5)},
        {FieldDef::Char("ELFZEICHENXX", 5)},
        {FieldDef::Char("1ABC", 5)},
        {FieldDef::Char("ÄRGER", 5)},
        {FieldDef::Char("A", 5), FieldDef::Char("a", 3)},
        {FieldDef::Char("A", 0)},
        {FieldDef::Char("A", 255)},
        {FieldDef::Numeric("N", 21, 0)},
        {FieldDef::Numeric("N", 3, 2)},
        {FieldDef{"D", 'D', 6, 0, 0}},
        {FieldDef{"M", 'M', 10, 0, 0}},
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        const QString path = tmp.file(QStringLiteral("B%1.DBF").arg(i));
        EXPECT_THROW(DbfFile::Create(path, bad[i]), AppException);
        // The definition is checked before the file is made, so a refused table leaves no empty
        // file behind.
        EXPECT_FALSE(QFile::exists(path));
    }
    DbfFile::Create(tmp.file("Gut.DBF"), {FieldDef::Char("kleiN", 1)});
    EXPECT_EQ(DbfFile::Open(tmp.file("Gut.DBF"))->fields()[0].name, "KLEIN");
    // Another spelling of an existing name is the same table.
    EXPECT_THROW(DbfFile::Create(tmp.file("GUT.dbf"), {FieldDef::Char("A", 1)}), AppException);
    EXPECT_FALSE(QFile::exists(tmp.file("GUT.dbf")));
    try {
        DbfFile::Create(tmp.file("FEHLT/NEU.DBF"), {FieldDef::Char("A", 1)});
        ADD_FAILURE() << "created";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Die Tabelle '%1' kann nicht angelegt werden: Datei oder Ordner nicht "
                                 "gefunden")
                      .arg(tmp.file("FEHLT/NEU.DBF")));
    }
}

// A field is "as written" when a copy of the record value by value gives its bytes again: only then may a
// caller compare records as bytes instead of values.
TEST(DbfFile, AFieldIsAsWrittenOnlyInTheFormTheProgramWritesIt) {
    TempFolder tmp;
    const QString path = tmp.file("FORM.DBF");
    // a wide text first, so that the numbers lie where the short number reader reads them
    DbfFile::Create(path, {FieldDef::Char("T", 20), FieldDef::Char("C", 5), FieldDef::Numeric("N", 8, 2),
                           FieldDef::Numeric("I", 4, 0), FieldDef::Logical("L"), FieldDef::Date("D")});
    auto f = DbfFile::Open(path);
    // A false entry reads as a value that is written differently: -0.00 comes back as 0.00, 012.50
    // without its leading zero, left-aligned digits right-aligned, and a small t as T. What reads
    // as null, such as the question mark or February 29 of 2023, comes back as spaces.
    const struct {
        const char* field;
        QByteArray bytes;
        bool asWritten;
    } cases[] = {
        {"C", "ab   ", true},
        {"C", "     ", true},
        {"C", QByteArray("ab\0\0\0", 5), false}, // zero bytes read as blanks, written as spaces
        // bytes outside printable ASCII in each eight-byte part of a wide text, all of code page 850
        {"T", "Kassa Jahresabschlus", true},
        {"T", "M\x81ller & S\x94hne      ", true},
        {"T", "Zahlung Gro\xe1handel  ", true},
        {"T", QByteArray("Tab\tim Text         ", 20), true},
        {"T", QByteArray("spaeter Null\0drin   ", 20), true},
        {"T", QByteArray("ganz am Ende ein \0 x", 20), true},
        {"N", "    0.00", true},
        {"N", "   12.50", true},
        {"N", "  -12.50", true},
        {"N", "        ", true},
        {"N", "   -0.00", false},
        {"N", "  012.50", false},
        {"N", "     .50", false},
        {"N", "12.50   ", false},
        {"N", "    12.5", false},
        {"N", "      12", false},
        {"N", "  1.2e+1", false},
        {"I", "   7", true},
        {"I", "  07", false},
        {"I", "  -0", false},
        {"I", "7   ", false},
        {"L", "T", true},
        {"L", "F", true},
        {"L", " ", true},
        {"L", "t", false},
        {"L", "?", false},
        {"D", "20240229", true},
        {"D", "        ", true},
        {"D", "20230229", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 '%2'").arg(c.field, QString::fromLatin1(c.bytes)).toStdString());
        const int field = f->FieldIndex(c.field);
        const FieldDef& d = f->fields()[size_t(field)];
        // Replacing a field by bytes of another length would shift the fields behind it.
        ASSERT_EQ(c.bytes.size(), d.width);
        QByteArray record(f->recordLength(), ' ');
        record.replace(d.offset, d.width, c.bytes);
        EXPECT_EQ(f->AsWritten(record.constData(), field), c.asWritten);
        // a copy through the value writes the same bytes exactly then
        const QByteArray copied = f->Encode(field, f->Value(record.constData(), field));
        // Holds AsWritten to its meaning: reading the value and encoding it anew must give the
        // same bytes exactly where it answered true.
        EXPECT_EQ(copied == c.bytes, c.asWritten) << copied.toStdString();
    }
}

// Every byte of code page 1252 comes back as itself, also those that name no character there, wherever it
// stands in a wide text: a text of any bytes without trailing zero bytes is as written.
TEST(DbfFile, AWideTextOfCodePage1252IsAsWrittenWhateverItsBytes) {
    TempFolder tmp;
    const QString path = tmp.file("WIN.DBF");
    DbfFile::Create(path, {FieldDef::Char("T", 24)});
    {
        // Create writes the mark of code page 850, so header byte 29 is patched by hand. The block
        // closes the file, which flushes the byte before the table is opened and the mark is
        // needed.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(29));
        ASSERT_EQ(file.write("\x03", 1), 1); // the mark of code page 1252
    }
    auto f = DbfFile::Open(path);
    ASSERT_EQ(f->codePage(), db::CodePage::Cp1252);
    // The odd bytes stand in the first, second and third group of eight and at the very last
    // place, index 23. In the last entry the literal's own closing zero is the 24th byte; its six
    // trailing zeros read as blanks and would be written as spaces, hence false.
    const struct {
        QByteArray bytes;
        bool asWritten;
    } cases[] = {
        {"Kassa Jahresabschluss   ", true},
        {"M\xfcller & S\xf6hne \x80 10     ", true},
        {"\x81 am Anfang             ", true},
        {"im zweiten \x8d Teil       ", true},
        {"erst im dritten Teil \x90  ", true},
        {"ganz am Ende steht ein \x9d", true},
        {"                        ", true},
        {QByteArray("\x81\x8d\x8f\x90\x9d zuletzt Null\0\0\0\0\0", 24), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        ASSERT_EQ(c.bytes.size(), 24);
        QByteArray record(f->recordLength(), ' ');
        record.replace(f->fields()[0].offset, 24, c.bytes);
        EXPECT_EQ(f->AsWritten(record.constData(), 0), c.asWritten);
        const QByteArray copied = f->Encode(0, f->Value(record.constData(), 0));
        EXPECT_EQ(copied == c.bytes, c.asWritten) << copied.toStdString();
    }
}

// The header is read in one go for the usual tables and again whole for wider ones: every field count
// opens with all its fields.
TEST(DbfFile, TablesOfManyFieldsOpenWithAllOfThem) {
    TempFolder tmp;
    // The counts lie below, at and above 64, where the header is 32 + 64 * 32 + 1 = 2081 bytes
    // long; 200 fields need 6433.
    for (const int count : {1, 63, 64, 65, 200}) {
        SCOPED_TRACE(count);
        std::vector<FieldDef> fields;
        for (int i = 0; i < count; ++i)
            fields.push_back(FieldDef::Char(QStringLiteral("F%1").arg(i), 2));
        const QString path = tmp.file(QStringLiteral("W%1.DBF").arg(count));
        DbfFile::Create(path, fields);
        std::vector<QVariant> values(static_cast<size_t>(count));
        // Just the last field gets a value, so reading it back proves that the widths before it
        // were added up: with 200 fields it lies at 1 + 199 * 2 = 399.
        values.back() = QStringLiteral("zz");
        DbfFile::Open(path)->Append(values);
        auto f = DbfFile::Open(path);
        ASSERT_EQ(f->fields().size(), size_t(count));
        EXPECT_EQ(f->fields().back().name, QStringLiteral("F%1").arg(count - 1));
        EXPECT_EQ(ValueOf(*f, 1, f->fields().back().name).toString(), "zz");
    }
}

TEST(DbfFile, FileNamesMatchWithoutRegardToCase) {
    TempFolder tmp;
    // The folder exists as Daten while the table is created through DATEN and a backslash, so both
    // case and separator have to be resolved.
    ASSERT_TRUE(QDir().mkpath(tmp.file("Daten")));
    // New files keep the program's spelling inside the folder as it is spelt on disk.
    DbfFile::Create(tmp.file("DATEN\\A001Y24U.DBF"), {FieldDef::Char("A", 1)});
    ASSERT_TRUE(QFile::exists(tmp.file("Daten/A001Y24U.DBF")));
    auto f = DbfFile::Open(tmp.file("daten\\a001y24u.dbf"));
    EXPECT_EQ(f->path(), tmp.file("Daten/A001Y24U.DBF"));
    f->Append({QStringLiteral("x")});
    // Opened under the other spelling, the table shows the appended record: both names lead to one
    // file.
    EXPECT_EQ(DbfFile::Open(tmp.file("Daten/A001Y24U.DBF"))->RecordCount(), 1u);
}

TEST(DbfFile, MissingFileIsAnErrorNamingIt) {
    TempFolder tmp;
    try {
        DbfFile::Open(tmp.file("FEHLT.DBF"));
        FAIL();
    } catch (const AppException& e) {
        EXPECT_TRUE(e.message().contains("FEHLT.DBF"));
    }
}

// What lies beyond the counted records and their end mark goes, the end mark stays: other xBase readers,
// which read up to the end mark, then see the rows the program counts. A table that ends right is left
// alone.
TEST(DbfFile, TrimToRecordCountRemovesWhatLiesBeyondTheCountedRecords) {
    TempFolder tmp;
    const QString path = tmp.file("LAYOUT.DBF");
    const QByteArray whole = ReadFile(AZU_TEST_DATA_DIR "/dbf/layout.dbf"); // 3 records, end mark
    const int recordLength = 33;
    const QByteArray beyond = whole.mid(193, recordLength); // a complete row, as a killed append leaves it
    // A missing end mark alone is no reason to trim, since nothing lies beyond the records.
    // Another byte in its place is one, even a single space.
    const struct {
        const char* what;
        QByteArray bytes;
        bool trimmed;
    } cases[] = {
        {"ends right", whole, false},
        {"no end mark", whole.chopped(1), false},
        {"a row and its end mark beyond the count", whole.chopped(1) + beyond + '\x1A', true},
        {"half a row beyond the count", whole.chopped(1) + beyond.left(10), true},
        {"stray bytes after the end mark", whole + "xyz", true},
        {"another byte in place of the end mark", whole.chopped(1) + ' ', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.bytes);
        auto f = DbfFile::Open(path);
        EXPECT_EQ(f->TrimToRecordCount(), c.trimmed);
        // A trimmed file equals the original byte for byte, which includes the header date from
        // 2024: trimming does not stamp a new day.
        EXPECT_EQ(ReadFile(path), c.trimmed ? whole : c.bytes);
        EXPECT_FALSE(f->TrimToRecordCount());
        EXPECT_EQ(f->RecordCount(), 3u);
        // the next append lands behind the counted records
        EXPECT_EQ(f->Append({QStringLiteral("Neu")}), 4u);
        EXPECT_EQ(ValueOf(*f, 4, "NAME").toString(), "Neu");
        EXPECT_EQ(ReadFile(path).size(), 193 + 4 * recordLength + 1);
    }
    WriteFile(path, whole);
    // The read-only handle throws although this file ends right and nothing would be cut.
    EXPECT_THROW(DbfFile::Open(path, OpenMode::Shared, true)->TrimToRecordCount(), AppException);
}

// A file counts as settled once its time on disk lies two seconds behind the program's clock, which a test
// steps instead of waiting; fixing only today's date leaves the file clock real.
TEST(DbfFile, AStampSettlesTwoSecondsAfterTheLastWriteByTheProgramsClock) {
    TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("S.DBF"));
    DbfFile::Create(path, {FieldDef::Char(QStringLiteral("A"), 1)});
    // The stamp keeps the time of the file, and Settled compares it with the clock at the moment
    // of each call, so one stamp serves all cases.
    const DbfFile::Stamp stamp = DbfFile::Open(path)->CurrentStamp();
    const qint64 written = qint64(stamp.mtimeNs / 1'000'000); // whole milliseconds, at most 1 ms early
    // Because the whole milliseconds can be up to 1 ms early, the real distance for 2001 lies
    // between 2000 and 2001, and that for 1998 stays below two seconds; the values in between are
    // left out. A clock behind the time of the file, as with -5000, counts as not settled.
    const struct {
        qint64 after; // ms of the clock after the write
        bool settled;
    } cases[] = {{-5000, false}, {0, false}, {1998, false}, {2001, true}, {3'600'000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        sys::SetNowMSecs(written + c.after);
        EXPECT_EQ(stamp.Settled(), c.settled);
    }
    // No guard resets the clock here. The EXPECTs above do not leave the test when they fail, so
    // this line is still reached.
    sys::SetNowMSecs(std::nullopt);
    sys::SetToday(QDate(1999, 1, 1));
    EXPECT_FALSE(stamp.Settled()) << "the file was just written";
    sys::SetToday(std::nullopt);
}
