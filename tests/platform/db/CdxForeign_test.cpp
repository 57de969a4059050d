#include "platform/db/CdxIndex.h"
#include "platform/db/DbfFile.h"
#include "support/IndexDump.h"
#include "support/TestSupport.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

// A CDX file written by another tool (tests/data/foreign-cdx, see its README): the table "rooms" with
// ROOMNAME and FACILITY (character, 10 bytes) and its index with the tags ROOMNAME and FACILITY (one
// column each) and AUDIO, FILM, MAIN (roomname under a FOR condition on facility).

using db::DbfFile;
using testsupport::IndexDump;
using testsupport::TempFolder;

namespace {

using Entries = std::vector<std::pair<QByteArray, uint32_t>>;

constexpr int kRoomName = 0, kFacility = 1; // columns of the table

QByteArray Fixture(const char* name) {
    QFile f(QStringLiteral(AZU_TEST_DATA_DIR "/foreign-cdx/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The fixture's table ends its field descriptors with a line feed where the format has a carriage
// return (0x0D), which our table reader refuses as damage; the copy gets the carriage return, the rest
// of the table and the whole index file stay as the other tool wrote them.
QByteArray FixtureTable() {
    QByteArray table = Fixture("rooms.dbf");
    EXPECT_EQ(table[96], '\n');
    table[96] = '\r';
    return table;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

uint16_t Le16(const QByteArray& b, int at) {
    return uint16_t(uchar(b[at]) | uchar(b[at + 1]) << 8);
}
void PutLe16(QByteArray& b, int at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// Offsets in the fixture's index file, as its directory gives them.
constexpr int kDirectory = 0x400;                                  // the tag directory's leaf
constexpr int kRoomNameHeader = 0x600, kFacilityHeader = 0xC00;    // tag headers
constexpr int kAudioHeader = 0x1200, kMainHeader = 0x1E00;         //
constexpr int kFacilitySlot = 1, kMainSlot = 3, kRoomNameSlot = 4; // directory entries (3 bytes each)

// Points the directory's entry `slot` at another tag header.
void PointSlot(QByteArray& cdx, int slot, int header) {
    PutLe16(cdx, kDirectory + 24 + slot * 3, uint16_t(header));
}

db::cdx::TableView ViewOf(DbfFile& file) {
    db::cdx::TableView view;
    view.path = file.path();
    view.fields = &file.fields();
    view.recordLength = file.recordLength();
    view.count = file.RecordCount();
    view.signature = uint32_t(file.headerLength()) << 16 | uint32_t(file.recordLength());
    view.read = [&file](uint32_t first, uint32_t n, QByteArray& buffer) {
        return file.ReadRecords(first, n, buffer);
    };
    return view;
}

// The table's records (deleted ones too) whose facility, trimmed and in capitals, is `facility` (empty:
// every record), sorted by the column's bytes, equal keys in record order.
Entries SortedRows(DbfFile& file, int column, const QByteArray& facility = {}) {
    const db::FieldDef& f = file.fields()[size_t(column)];
    const db::FieldDef& fac = file.fields()[size_t(kFacility)];
    Entries rows;
    QByteArray raw;
    for (uint32_t r = 1; r <= file.RecordCount(); ++r) {
        EXPECT_TRUE(file.ReadRecord(r, raw));
        if (!facility.isEmpty() &&
            QByteArray(raw.constData() + fac.offset, fac.width).trimmed().toUpper() != facility)
            continue;
        rows.emplace_back(QByteArray(raw.constData() + f.offset, f.width), r);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return rows;
}

QByteArray WithoutTrailingBlanks(QByteArray key) {
    while (key.endsWith(' '))
        key.chop(1);
    return key;
}

// What index_dump lists for a tag, keys without trailing blanks.
Entries Dumped(const QString& cdx, const QString& tag) {
    Entries out;
    for (const QString& line : IndexDump(cdx, tag)) {
        const qsizetype space = line.lastIndexOf(u' ');
        out.emplace_back(WithoutTrailingBlanks(line.left(space).toLatin1()), line.mid(space + 1).toUInt());
    }
    return out;
}

Entries WithoutTrailingBlanks(Entries entries) {
    for (auto& e : entries)
        e.first = WithoutTrailingBlanks(e.first);
    return entries;
}

QString TagList(const std::vector<db::cdx::TagInfo>& tags) {
    QStringList names;
    for (const auto& t : tags)
        names << t.name;
    return names.join(u' ');
}

void PutLe32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void PutBe32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// How a leaf packs an entry: bits of the record number, of each count, bytes in all.
struct Packing {
    int recnoBits, countBits, entryBytes;
};

// A leaf as the compact format lays it out: per entry the record number, the count of bytes shared with
// the previous key's stored bytes and the count of trailing `pad` bytes left out, packed from the lowest
// bit; the keys' remaining bytes from the end of the node.
QByteArray Leaf(uint16_t attrs, const Entries& entries, uint32_t left, uint32_t right, char pad,
                Packing packing) {
    QByteArray page(512, '\0');
    PutLe16(page, 0, attrs);
    PutLe16(page, 2, uint16_t(entries.size()));
    PutLe32(page, 4, left);
    PutLe32(page, 8, right);
    PutLe32(page, 14, (uint32_t(1) << packing.recnoBits) - 1);
    page[18] = page[19] = char((1 << packing.countBits) - 1);
    page[20] = char(packing.recnoBits);
    page[21] = page[22] = char(packing.countBits);
    page[23] = char(packing.entryBytes);
    int keyEnd = 512;
    int prevStored = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const QByteArray& key = entries[i].first;
        int trail = 0;
        while (trail < key.size() && key[key.size() - 1 - trail] == pad)
            ++trail;
        int dup = 0;
        const int stored = int(key.size()) - trail;
        while (i > 0 && dup < std::min(stored, prevStored) && entries[i - 1].first[dup] == key[dup])
            ++dup;
        keyEnd -= stored - dup;
        page.replace(keyEnd, stored - dup, key.mid(dup, stored - dup));
        const uint64_t bits = entries[i].second | uint64_t(dup) << packing.recnoBits |
                              uint64_t(trail) << (packing.recnoBits + packing.countBits);
        for (int b = 0; b < packing.entryBytes; ++b)
            page[24 + int(i) * packing.entryBytes + b] = char((bits >> (8 * b)) & 0xFF);
        prevStored = stored;
    }
    const int table = 24 + packing.entryBytes * int(entries.size());
    EXPECT_GE(keyEnd, table);
    PutLe16(page, 12, uint16_t(keyEnd - table));
    return page;
}

// The tag directory as one root leaf: each name padded to 10 bytes with its tag header's offset, packed
// as the fixture packs it (16 bits of offset, 4 bits each count, three bytes an entry).
QByteArray DirectoryLeaf(const std::vector<std::pair<QByteArray, uint32_t>>& tags) {
    Entries entries;
    for (const auto& [name, header] : tags)
        entries.emplace_back(name.leftJustified(10, ' '), header);
    return Leaf(3, entries, 0xFFFFFFFF, 0xFFFFFFFF, ' ', {16, 4, 3});
}

// The root above leaves: each leaf's last key and record number, then its offset, both big-endian.
QByteArray Interior(const std::vector<std::pair<Entries, uint32_t>>& leaves) {
    QByteArray page(512, '\0');
    PutLe16(page, 0, 1);
    PutLe16(page, 2, uint16_t(leaves.size()));
    PutLe32(page, 4, 0xFFFFFFFF);
    PutLe32(page, 8, 0xFFFFFFFF);
    for (size_t i = 0; i < leaves.size(); ++i) {
        const auto& [entries, offset] = leaves[i];
        const int at = 12 + int(i) * 16;
        page.replace(at, 8, entries.back().first);
        PutBe32(page, at + 8, entries.back().second);
        PutBe32(page, at + 12, offset);
    }
    return page;
}

// A tag header: root, no free list, a version count, key length 8, compact and compound, the key
// expression in the pool after the first 512 bytes.
QByteArray TagHeader(uint32_t root, const QByteArray& expression) {
    QByteArray h(1024, '\0');
    PutLe32(h, 0, root);
    PutLe32(h, 4, 0xFFFFFFFF);
    PutLe32(h, 8, 3);
    PutLe16(h, 12, 8);
    h[14] = char(0x60);
    h[15] = 1;
    PutLe16(h, 504, uint16_t(expression.size() + 1)); // the empty condition after the expression
    PutLe16(h, 506, 1);
    PutLe16(h, 510, uint16_t(expression.size() + 1));
    h.replace(512, expression.size(), expression);
    return h;
}

class CdxForeign : public ::testing::Test {
protected:
    void SetUp() override {
        db::cdx::SetTagResolver([](const QString& bare) {
            if (bare.compare(QStringLiteral("amounts.dbf"), Qt::CaseInsensitive) == 0)
                return QStringList{QStringLiteral("AMOUNT"), QStringLiteral("BOOKED")};
            return bare.compare(QStringLiteral("rooms.dbf"), Qt::CaseInsensitive) == 0
                       ? QStringList{QStringLiteral("ROOMNAME"), QStringLiteral("FACILITY")}
                       : QStringList();
        });
        table_ = tmp_.file(QStringLiteral("rooms.dbf"));
        cdx_ = tmp_.file(QStringLiteral("rooms.cdx"));
        WriteAll(table_, FixtureTable());
        WriteAll(cdx_, Fixture("rooms.cdx"));
    }
    void TearDown() override { db::cdx::SetTagResolver({}); }

    // Every tag the program names holds the table sorted by its column, through the program's lookups
    // and as index_dump lists it.
    void ExpectProgramTagsCurrent() {
        auto file = DbfFile::Open(table_);
        for (int column : {kRoomName, kFacility}) {
            const QString tag = file->fields()[size_t(column)].name;
            SCOPED_TRACE(tag.toStdString());
            const Entries sorted = SortedRows(*file, column);
            std::vector<uint32_t> order, want;
            for (const auto& e : sorted)
                want.push_back(e.second);
            ASSERT_TRUE(file->TagOrder(tag, order));
            EXPECT_EQ(order, want);
            EXPECT_EQ(Dumped(cdx_, tag), WithoutTrailingBlanks(sorted));
        }
    }

    TempFolder tmp_;
    QString table_, cdx_;
};

// Each tag as the file describes it; index_dump lists the same tags.
TEST_F(CdxForeign, TheTagsAreReadAsTheFileDescribesThem) {
    auto file = DbfFile::Open(table_, db::OpenMode::Shared, true);
    const db::cdx::Index index(cdx_, ViewOf(*file), false);
    const auto tags = index.Describe();
    const struct {
        const char* name;
        const char* expression;
        const char* condition;
        bool usable;
    } want[] = {
        {"AUDIO", "roomname", "TRIM(UPPER(facility))==\"AUDIO\"", false},
        {"FACILITY", "facility", "", true},
        {"FILM", "roomname", "TRIM(UPPER(facility))==\"FILM\"", false},
        {"MAIN", "roomname", "TRIM(UPPER(facility))==\"MAIN\"", false},
        {"ROOMNAME", "roomname", "", true},
    };
    ASSERT_EQ(tags.size(), std::size(want));
    for (size_t i = 0; i < tags.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(tags[i].name, QLatin1String(want[i].name));
        EXPECT_EQ(tags[i].expression, QLatin1String(want[i].expression));
        EXPECT_EQ(tags[i].condition, QLatin1String(want[i].condition));
        EXPECT_EQ(tags[i].keyLength, 10);
        EXPECT_EQ(tags[i].keyType, 'C');
        EXPECT_FALSE(tags[i].descending);
        EXPECT_FALSE(tags[i].unique);
        EXPECT_EQ(tags[i].unusable.isEmpty(), want[i].usable) << tags[i].unusable.toStdString();
        EXPECT_EQ(index.TagOf(tags[i].name) >= 0, want[i].usable);
    }
    EXPECT_EQ(TagList(tags), IndexDump(cdx_, {}).join(u' '));
}

// Every tag walked: the same keys and record numbers as index_dump lists and as the table gives them
// (sorted by roomname or facility, the FOR tags only the rows of their facility).
TEST_F(CdxForeign, EveryTagHoldsWhatIndexDumpAndTheTableSay) {
    auto file = DbfFile::Open(table_, db::OpenMode::Shared, true);
    db::cdx::Index index(cdx_, ViewOf(*file), false);
    const struct {
        const char* tag;
        int column;
        QByteArray facility; // the FOR condition's facility; empty: none
    } cases[] = {
        {"ROOMNAME", kRoomName, {}}, {"FACILITY", kFacility, {}}, {"AUDIO", kRoomName, "AUDIO"},
        {"FILM", kRoomName, "FILM"}, {"MAIN", kRoomName, "MAIN"},
    };
    const auto tags = index.Describe();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const auto at =
            std::find_if(tags.begin(), tags.end(), [&](const auto& t) { return t.name == c.tag; });
        ASSERT_NE(at, tags.end());
        const Entries found = index.Entries(int(at - tags.begin()));
        const Entries table = SortedRows(*file, c.column, c.facility);
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(found, table);
        EXPECT_EQ(WithoutTrailingBlanks(found), Dumped(cdx_, QLatin1String(c.tag)));
    }
}

// A valid, current file with the program's tags is used as it is: lookups and orders through it, no
// message, neither file touched.
TEST_F(CdxForeign, AValidCurrentFileIsUsedAsItIs) {
    testsupport::ScriptedMessages messages;
    const QByteArray cdxBefore = ReadAll(cdx_), tableBefore = ReadAll(table_);
    ExpectProgramTagsCurrent();
    auto file = DbfFile::Open(table_);
    const struct {
        const char* tag;
        const char* key;
        std::vector<uint32_t> recnos;
    } lookups[] = {
        {"FACILITY", "Film", {29, 30, 31, 32, 36, 37}},
        {"ROOMNAME", "Celco", {37}},
        {"ROOMNAME", "Bay  5", {5}},
        {"ROOMNAME", "", {42}},
        {"ROOMNAME", "Celca", {}},
    };
    for (const auto& l : lookups) {
        std::vector<uint32_t> found;
        ASSERT_TRUE(file->ForEachByTag(QLatin1String(l.tag), QString::fromLatin1(l.key),
                                       [&](uint32_t r, const char*) {
                                           found.push_back(r);
                                           return true;
                                       }));
        EXPECT_EQ(found, l.recnos) << l.tag << " " << l.key;
    }
    file.reset();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
    EXPECT_EQ(ReadAll(cdx_), cdxBefore);
    EXPECT_EQ(ReadAll(table_), tableBefore);
}

// Files the program cannot use for its tags, made from the fixture: each is rebuilt with a message that
// says why, the table stays as it is, and the new file holds the program's tags.
TEST_F(CdxForeign, AFileWithoutTheProgramsTagsIsRebuiltWithAMessage) {
    const QByteArray cdx = Fixture("rooms.cdx"), table = FixtureTable();
    const struct {
        const char* name;
        const char* tag; // the tag the program asks for
        std::function<void(QByteArray& cdx, QByteArray& table)> change;
        const char* why;
    } cases[] = {
        {"a tag missing", "FACILITY",
         [](QByteArray& c, QByteArray&) {
             const qsizetype at = c.indexOf("FACILITY", kDirectory);
             ASSERT_GT(at, kDirectory);
             c[at + 7] = 'Z'; // still in the directory's order
         },
         "ohne die Indexmarke FACILITY"},
        {"the tag indexes another column", "FACILITY",
         [](QByteArray& c, QByteArray&) {
             PointSlot(c, kFacilitySlot, kRoomNameHeader);
             PointSlot(c, kRoomNameSlot, kFacilityHeader);
         },
         "die Indexmarke FACILITY hat den Ausdruck 'roomname'"},
        {"the tag has a FOR condition", "ROOMNAME",
         [](QByteArray& c, QByteArray&) {
             PointSlot(c, kRoomNameSlot, kMainHeader);
             PointSlot(c, kMainSlot, kRoomNameHeader);
         },
         "die Indexmarke ROOMNAME hat eine Bedingung"},
        {"an expression the program does not evaluate", "ROOMNAME",
         [](QByteArray& c, QByteArray&) {
             const QByteArray expression("UPPER(roomname)");
             c.replace(kRoomNameHeader + 512, int(expression.size()) + 1, expression + '\0');
             PutLe16(c, kRoomNameHeader + 510, uint16_t(expression.size() + 1));
             PutLe16(c, kRoomNameHeader + 504,
                     uint16_t(expression.size() + 1)); // the empty condition after it
         },
         "die Indexmarke ROOMNAME hat den Ausdruck 'UPPER(roomname)'"},
        {"descending", "ROOMNAME", [](QByteArray& c, QByteArray&) { PutLe16(c, kRoomNameHeader + 502, 1); },
         "die Indexmarke ROOMNAME ist absteigend"},
        {"unique", "FACILITY",
         [](QByteArray& c, QByteArray&) { c[kFacilityHeader + 14] = char(c[kFacilityHeader + 14] | 0x01); },
         "die Indexmarke FACILITY ist eindeutig"},
        {"a key changed in the table", "ROOMNAME",
         [](QByteArray&, QByteArray& t) {
             const qsizetype at = t.indexOf("Bay  5    ");
             ASSERT_GT(at, 0);
             t.replace(at, 10, "Bay 99    ");
         },
         "nicht auf dem Stand der Tabelle"},
        {"a record appended to the table", "FACILITY",
         [](QByteArray&, QByteArray& t) {
             const int length = Le16(t, 10), header = Le16(t, 8);
             const int count = int(uchar(t[4]));
             t.insert(header + count * length, QByteArray(" Bay 20    Main      "));
             t[4] = char(count + 1);
         },
         "nicht auf dem Stand der Tabelle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray changedCdx = cdx, changedTable = table;
        c.change(changedCdx, changedTable);
        WriteAll(cdx_, changedCdx);
        WriteAll(table_, changedTable);
        testsupport::ScriptedMessages messages;
        testsupport::StorageNotices notices;
        {
            auto file = DbfFile::Open(table_);
            std::vector<uint32_t> order;
            ASSERT_TRUE(file->TagOrder(QLatin1String(c.tag), order));
        }
        EXPECT_TRUE(messages.texts().isEmpty()) << "the storage shows no box itself";
        ASSERT_EQ(notices.texts().size(), 1);
        EXPECT_TRUE(notices.texts().front().contains(QStringLiteral("neu aufgebaut")));
        EXPECT_TRUE(notices.texts().front().contains(QLatin1String(c.why)))
            << notices.texts().front().toStdString();
        EXPECT_EQ(ReadAll(table_), changedTable);
        EXPECT_EQ(IndexDump(cdx_, {}), QStringList({QStringLiteral("FACILITY"), QStringLiteral("ROOMNAME")}));
        ExpectProgramTagsCurrent();
    }
}

// A change of the table cannot keep the FOR tags current: the file is rebuilt with a message rather than
// left with tags that miss the new row.
TEST_F(CdxForeign, AWriteRebuildsAFileWithTagsTheProgramCannotKeep) {
    testsupport::ScriptedMessages messages;
    testsupport::StorageNotices notices;
    DbfFile::Open(table_)->Append({QStringLiteral("Mix K"), QStringLiteral("Audio")});
    EXPECT_TRUE(messages.texts().isEmpty()) << "the storage shows no box itself";
    ASSERT_EQ(notices.texts().size(), 1);
    EXPECT_TRUE(notices.texts().front().contains(QStringLiteral("die Indexmarke AUDIO hat eine Bedingung")))
        << notices.texts().front().toStdString();
    ExpectProgramTagsCurrent();
}

// A file of another tool with only the program's tags (the fixture's directory rebuilt without the FOR
// tags) is used and kept current by appends and changes, not rebuilt.
TEST_F(CdxForeign, AFileWithOnlyTheProgramsTagsIsKeptCurrentByChanges) {
    QByteArray bytes = Fixture("rooms.cdx");
    bytes.replace(kDirectory, 512,
                  DirectoryLeaf({{"FACILITY", kFacilityHeader}, {"ROOMNAME", kRoomNameHeader}}));
    WriteAll(cdx_, bytes);
    testsupport::ScriptedMessages messages;
    ExpectProgramTagsCurrent();
    EXPECT_EQ(ReadAll(cdx_), bytes);
    {
        auto file = DbfFile::Open(table_);
        for (int i = 0; i < 60; ++i)
            file->Append(
                {QStringLiteral("Extra %1").arg(59 - i), i % 2 ? QStringLiteral("Film") : QString()});
        file->Update(37, {{kRoomName, QStringLiteral("Aaa")}, {kFacility, QStringLiteral("Zzz")}});
        file->SetDeleted(2, true);
    }
    ExpectProgramTagsCurrent();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
    // Still the other tool's file: its tag headers where it put them, with its expressions.
    const QByteArray after = ReadAll(cdx_);
    EXPECT_EQ(after.mid(kRoomNameHeader + 512, 8), QByteArray("roomname"));
    EXPECT_EQ(after.mid(kAudioHeader + 512, 8), QByteArray("roomname"));
}

// Number and date tags in a file built from the format's rules with what our writer never writes: four
// bytes an entry, trailing zero bytes of numbers left out, a root above two leaves, a free page, tag
// headers apart from their trees. Used as it is, kept current by changes, and read alike by index_dump.
TEST_F(CdxForeign, AHandBuiltFileWithNumberAndDateTagsIsUsedAndKept) {
    const QString path = tmp_.file(QStringLiteral("amounts.dbf"));
    DbfFile::Create(path, {db::FieldDef::Numeric(QStringLiteral("AMOUNT"), 9, 2),
                           db::FieldDef::Date(QStringLiteral("BOOKED")),
                           db::FieldDef::Char(QStringLiteral("NOTE"), 12)});
    const auto row = [](int i) -> std::vector<QVariant> {
        return {i % 13 == 0 ? QVariant() : QVariant(double((i * 37) % 23 - 11) / 4),
                i % 11 == 0 ? QVariant() : QVariant(QDate(2024, 1, 1).addDays((i * 7) % 19)),
                QStringLiteral("row %1").arg(i)};
    };
    {
        auto file = DbfFile::Open(path);
        for (int i = 1; i <= 40; ++i)
            file->Append(row(i));
    }
    const QString cdx = db::cdx::PathFor(path);
    QFile::remove(cdx);

    // Sorted keys of a column, and the lines index_dump prints for them.
    const auto sorted = [&](int column, QStringList* lines) {
        auto file = DbfFile::Open(path);
        const db::FieldDef& f = file->fields()[size_t(column)];
        Entries rows;
        QByteArray raw;
        for (uint32_t r = 1; r <= file->RecordCount(); ++r) {
            EXPECT_TRUE(file->ReadRecord(r, raw));
            rows.emplace_back(db::cdx::KeyOf(f, raw.constData()), r);
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, r] : rows) {
            EXPECT_TRUE(file->ReadRecord(r, raw));
            const QVariant v = file->Value(raw.constData(), column);
            const QString shown =
                f.type == 'D' ? (v.isNull() ? QStringLiteral("0") : QString::number(v.toDate().toJulianDay()))
                              : QString::asprintf("%.15g", v.isNull() ? 0.0 : v.toDouble());
            *lines << shown + u' ' + QString::number(r);
        }
        return rows;
    };
    QStringList amountLines, bookedLines;
    const Entries amounts = sorted(0, &amountLines), booked = sorted(1, &bookedLines);

    QByteArray file(0x1C00, '\0');
    // File header: the directory's root, a free list of one page, a version count.
    PutLe32(file, 0, 0x400);
    PutLe32(file, 4, 0x600);
    PutLe32(file, 8, 9);
    PutLe16(file, 12, 10);
    file[14] = char(0xE0);
    file[15] = 1;
    file.replace(0x400, 512, DirectoryLeaf({{"AMOUNT", 0x800}, {"BOOKED", 0x1200}}));
    PutLe32(file, 0x600, 0xFFFFFFFF); // the free page: the end of the free list
    // Four bytes an entry, 24 bits of record number: wider than our writer packs a table this size.
    constexpr Packing kWide{24, 4, 4};
    const auto tree = [&](const Entries& entries, int header, const QByteArray& expression) {
        const Entries low(entries.begin(), entries.begin() + 20), high(entries.begin() + 20, entries.end());
        const uint32_t first = uint32_t(header + 0x400), second = first + 0x200, root = second + 0x200;
        file.replace(header, 1024, TagHeader(root, expression));
        file.replace(int(first), 512, Leaf(2, low, 0xFFFFFFFF, second, '\0', kWide));
        file.replace(int(second), 512, Leaf(2, high, first, 0xFFFFFFFF, '\0', kWide));
        file.replace(int(root), 512, Interior({{low, first}, {high, second}}));
    };
    tree(amounts, 0x800, "amount");
    tree(booked, 0x1200, "booked");
    WriteAll(cdx, file);

    const auto expectCurrent = [&] {
        QStringList amountNow, bookedNow;
        const Entries a = sorted(0, &amountNow), b = sorted(1, &bookedNow);
        auto table = DbfFile::Open(path);
        for (const auto& [tag, rows] : {std::pair{"AMOUNT", &a}, std::pair{"BOOKED", &b}}) {
            std::vector<uint32_t> order, want;
            for (const auto& e : *rows)
                want.push_back(e.second);
            ASSERT_TRUE(table->TagOrder(QLatin1String(tag), order));
            EXPECT_EQ(order, want) << tag;
        }
        EXPECT_EQ(IndexDump(cdx, QStringLiteral("AMOUNT"), "num"), amountNow);
        EXPECT_EQ(IndexDump(cdx, QStringLiteral("BOOKED"), "num"), bookedNow);
        std::vector<uint32_t> found;
        ASSERT_TRUE(table->ForEachByTag(QStringLiteral("AMOUNT"), -2.75, [&](uint32_t r, const char*) {
            found.push_back(r);
            return true;
        }));
        std::vector<uint32_t> want;
        QByteArray raw;
        for (uint32_t r = 1; r <= table->RecordCount(); ++r)
            if (table->ReadRecord(r, raw) && table->Value(raw.constData(), 0) == QVariant(-2.75))
                want.push_back(r);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(found, want);
    };
    testsupport::ScriptedMessages messages;
    EXPECT_EQ(IndexDump(cdx, QStringLiteral("AMOUNT"), "num"), amountLines);
    EXPECT_EQ(IndexDump(cdx, QStringLiteral("BOOKED"), "num"), bookedLines);
    expectCurrent();
    EXPECT_EQ(ReadAll(cdx), file);
    {
        auto table = DbfFile::Open(path);
        for (int i = 41; i <= 400; ++i)
            table->Append(row(i));
        for (uint32_t r = 3; r <= 400; r += 9)
            table->Update(r, {{0, double(r % 5) - 2.75}, {1, QDate(2023, 12, 31)}});
    }
    expectCurrent();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
    const QByteArray after = ReadAll(cdx);
    EXPECT_EQ(after.mid(0x600, 512), file.mid(0x600, 512));     // the free page untouched
    EXPECT_EQ(after.mid(0x800 + 512, 6), QByteArray("amount")); // still the hand-built tag headers
}

} // namespace
