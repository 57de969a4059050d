#include "platform/base/Parts.h"
#include "platform/base/SystemErrorText.h"
#include "platform/db/CdxIndex.h"
#include "platform/db/DbfFile.h"
#include "support/IndexDump.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using db::DbfFile;
using db::FieldDef;
using testsupport::IndexDump;
using testsupport::TempFolder;

namespace {

// The tags of the test tables: every column of "T*.DBF" files.
class CdxIndex : public ::testing::Test {
protected:
    void SetUp() override {
        db::cdx::SetTagResolver([](const QString& bare) {
            return bare.startsWith(u'T', Qt::CaseInsensitive)
                       ? QStringList{QStringLiteral("KEY"), QStringLiteral("NUM"), QStringLiteral("DAT")}
                       : QStringList();
        });
    }
    void TearDown() override { db::cdx::SetTagResolver({}); }

    QString MakeTable(const QString& name) {
        const QString path = tmp_.file(name);
        DbfFile::Create(
            path, {FieldDef::Char(QStringLiteral("KEY"), 8), FieldDef::Numeric(QStringLiteral("NUM"), 9, 2),
                   FieldDef::Date(QStringLiteral("DAT")), FieldDef::Char(QStringLiteral("TXT"), 20)});
        return path;
    }

    // Rows with many duplicates, blanks, negative numbers and enough keys for several levels of nodes.
    static std::vector<QVariant> RowValues(int i) {
        const QVariant key =
            i % 97 == 0 ? QVariant()
                        : QVariant(QStringLiteral("K%1").arg(i * 7919 % 613, 4, 10, QLatin1Char('0')));
        const QVariant num = i % 89 == 0 ? QVariant() : QVariant(double((i * 37) % 1201 - 300) / 4);
        const QVariant dat = i % 83 == 0 ? QVariant() : QVariant(QDate(2020, 1, 1).addDays((i * 13) % 900));
        return {key, num, dat, QStringLiteral("row %1").arg(i)};
    }

