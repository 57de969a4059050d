#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/KeyIndex.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using db::DbfFile;
using db::FieldDef;
using db::KeyIndex;
using db::OpenMode;
using testsupport::TempFolder;

namespace {

// Rows: text key, number, date, logical.
struct Row {
    QVariant text, number, date, logical;
    bool deleted = false;
};

const std::vector<Row> kRows = {
    {QStringLiteral("B"), 10.0, QDate(2024, 5, 1), true},               // 1
    {QStringLiteral("  1"), -2.5, QVariant(), false},                   // 2
    {QStringLiteral("A"), QVariant(), QDate(2023, 12, 31), QVariant()}, // 3
    {QStringLiteral("Ä"), 10.0, QDate(2024, 5, 1), true, true},         // 4 (deleted)
    {QVariant(), 3.0, QDate(2024, 1, 15), false},                       // 5
    {QStringLiteral("AB"), 100.0, QDate(2024, 5, 1), true},             // 6
    {QStringLiteral("B"), 10.0, QDate(2022, 1, 1), QVariant()},         // 7
    {QStringLiteral("a"), -2.5, QDate(2024, 1, 15), true},              // 8
};

QString MakeTable(const TempFolder& tmp) {
    const QString path = tmp.file("K.DBF");
    DbfFile::Create(path, {FieldDef::Char("T", 4), FieldDef::Numeric("N", 8, 2), FieldDef::Date("D"),
                           FieldDef::Logical("L")});
    auto f = DbfFile::Open(path);
    for (const Row& r : kRows) {
        const uint32_t recno = f->Append({r.text, r.number, r.date, r.logical});
        if (r.deleted)
            f->SetDeleted(recno, true);
    }
    return path;
}

// Sets the modification time of a file, as another program's write in the same clock tick would leave it.
void SetModified(const QString& path, int64_t ns) {
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

int64_t NowNs() {
    return QDateTime::currentMSecsSinceEpoch() * 1'000'000;
}

std::vector<uint32_t> Slice(const KeyIndex& k, std::pair<size_t, size_t> range) {
    return std::vector<uint32_t>(k.records().begin() + long(range.first),
                                 k.records().begin() + long(range.second));
}

} // namespace

TEST(KeyIndex, OrdersEachTypeWithBlanksFirstAndEqualKeysInRecordOrder) {
    TempFolder tmp;
    auto f = DbfFile::Open(MakeTable(tmp));
    const struct {
        int field;
        bool withDeleted;
        std::vector<uint32_t> order;
    } cases[] = {
        // Text as stored bytes: blank, "  1", "A", "AB", "B", "B", "a", then 'Ä' (0x8E in code page 850).
        {0, false, {5, 2, 3, 6, 1, 7, 8}}, {0, true, {5, 2, 3, 6, 1, 7, 8, 4}},
        {1, false, {3, 2, 8, 5, 1, 7, 6}}, {1, true, {3, 2, 8, 5, 1, 4, 7, 6}},
        {2, false, {2, 7, 3, 5, 8, 1, 6}}, {3, false, {3, 7, 2, 5, 1, 6, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " deleted " << c.withDeleted);
        KeyIndex k(*f, c.field, c.withDeleted);
        EXPECT_EQ(k.records(), c.order);
        for (size_t pos = 0; pos < c.order.size(); ++pos)
            EXPECT_EQ(k.PositionOf(c.order[pos]), pos);
        if (!c.withDeleted) {
            EXPECT_EQ(k.PositionOf(4), KeyIndex::npos);
        }
        EXPECT_EQ(k.PositionOf(99), KeyIndex::npos);
    }
}

TEST(KeyIndex, EqualRangeAndBoundsByProgramValues) {
    TempFolder tmp;
    auto f = DbfFile::Open(MakeTable(tmp));
    KeyIndex text(*f, 0, false), number(*f, 1, false), date(*f, 2, false), logical(*f, 3, false);
    const struct {
        const KeyIndex* index;
        QVariant key;
        std::vector<uint32_t> equal;
    } cases[] = {
        {&text, QStringLiteral("B"), {1, 7}},
        {&text, QStringLiteral("B   "), {1, 7}}, // trailing blanks do not count
        {&text, QStringLiteral("  1"), {2}},
        {&text, QStringLiteral("1"), {}}, // leading blanks do
        {&text, QStringLiteral("b"), {}}, // nor is case folded
        {&text, QString(""), {5}},
        {&text, QVariant(), {5}},
        {&text, QStringLiteral("ABCDE"), {}}, // longer than the field
        {&text, QStringLiteral("Ä"), {}},     // deleted
        {&number, 10, {1, 7}},
        {&number, QStringLiteral("10.00"), {1, 7}},
        {&number, -2.5, {2, 8}},
        {&number, QVariant(), {3}},
        {&number, QStringLiteral("zehn"), {}},
        {&date, QDate(2024, 5, 1), {1, 6}},
        {&date, QStringLiteral("2024-01-15"), {5, 8}},
        {&date, QStringLiteral("20220101"), {7}},
        {&date, QVariant(), {2}},
        {&date, QStringLiteral("kein Datum"), {}},
        {&logical, true, {1, 6, 8}},
        {&logical, QStringLiteral("F"), {2, 5}},
        {&logical, QVariant(), {3, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString());
        EXPECT_EQ(Slice(*c.index, c.index->EqualRange(c.key)), c.equal);
    }
    // Ranges: 0 <= N < 10 and dates in 2024 up to April.
    EXPECT_EQ(Slice(number, {number.LowerBound(0), number.LowerBound(10)}), std::vector<uint32_t>{5});
    EXPECT_EQ(Slice(number, {number.UpperBound(10), number.size()}), std::vector<uint32_t>{6});
    EXPECT_EQ(Slice(date, {date.LowerBound(QDate(2024, 1, 1)), date.UpperBound(QDate(2024, 4, 30))}),
              (std::vector<uint32_t>{5, 8}));
    EXPECT_EQ(number.LowerBound(1e9), number.size());
    EXPECT_EQ(text.LowerBound(QStringLiteral("AA")), 3u);
    EXPECT_EQ(Slice(text, text.PrefixRange("A")), (std::vector<uint32_t>{3, 6}));
    EXPECT_EQ(Slice(text, text.PrefixRange("AB")), (std::vector<uint32_t>{6}));
    EXPECT_EQ(Slice(text, text.PrefixRange("C")), (std::vector<uint32_t>{}));
    EXPECT_EQ(text.PrefixRange("").second - text.PrefixRange("").first, text.size());
    EXPECT_THROW(number.PrefixRange("1"), AppException);
}

TEST(KeyIndex, CacheIsReusedUntilTheTableChanges) {
    KeyIndex::ClearCache();
    TempFolder tmp;
    const QString path = MakeTable(tmp);
    SetModified(path, NowNs() - 10'000'000'000); // settled
    auto f = DbfFile::Open(path);
    const auto first = KeyIndex::Get(*f, 0, false);
    EXPECT_EQ(KeyIndex::Get(*f, 0, false), first); // same object while nothing changed
    EXPECT_NE(KeyIndex::Get(*f, 0, true), first);  // another order
    auto other = DbfFile::Open(tmp.file("k.dbf")); // another open of the same file shares it
    EXPECT_EQ(KeyIndex::Get(*other, 0, false), first);

    // A write through another open of this process makes a new order that holds the change.
    other->Append({QStringLiteral("AAA"), 1, QVariant(), QVariant()});
    const auto second = KeyIndex::Get(*f, 0, false);
    EXPECT_NE(second, first);
    EXPECT_EQ(f->RecordCount(), 9u);
    EXPECT_EQ(Slice(*second, second->EqualRange(QStringLiteral("AAA"))), std::vector<uint32_t>{9});
    other->Update(9, {{0, QStringLiteral("zz")}});
    const auto third = KeyIndex::Get(*f, 0, false);
    EXPECT_NE(third, second);
    EXPECT_EQ(third->records().back(), 9u);
    other->SetDeleted(9, true);
    EXPECT_EQ(KeyIndex::Get(*f, 0, false)->size(), 7u);
    EXPECT_EQ(KeyIndex::Get(*f, 0, true)->size(), 9u);

    // Pack puts a new file under the name: its order is built anew.
    f.reset();
    other.reset();
    DbfFile::Pack(path);
    f = DbfFile::Open(path);
    const auto packed = KeyIndex::Get(*f, 0, true);
    EXPECT_EQ(packed->size(), 7u);
    EXPECT_EQ(Slice(*packed, packed->EqualRange(QStringLiteral("B"))), (std::vector<uint32_t>{1, 6}));
}

TEST(KeyIndex, OrderOfAFileChangedJustNowIsNotKept) {
    KeyIndex::ClearCache();
    TempFolder tmp;
    const QString path = MakeTable(tmp);
    const int64_t tick = NowNs();
    SetModified(path, tick);
    auto f = DbfFile::Open(path);
    const auto first = KeyIndex::Get(*f, 0, false);
    ASSERT_EQ(Slice(*first, first->EqualRange(QStringLiteral("A"))), std::vector<uint32_t>{3});

    // Another program turns record 3's key "A" into "C" within the same tick: same size, same time.
    {
        QFile raw(path);
        ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
        ASSERT_TRUE(raw.seek(f->headerLength() + 2 * f->recordLength() + 1));
        ASSERT_EQ(raw.write("C"), 1);
    }
    SetModified(path, tick);
    const auto second = KeyIndex::Get(*f, 0, false);
    EXPECT_TRUE(second->EqualRange(QStringLiteral("A")).first ==
                second->EqualRange(QStringLiteral("A")).second);
    EXPECT_EQ(Slice(*second, second->EqualRange(QStringLiteral("C"))), std::vector<uint32_t>{3});
}

TEST(KeyIndex, LargeTableIsReadInBatches) {
    TempFolder tmp;
    const QString path = tmp.file("G.DBF");
    DbfFile::Create(
        path, {FieldDef::Char("KNR", 6), FieldDef::Numeric("BETRAG", 15, 2), FieldDef::Char("TEXT", 40)});
    auto f = DbfFile::Open(path, OpenMode::Exclusive);
    const int n = 12000; // 62 bytes each: several batches
    for (int i = 0; i < n; ++i)
        f->Append({QStringLiteral("%1").arg((i * 7919) % 1000, 6), i});
    KeyIndex k(*f, 0, false);
    ASSERT_EQ(k.size(), size_t(n));
    QByteArray a, b;
    for (size_t pos = 1; pos < k.size(); ++pos) {
        ASSERT_TRUE(f->ReadRecord(k.RecordAt(pos - 1), a));
        ASSERT_TRUE(f->ReadRecord(k.RecordAt(pos), b));
        const QByteArray ka = f->RawValue(a.constData(), 0), kb = f->RawValue(b.constData(), 0);
        ASSERT_TRUE(ka < kb || (ka == kb && k.RecordAt(pos - 1) < k.RecordAt(pos))) << pos;
    }
    const auto range = k.EqualRange(QStringLiteral("   500"));
    EXPECT_EQ(range.second - range.first, size_t(n / 1000));
}
