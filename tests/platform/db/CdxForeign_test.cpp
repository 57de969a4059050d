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

// A directory leaf built from the compact format's rules: record number (the tag header's offset) in
// 16 bits, duplicate and trailing counts in 4 bits each, three bytes an entry; the names' bytes from the
// end of the node, without their trailing blanks.
QByteArray DirectoryLeaf(const std::vector<std::pair<QByteArray, int>>& tags) {
    QByteArray page(512, '\0');
    PutLe16(page, 0, 3); // root and leaf
    PutLe16(page, 2, uint16_t(tags.size()));
    for (int at : {4, 6, 8, 10})
        PutLe16(page, at, 0xFFFF); // no neighbours
    PutLe16(page, 14, 0xFFFF);     // record number mask
    page[18] = char(0x0F);
    page[19] = char(0x0F);
    page[20] = 16;
    page[21] = 4;
    page[22] = 4;
    page[23] = 3;
    int keyEnd = 512;
    for (size_t i = 0; i < tags.size(); ++i) {
        const QByteArray name = tags[i].first;
        keyEnd -= int(name.size());
        page.replace(keyEnd, name.size(), name);
        const uint32_t bits = uint32_t(tags[i].second) | uint32_t(10 - name.size()) << 20;
        for (int b = 0; b < 3; ++b)
            page[24 + int(i) * 3 + b] = char((bits >> (8 * b)) & 0xFF);
    }
    PutLe16(page, 12, uint16_t(keyEnd - 24 - 3 * int(tags.size())));
    return page;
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

class CdxForeign : public ::testing::Test {
protected:
    void SetUp() override {
        db::cdx::SetTagResolver([](const QString& bare) {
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
        {
            auto file = DbfFile::Open(table_);
            std::vector<uint32_t> order;
            ASSERT_TRUE(file->TagOrder(QLatin1String(c.tag), order));
        }
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("neu aufgebaut")));
        EXPECT_TRUE(messages.texts().front().contains(QLatin1String(c.why)))
            << messages.texts().front().toStdString();
        EXPECT_EQ(ReadAll(table_), changedTable);
        EXPECT_EQ(IndexDump(cdx_, {}), QStringList({QStringLiteral("FACILITY"), QStringLiteral("ROOMNAME")}));
        ExpectProgramTagsCurrent();
    }
}

// A change of the table cannot keep the FOR tags current: the file is rebuilt with a message rather than
// left with tags that miss the new row.
TEST_F(CdxForeign, AWriteRebuildsAFileWithTagsTheProgramCannotKeep) {
    testsupport::ScriptedMessages messages;
    DbfFile::Open(table_)->Append({QStringLiteral("Mix K"), QStringLiteral("Audio")});
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("die Indexmarke AUDIO hat eine Bedingung")))
        << messages.texts().front().toStdString();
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

} // namespace