    TempFolder tmp_;
};

void ExpectDumpsMatch(const QString& table) {
    auto file = DbfFile::Open(table);
    ASSERT_TRUE(file->tableFlags() & 0x01);
    const QString cdx = db::cdx::PathFor(table);
    ASSERT_TRUE(QFileInfo::exists(cdx));
    for (const auto& [tag, type] :
         {std::pair{"KEY", "char"}, std::pair{"NUM", "num"}, std::pair{"DAT", "num"}}) {
        const QStringList want = testsupport::ExpectedIndexDump(*file, QLatin1String(tag));
        const QStringList got = IndexDump(cdx, QLatin1String(tag), type);
        ASSERT_EQ(got.size(), want.size()) << tag;
        for (int i = 0; i < want.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << tag << " line " << i;
    }
}

// The records a lookup finds through the index against a read of the whole table.
void ExpectLookupsMatch(DbfFile& file, const QString& tag, const std::vector<QVariant>& keys) {
    const int field = file.FieldIndex(tag);
    for (const QVariant& key : keys) {
        // read in one part and in several at once: the same rows in the same order
        std::vector<uint32_t> found, foundInParts;
        ASSERT_TRUE(file.ForEachByTag(tag, key, [&](uint32_t recno, const char*) {
            found.push_back(recno);
            return true;
        }));
        {
            const par::ForcedParts parts(3);
            ASSERT_TRUE(file.ForEachByTag(tag, key, [&](uint32_t recno, const char*) {
                foundInParts.push_back(recno);
                return true;
            }));
        }
        EXPECT_EQ(foundInParts, found);
        std::vector<uint32_t> scanned, scannedWithDeleted;
        QByteArray raw;
        const QByteArray wanted = db::cdx::KeyOfValue(file.fields()[size_t(field)], key);
        for (uint32_t r = 1; r <= file.RecordCount(); ++r) {
            ASSERT_TRUE(file.ReadRecord(r, raw));
            if (db::cdx::KeyOf(file.fields()[size_t(field)], raw.constData()) != wanted)
                continue;
            scannedWithDeleted.push_back(r);
            if (!DbfFile::IsDeleted(raw.constData()))
                scanned.push_back(r);
        }
        EXPECT_EQ(found, scanned) << tag.toStdString() << " " << key.toString().toStdString();
        // the record numbers alone: the deleted records too, in record order
        std::vector<uint32_t> equal;
        ASSERT_TRUE(file.TagEqual(tag, key, equal));
        EXPECT_EQ(equal, scannedWithDeleted) << tag.toStdString() << " " << key.toString().toStdString();
    }
}

TEST_F(CdxIndex, EveryChangeKeepsTheIndexEqualToTheSortedTable) {
    testsupport::ScriptedMessages messages;
    const QString path = MakeTable(QStringLiteral("T1.DBF"));
    // A new table has its (empty) index at once.
    ExpectDumpsMatch(path);
    {
        auto file = DbfFile::Open(path);
        for (int i = 1; i <= 3000; ++i)
            file->Append(RowValues(i));
    }
    ExpectDumpsMatch(path);
    {
        auto file = DbfFile::Open(path);
        // Keys changed (also to a key that sorts first or last), rows deleted and recalled.
        for (uint32_t r = 5; r <= 3000; r += 7)
            file->Update(r, {{0, QStringLiteral("K%1").arg(r % 5)},
                             {1, double(r % 11) - 5},
                             {2, QDate(2019, 1, 1).addDays(r % 3)}});
        file->Update(1, {{0, QStringLiteral("ZZZZZZZZ")}, {1, 99999.0}});
        file->Update(2, {{0, QStringLiteral(" ")}, {1, QVariant()}, {2, QVariant()}});
        for (uint32_t r = 3; r <= 3000; r += 10)
            file->SetDeleted(r, true);
        file->SetDeleted(13, false);
        ExpectLookupsMatch(*file, QStringLiteral("KEY"),
                           {QStringLiteral("K0003"), QStringLiteral("K1"), QVariant(),
                            QStringLiteral("ZZZZZZZZ"), QStringLiteral("none")});
        ExpectLookupsMatch(*file, QStringLiteral("NUM"), {-5.0, 0.0, 12.25, QVariant()});
        ExpectLookupsMatch(*file, QStringLiteral("DAT"), {QDate(2019, 1, 2), QDate(2020, 3, 1), QVariant()});
    }
    ExpectDumpsMatch(path);
    DbfFile::Pack(path);
    ExpectDumpsMatch(path);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
}

// Changes of many records at once, spread over several blocks of the file and given out of order with a
// repeat: the same bytes as changing the records one by one, and the index follows the moved keys.
TEST_F(CdxIndex, ABatchOfChangesWritesWhatSingleChangesWriteAndKeepsTheIndex) {
    testsupport::ScriptedMessages messages;
    const auto fill = [&](const QString& name) {
        const QString path = MakeTable(name);
        auto file = DbfFile::Open(path);
        for (int i = 1; i <= 8000; ++i) // 368 KB of records: more than one block
            file->Append(RowValues(i));
        file->SetDeleted(21, true); // a deleted record is changed as well, and stays deleted
        return path;
    };
    const QString batch = fill(QStringLiteral("T5.DBF"));
    const QString single = fill(QStringLiteral("T6.DBF"));
    std::vector<uint32_t> recnos{7999, 3};
    for (uint32_t r = 21; r <= 8000; r += 9)
        recnos.push_back(r);
    recnos.push_back(3);
    const std::vector<std::pair<int, QVariant>> changes = {{0, QStringLiteral("K0042")},
                                                           {2, QDate(2018, 5, 6)}};
    {
        auto file = DbfFile::Open(batch);
        file->UpdateRecords(recnos, changes);
        ExpectLookupsMatch(*file, QStringLiteral("KEY"), {QStringLiteral("K0042"), QStringLiteral("K0001")});
        ExpectLookupsMatch(*file, QStringLiteral("DAT"), {QDate(2018, 5, 6), QDate(2020, 3, 1)});
        QByteArray raw;
        ASSERT_TRUE(file->ReadRecord(21, raw));
        EXPECT_TRUE(DbfFile::IsDeleted(raw.constData()));
    }
    {
        auto file = DbfFile::Open(single);
        for (uint32_t r : recnos)
            file->Update(r, changes);
    }
    ExpectDumpsMatch(batch);
    EXPECT_EQ(testsupport::ReadFile(batch), testsupport::ReadFile(single));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
}

// Each tag header places its expression and its (empty) condition in the expression pool as other tools
// write and read them: the expression at 0, the condition right after it, lengths with the closing zero.
TEST_F(CdxIndex, TagHeadersPlaceTheirExpressionsAsOtherToolsDo) {
    testsupport::ScriptedMessages messages;
    const QString path = MakeTable(QStringLiteral("T3.DBF"));
    {
        auto file = DbfFile::Open(path);
        for (int i = 1; i <= 20; ++i)
            file->Append(RowValues(i));
    }
    QFile cdx(db::cdx::PathFor(path));
    ASSERT_TRUE(cdx.open(QIODevice::ReadOnly));
    const QByteArray bytes = cdx.readAll();
    const auto le16 = [&](qsizetype at) { return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8; };
    for (const char* tag : {"KEY", "NUM", "DAT"}) {
        SCOPED_TRACE(tag);
        const QByteArray expression = QByteArray(tag) + '\0';
        qsizetype header = -1;
        for (qsizetype at = 0; at + 1024 <= bytes.size() && header < 0; at += 512)
            if (bytes.mid(at + 512, expression.size()) == expression && bytes[at + 15] == 1)
                header = at;
        ASSERT_GE(header, 0) << "no tag header with this expression";
        const int length = int(expression.size());
        EXPECT_EQ(le16(header + 502), 0) << "ascending";
        EXPECT_EQ(le16(header + 504), length) << "condition right after the expression";
        EXPECT_EQ(le16(header + 506), 1) << "an empty condition";
        EXPECT_EQ(le16(header + 508), 0) << "expression at the pool's start";
        EXPECT_EQ(le16(header + 510), length);
        EXPECT_EQ(bytes[header + 512 + length], '\0');
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
}

TEST_F(CdxIndex, TheHighestKeyOfATagSkipsDeletedRows) {
    testsupport::ScriptedMessages messages;
    const QString path = MakeTable(QStringLiteral("T2.DBF"));
    auto file = DbfFile::Open(path);
    QByteArray last;
    ASSERT_TRUE(file->LastByTag(QStringLiteral("NUM"), last));
    EXPECT_TRUE(last.isEmpty());
    for (int i = 1; i <= 800; ++i)
        file->Append({QStringLiteral("A"), double(i % 400), QVariant(), QVariant()});
    file->SetDeleted(399, true); // the later one of the two 399s
    file->SetDeleted(799, true);
    ASSERT_TRUE(file->LastByTag(QStringLiteral("NUM"), last));
    EXPECT_EQ(file->Value(last.constData(), 1).toDouble(), 398.0);
    EXPECT_FALSE(file->LastByTag(QStringLiteral("TXT"), last)); // no such tag
}

// A key held by most records: the lookup of its rows leaves it to one read of the table, its record numbers
// come from the index all the same.
TEST_F(CdxIndex, TheRecordNumbersOfAFrequentKeyComeFromTheIndex) {
    testsupport::ScriptedMessages messages;
    const QString path = MakeTable(QStringLiteral("T4.DBF"));
    auto file = DbfFile::Open(path);
    for (int i = 1; i <= 6000; ++i)
        file->Append(
            {i % 10 == 0 ? QStringLiteral("B") : QStringLiteral("A"), double(i), QVariant(), QVariant()});
    file->SetDeleted(5999, true);
    EXPECT_FALSE(file->ForEachByTag(QStringLiteral("KEY"), QStringLiteral("A"),
                                    [](uint32_t, const char*) { return true; }));
    std::vector<uint32_t> equal;
    ASSERT_TRUE(file->TagEqual(QStringLiteral("KEY"), QStringLiteral("A"), equal));
    ASSERT_EQ(equal.size(), 5400u);
    EXPECT_EQ(equal.front(), 1u);
    EXPECT_EQ(equal.back(), 5999u) << "deleted records are listed too";
    EXPECT_TRUE(std::is_sorted(equal.begin(), equal.end()));
    ASSERT_TRUE(file->TagEqual(QStringLiteral("KEY"), QStringLiteral("C"), equal));
    EXPECT_TRUE(equal.empty());
    EXPECT_FALSE(file->TagEqual(QStringLiteral("TXT"), QStringLiteral("row 1"), equal)) << "no such tag";
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
}

// Keys with leading blanks after a blank key: another reader rebuilds each key from the bytes the leaf
// stores, so no key may share bytes with the blanks the previous key leaves out.
TEST_F(CdxIndex, KeysAfterABlankKeyReadTheSameInAnotherReader) {
    testsupport::ScriptedMessages messages;
    const QString path = MakeTable(QStringLiteral("T7.DBF"));
    {
        auto file = DbfFile::Open(path);
        for (const char* key : {"", " A", "  B", "", "   ", " A", "A"})
            file->Append({QString::fromLatin1(key), 1.0, QDate(2024, 1, 1)});
    }
    ExpectDumpsMatch(path);
}

// One table object keeps its index open from change to change. Changes through another object (as by
// another workstation: appends, changed keys, a rebuilt file) are seen before the open index is used or
// written again, so neither object's lookups nor the file go wrong.
TEST_F(CdxIndex, AnOpenIndexSeesChangesThroughAnotherTableObject) {
    testsupport::ScriptedMessages messages;
    const QString path = MakeTable(QStringLiteral("T6.DBF"));
    auto mine = DbfFile::Open(path);
    auto other = DbfFile::Open(path);
    for (int i = 1; i <= 900; ++i)
        mine->Append(RowValues(i));
    const std::vector<QVariant> keys{QStringLiteral("K0003"), QStringLiteral("K1"),
                                     QStringLiteral("ZZZZZZZZ"), QVariant()};
    ExpectLookupsMatch(*mine, QStringLiteral("KEY"), keys);
    const struct {
        const char* name;
        std::function<void(DbfFile&)> change;
    } cases[] = {
        {"appends",
         [](DbfFile& f) {
             for (int i = 901; i <= 1300; ++i)
                 f.Append(RowValues(i));
         }},
        {"changed keys",
         [](DbfFile& f) {
             for (uint32_t r = 2; r <= f.RecordCount(); r += 3)
                 f.Update(r, {{0, QStringLiteral("K%1").arg(r % 4)}, {1, double(r % 7)}});
             f.Update(1, {{0, QStringLiteral("ZZZZZZZZ")}});
         }},
        {"rebuilt file", [](DbfFile& f) { f.RebuildIndex(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*other);
        ExpectLookupsMatch(*mine, QStringLiteral("KEY"), keys);
        ExpectLookupsMatch(*mine, QStringLiteral("NUM"), {0.0, 3.0, QVariant()});
        // Written through the first object again, on top of the other's changes.
        for (uint32_t r = 4; r <= mine->RecordCount(); r += 5)
            mine->Update(r, {{0, QStringLiteral("K%1").arg(r % 3)}});
        mine->Append(RowValues(int(mine->RecordCount()) + 1));
        ExpectLookupsMatch(*other, QStringLiteral("KEY"), keys);
        ExpectDumpsMatch(path);
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
}

// Files the index cannot trust: each is rebuilt with a message, and lookups still find exactly the rows.
TEST_F(CdxIndex, BadIndexFilesAreRebuiltWithAMessage) {
    const QString path = MakeTable(QStringLiteral("T3.DBF"));
    const QString other = MakeTable(QStringLiteral("T4.DBF"));
    for (int i = 1; i <= 1500; ++i) {
        DbfFile::Open(path)->Append(RowValues(i));
        DbfFile::Open(other)->Append(RowValues(i + 1));
    }
    const QString cdx = db::cdx::PathFor(path);
    QFile f(cdx);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    QFile o(db::cdx::PathFor(other));
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    const QByteArray ofOther = o.readAll();
    o.close();
    QByteArray garbage(good.size(), '\0');
    for (char& c : garbage)
        c = char(QRandomGenerator::global()->bounded(256));
    QByteArray zeroedNodes = good;
    std::fill(zeroedNodes.begin() + 1024, zeroedNodes.end(), '\xff');
    QByteArray staleCount = good;
    staleCount[44] = char(staleCount[44] + 1);

    const struct {
        const char* name;
        QByteArray bytes; // empty: no file
    } cases[] = {
        {"missing", {}},
        {"truncated", good.left(700)},
        {"truncated at a node", good.left(good.size() - 512)},
        {"oversized", good + QByteArray(100, 'x')},
        {"huge", good + QByteArray(1 << 20, '\xff')},
        {"garbage", garbage},
        {"nodes overwritten", zeroedNodes},
        {"of another table", ofOther},
        {"out of date", staleCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(cdx);
        if (!c.bytes.isEmpty()) {
            QFile w(cdx);
            ASSERT_TRUE(w.open(QIODevice::WriteOnly));
            w.write(c.bytes);
        }
        // The storage shows no box: its notice goes to the handler the program installs.
        testsupport::ScriptedMessages messages;
        testsupport::StorageNotices notices;
        auto file = DbfFile::Open(path);
        ExpectLookupsMatch(*file, QStringLiteral("KEY"),
                           {QStringLiteral("K0003"), QStringLiteral("K0100"), QVariant()});
        ExpectLookupsMatch(*file, QStringLiteral("NUM"), {-5.0, 0.0, QVariant()});
        file.reset();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
        if (QByteArrayView(c.name) != "huge") { // a harmless tail: the tree is whole and stays in use
            ASSERT_FALSE(notices.texts().isEmpty());
            EXPECT_TRUE(notices.texts().front().contains(QStringLiteral("neu aufgebaut")))
                << notices.texts().front().toStdString();
        }
        ExpectDumpsMatch(path);
    }
}

// An index out of date that cannot be rebuilt (the disk is full) leaves the table readable: lookups answer
// that there is no index to use (the callers then read the table), nothing is raised, and one notice says
// the index is rebuilt once it can be written. With room again the next opening rebuilds it.
TEST_F(CdxIndex, AnIndexThatCannotBeRebuiltOnAFullDiskLeavesTheTableReadable) {
    testsupport::SmallDisk disk(1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString path = disk.path() + "T5.DBF";
    DbfFile::Create(path,
                    {FieldDef::Char(QStringLiteral("KEY"), 8), FieldDef::Numeric(QStringLiteral("NUM"), 9, 2),
                     FieldDef::Date(QStringLiteral("DAT")), FieldDef::Char(QStringLiteral("TXT"), 20)});
    for (int i = 1; i <= 1500; ++i)
        DbfFile::Open(path)->Append(RowValues(i));
    const QString cdx = db::cdx::PathFor(path);
    QByteArray stale = testsupport::ReadFile(cdx);
    stale[44] = char(stale[44] + 1); // the count it was made for
    testsupport::WriteFile(cdx, stale);

    disk.LeaveFree(0);
    {
        testsupport::ScriptedMessages messages;
        testsupport::StorageNotices notices;
        for (int open = 0; open < 2; ++open) {
            auto file = DbfFile::Open(path);
            for (const char* tag : {"KEY", "NUM"}) {
                bool indexed = true;
                EXPECT_EQ(testsupport::ErrorOf([&] {
                              indexed = file->ForEachByTag(tag, QVariant(),
                                                           [](uint32_t, const char*) { return true; });
                          }),
                          QString());
                EXPECT_FALSE(indexed) << tag;
            }
            EXPECT_EQ(file->RecordCount(), 1500u);
        }
        ASSERT_EQ(notices.texts().size(), 1) << notices.texts().join(u'|').toStdString();
        EXPECT_TRUE(notices.texts().front().contains(QStringLiteral("sobald er geschrieben werden kann")))
            << notices.texts().front().toStdString();
        EXPECT_TRUE(messages.texts().isEmpty());
    }
    disk.FreeAll();
    testsupport::StorageNotices notices;
    auto file = DbfFile::Open(path);
    ExpectLookupsMatch(*file, QStringLiteral("KEY"), {QStringLiteral("K0003"), QVariant()});
    file.reset();
    ASSERT_FALSE(notices.texts().isEmpty());
    EXPECT_TRUE(notices.texts().front().contains(QStringLiteral("neu aufgebaut")))
        << notices.texts().front().toStdString();
    ExpectDumpsMatch(path);
}

// A row whose key was changed behind the index is noticed in whichever part of a split read holds it: the
// index is rebuilt with a message and the lookup answers the table's rows.
TEST_F(CdxIndex, ARowChangedBehindTheIndexIsNoticedInEveryPartOfASplitRead) {
    const QString path = MakeTable(QStringLiteral("T6.DBF"));
    {
        auto file = DbfFile::Open(path);
        // every 50th row holds the key: its rows lie too far apart to be read together
        for (int i = 1; i <= 3000; ++i)
            file->Append({i % 50 == 0 ? QStringLiteral("K") : QStringLiteral("R%1").arg(i), double(i)});
    }
    const struct {
        const char* name;
        uint32_t recno; // its key becomes another one
    } cases[] = {{"in the first part", 50}, {"in the middle", 1500}, {"in the last part", 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int offset = 0, length = 0, header = 0;
        {
            auto file = DbfFile::Open(path);
            for (uint32_t r = 50; r <= 3000; r += 50) // the earlier cases' rows back, the index current
                file->Update(r, {{0, QStringLiteral("K")}});
            offset = file->fields()[0].offset;
            length = file->recordLength();
            QFile raw(path);
            ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
            const QByteArray head = raw.read(10);
            header = uchar(head[8]) | uchar(head[9]) << 8;
        }
        QFile table(path);
        ASSERT_TRUE(table.open(QIODevice::ReadWrite));
        ASSERT_TRUE(table.seek(header + qint64(c.recno - 1) * length + offset));
        ASSERT_EQ(table.write("X"), 1);
        table.close();

        testsupport::StorageNotices notices;
        const par::ForcedParts parts(4);
        auto file = DbfFile::Open(path);
        std::vector<uint32_t> found;
        ASSERT_TRUE(
            file->ForEachByTag(QStringLiteral("KEY"), QStringLiteral("K"), [&](uint32_t recno, const char*) {
                found.push_back(recno);
                return true;
            }));
        std::vector<uint32_t> expected;
        for (uint32_t r = 50; r <= 3000; r += 50)
            if (r != c.recno)
                expected.push_back(r);
        EXPECT_EQ(found, expected);
        ASSERT_EQ(notices.texts().size(), 1);
        EXPECT_TRUE(notices.texts().front().contains(QStringLiteral("nicht auf dem Stand der Tabelle")))
            << notices.texts().front().toStdString();
    }
}

// An index file without our stamp, as another tool writes it, is checked against the table once and then
// used; a write through us keeps it current.
TEST_F(CdxIndex, AnIndexWithoutOurStampIsCheckedAndUsed) {
    testsupport::ScriptedMessages messages;
    const QString path = MakeTable(QStringLiteral("T5.DBF"));
    for (int i = 1; i <= 700; ++i)
        DbfFile::Open(path)->Append(RowValues(i));
    const QString cdx = db::cdx::PathFor(path);
    {
        QFile f(cdx);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(40);
        f.write(QByteArray(16, '\0'));
    }
    auto file = DbfFile::Open(path);
    ExpectLookupsMatch(*file, QStringLiteral("KEY"), {QStringLiteral("K0003")});
    file->Append(RowValues(701));
    ExpectLookupsMatch(*file, QStringLiteral("KEY"), {RowValues(701)[0]});
    file.reset();
    ExpectDumpsMatch(path);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
}

// The check of an index against its table: an index kept by appends and updates matches; one whose table
// changed behind it, or that is damaged, does not, and the check only reads.
TEST_F(CdxIndex, AnIndexMatchesOnlyWhenItHoldsExactlyTheTablesKeys) {
    const QString path = MakeTable(QStringLiteral("T9.DBF"));
    {
        auto file = DbfFile::Open(path);
        for (int i = 1; i <= 1500; ++i)
            file->Append(RowValues(i));
        // changes through the program keep the index
        file->Update(7, {{0, QStringLiteral("K0001")}, {1, 12.5}});
        file->Update(1400, {{2, QDate(2031, 5, 6)}});
        file->SetDeleted(9, true);
    }
    const QString cdx = db::cdx::PathFor(path);
    const auto bytesOf = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray good = bytesOf(cdx);
    const QByteArray table = bytesOf(path);
    ASSERT_TRUE(DbfFile::Open(path)->IndexMatches());
    int headerLength = 0, recordLength = 0;
    std::vector<FieldDef> fields;
    {
        auto file = DbfFile::Open(path);
        headerLength = file->headerLength();
        recordLength = file->recordLength();
        fields = file->fields();
    }
    // Bytes of a field of a record written straight into the table file, past the index.
    const auto behind = [&](QByteArray& bytes, uint32_t recno, int field, const QByteArray& value) {
        const qsizetype at =
            headerLength + qsizetype(recno - 1) * recordLength + fields[size_t(field)].offset;
        bytes.replace(at, value.size(), value);
    };
    const auto fieldOf = [&](QByteArray bytes, uint32_t recno, int field) {
        return bytes.mid(headerLength + qsizetype(recno - 1) * recordLength + fields[size_t(field)].offset,
                         fields[size_t(field)].width);
    };
    QByteArray keyChanged = table, numberChanged = table, dateChanged = table, swapped = table;
    behind(keyChanged, 700, 0, "K9999   ");
    behind(numberChanged, 3, 1, "  1234.00");
    behind(dateChanged, 1500, 2, "19991231");
    // two rows of different keys trade them: the same keys, at other record numbers
    ASSERT_NE(fieldOf(table, 10, 0), fieldOf(table, 11, 0));
    behind(swapped, 10, 0, fieldOf(table, 11, 0));
    behind(swapped, 11, 0, fieldOf(table, 10, 0));
    QByteArray nodesOverwritten = good;
    std::fill(nodesOverwritten.begin() + 2048, nodesOverwritten.end(), '\xff');
    // the program's stamp in the file header (bytes 40 to 59): gone as in a file of another tool, which is
    // compared entry by entry, or naming another record count
    QByteArray unstamped = good, otherCount = good;
    std::fill(unstamped.begin() + 40, unstamped.begin() + 60, '\0');
    otherCount[44] = char(otherCount[44] + 1);
    QByteArray directoryOut = good; // the tag directory's root past the end of the file
    directoryOut.replace(0, 4, QByteArray("\0\0\0\x7f", 4));

    const struct {
        const char* name;
        QByteArray table, index;
        bool matches;
    } cases[] = {
        {"as the program kept it", table, good, true},
        {"a text key changed behind it", keyChanged, good, false},
        {"a number changed behind it", numberChanged, good, false},
        {"a date changed behind it", dateChanged, good, false},
        {"two keys swapped behind it", swapped, good, false},
        {"cut at a node", table, good.left(good.size() - 512), false},
        {"nodes overwritten", table, nodesOverwritten, false},
        {"written by another tool", table, unstamped, true},
        {"stamped for another record count", table, otherCount, false},
        {"its tag directory out of the file", table, directoryOut, false},
        {"missing", table, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto put = [](const QString& p, const QByteArray& bytes) {
            QFile::remove(p);
            if (bytes.isEmpty())
                return;
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        put(path, c.table);
        put(cdx, c.index);
        EXPECT_EQ(DbfFile::Open(path, db::OpenMode::Exclusive)->IndexMatches(), c.matches);
        EXPECT_EQ(bytesOf(cdx), c.index) << "the check only reads";
        EXPECT_EQ(bytesOf(path), c.table);
    }
}

} // namespace

namespace {

// An index out of step with its table on a disk too full to write it anew: the changes go on without it,
// and the one notice says it could not be written, not that it was rebuilt. Once it can be written it is
// rebuilt.
TEST_F(CdxIndex, AStaleIndexThatCannotBeWrittenIsNamedOnceAndTruly) {
    const QString path = MakeTable(QStringLiteral("T12.DBF"));
    for (int i = 1; i <= 3; ++i)
        DbfFile::Open(path)->Append(RowValues(i));
    const QString cdx = db::cdx::PathFor(path);
    const QByteArray ofThree = testsupport::ReadFile(cdx);
    DbfFile::Open(path)->Append(RowValues(4));
    testsupport::WriteFile(cdx, ofThree); // the index of three rows beside a table of four
    const qint64 recordLength = DbfFile::Open(path)->recordLength();
    ASSERT_GT(ofThree.size(), QFileInfo(path).size() + 4 * recordLength) << "the index outgrows the rows";

    testsupport::StorageNotices notices;
    {
        // room for three more rows, none for an index file
        const testsupport::FileSizeLimit full(quint64(QFileInfo(path).size() + 3 * recordLength + 1));
        for (int i = 5; i <= 7; ++i)
            DbfFile::Open(path)->Append(RowValues(i));
    }
    EXPECT_EQ(
        notices.texts(),
        QStringList{QStringLiteral("Der Index '%1' ist nicht aktuell und kann jetzt nicht geschrieben "
                                   "werden; die Tabelle wird ohne ihn gelesen, und er wird neu aufgebaut, "
                                   "sobald er geschrieben werden kann.\nDer Index '%1' kann nicht "
                                   "geschrieben werden: %2")
                        .arg(cdx, SystemErrorText(EFBIG))});
    EXPECT_EQ(testsupport::ReadFile(cdx), ofThree) << "not rebuilt";

    DbfFile::Open(path)->Append(RowValues(8));
    ASSERT_EQ(notices.texts().size(), 2);
    EXPECT_EQ(
        notices.texts()[1],
        QStringLiteral("Der Index '%1' wurde neu aufgebaut (nicht auf dem Stand der Tabelle).").arg(cdx));
    ExpectDumpsMatch(path);
}

// An index file that cannot be opened for writing is named so ("nicht beschreibbar"), not as unreadable. For
// anybody but root the folder takes the rebuilt file in its place; root, whom only the immutable flag stops,
// is told the index cannot be written now.
TEST_F(CdxIndex, AnIndexFileThatCannotBeWrittenIsNamedSo) {
    const QString path = MakeTable(QStringLiteral("T13.DBF"));
    for (int i = 1; i <= 3; ++i)
        DbfFile::Open(path)->Append(RowValues(i));
    const QString cdx = db::cdx::PathFor(path);
    testsupport::StorageNotices notices;
    {
        const testsupport::UnwritableFile unwritable(cdx);
        ASSERT_TRUE(unwritable.ok());
        DbfFile::Open(path)->Append(RowValues(4));
    }
    ASSERT_EQ(notices.texts().size(), 1);
    if (::geteuid() != 0)
        EXPECT_EQ(notices.texts()[0],
                  QStringLiteral("Der Index '%1' wurde neu aufgebaut (nicht beschreibbar (%2)).")
                      .arg(cdx, SystemErrorText(EACCES)))
            << notices.texts()[0].toStdString();
    else
        EXPECT_TRUE(notices.texts()[0].startsWith(
            QStringLiteral("Der Index '%1' ist nicht aktuell und kann jetzt nicht geschrieben werden;")
                .arg(cdx)))
            << notices.texts()[0].toStdString();
    DbfFile::Open(path)->Append(RowValues(5)); // written again once it can be
    ExpectDumpsMatch(path);
}

} // namespace
