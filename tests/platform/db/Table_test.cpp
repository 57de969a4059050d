/*
 * Checks db::Table, the navigating and editing layer over a DBF file, against a small table that
 * is written anew for each test. Tests move a Table through record or key order and compare RecNo,
 * field values and the Bof and Eof marks with what is known of the six records. Where a change
 * must have reached the file, or must seem to come from another user, the test goes past the Table
 * and opens the same path with DbfFile. Counts therefore differ by layer: Table leaves deleted
 * records out, DbfFile counts them.
 */
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "support/TestSupport.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace db;
using testsupport::TempFolder;

// GoogleTest finds PrintTo through the namespace of the argument's type. QString is a global type,
// so this overload has to stand outside the unnamed namespace below to make failure messages
// readable.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The trailing numbers in SetUp are the record numbers that the tests expect from RecNo; inserting
// or reordering a row shifts the expectations in every test below.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = tmp.file("A001Y24O.DBF");
        DbfFile::Create(path, {FieldDef::Char("KNR", 4), FieldDef::Char("KBE", 20),
                               FieldDef::Numeric("BBR", 10, 2), FieldDef::Date("BDA")});
        auto f = DbfFile::Open(path);
        f->Append({QString("3000"), QString("Waren"), 30.0, QDate(2024, 3, 1)});        // 1
        f->Append({QString("1000"), QString("Kassa"), 10.0, QDate(2024, 1, 1)});        // 2
        // Its key lies between 2000 and 3000, so a search or range that wrongly saw deleted
        // records would hit it.
        f->Append({QString("2500"), QString("gelöscht"), 0.0, QVariant()});             // 3
        f->Append({QString("2000"), QString("Bank Austria"), 20.0, QDate(2024, 2, 1)}); // 4
        // The one live record with empty BBR and BDA; the null searches and the IS NULL filter
        // depend on it.
        f->Append({QString("4000"), QString("Erlöse"), QVariant(), QVariant()});        // 5
        f->Append({QString("2000"), QString("Bank 2"), 21.0, QDate(2024, 2, 2)});       // 6
        f->SetDeleted(3, true);
    }

    // The KNR of every visible record from the current one on, then back at the first.
    static QStringList Walk(Table& t) {
        QStringList seen;
        // Starts at First wherever the table stood and ends with Eof set, which leaves the last
        // visible record current.
        for (t.First(); !t.Eof(); t.Next())
            seen << t.AsString("KNR");
        return seen;
    }

    TempFolder tmp;
    QString path;
};

} // namespace

TEST_F(TableTest, NavigatesInRecordOrderWithoutDeletedRecords) {
    Table t(tmp.file("a001y24o.dbf")); // found without regard to case
    t.Open();
    EXPECT_TRUE(t.active());
    EXPECT_EQ(t.RecordCount(), 5);
    EXPECT_TRUE(t.Bof());
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(t.RecNo(), 1u);
    EXPECT_EQ(Walk(t), (QStringList{"3000", "1000", "2000", "4000", "2000"}));
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 6u); // Next at the end stays on the last record

    t.Last();
    EXPECT_TRUE(t.Eof());
    QStringList back;
    // Prior on the first record stays there and sets Bof, so the loop collects that record too
    // before it ends.
    for (; !t.Bof(); t.Prior())
        back << t.AsString("KNR");
    EXPECT_EQ(back, (QStringList{"2000", "4000", "2000", "1000", "3000"}));

    t.First();
    // MoveBy answers the steps really made. From record 1, three steps pass 2 and 4 and reach 5,
    // skipping the deleted 3; of the next ten only one is possible, to record 6, and going back
    // ten makes four.
    EXPECT_EQ(t.MoveBy(3), 3);
    EXPECT_EQ(t.AsString("KBE"), "Erlöse");
    EXPECT_EQ(t.MoveBy(10), 1);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.MoveBy(-10), -4);
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1u);

    EXPECT_DOUBLE_EQ(t.AsFloat("BBR"), 30.0);
    EXPECT_EQ(t.AsDate("BDA"), QDate(2024, 3, 1));
    EXPECT_EQ(t.AsInteger("KNR"), 3000);
    EXPECT_THROW(t.FieldByName("NOPE"), AppException);
}

TEST_F(TableTest, KeyOrderRangeAndFilters) {
    Table t(path);
    t.SetIndexField("KNR");
    t.Open();
    EXPECT_EQ(Walk(t), (QStringList{"1000", "2000", "2000", "3000", "4000"}));
    // equal keys in record order
    t.First();
    t.Next();
    EXPECT_EQ(t.RecNo(), 4u);

    // Both bounds belong to the range: the two 2000s and 3000 give three records.
    t.SetRange("2000", "3000");
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(Walk(t), (QStringList{"2000", "2000", "3000"}));
    // Only the deleted 2500 has a key in this range, so it counts as empty, and Bof and Eof hold
    // together.
    t.SetRange("2100", "2900");
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.Bof());
    // A null bound leaves that side open.
    t.SetRange(QVariant(), "2000");
    EXPECT_EQ(Walk(t), (QStringList{"1000", "2000", "2000"}));
    t.Last();
    t.CancelRange();
    EXPECT_EQ(t.RecNo(), 6u); // stays on its record
    EXPECT_EQ(t.RecordCount(), 5);

    // The empty BBR of 4000 converts to 0 and falls out with the 10 of 1000.
    t.SetFilter([](const RecordView& r) { return r.Value("BBR").toDouble() > 15; });
    EXPECT_EQ(Walk(t), (QStringList{"2000", "2000", "3000"}));
    // Range and filter apply together: 3000 and 4000 lie in the range, but 4000 fails the filter.
    t.SetRange("3000", "9999");
    EXPECT_EQ(Walk(t), (QStringList{"3000"}));
    t.CancelRange();
    t.SetFilter({});
    t.SetFilterSql("(kbe LIKE 'Bank%') OR bda IS NULL");
    EXPECT_EQ(Walk(t), (QStringList{"2000", "2000", "4000"}));
    t.SetFilterSql("");
    EXPECT_EQ(t.RecordCount(), 5);

    // back to record order, staying on the record
    t.FindKey("3000");
    t.SetIndexField("");
    EXPECT_EQ(t.RecNo(), 1u);
    // A range needs a key order, so it raises in record order.
    EXPECT_THROW(t.SetRange("1", "2"), AppException);
}

TEST_F(TableTest, LocateFindKeyAndBookmarks) {
    Table t(path);
    t.SetIndexField("KNR");
    t.Open();
    EXPECT_TRUE(t.Locate("KBE", "Bank 2"));
    EXPECT_EQ(t.RecNo(), 6u);
    // The third argument ignores case; the fourth, used next, accepts the beginning of a value.
    EXPECT_TRUE(t.Locate("kbe", "bank austria", true));
    EXPECT_EQ(t.RecNo(), 4u);
    EXPECT_TRUE(t.Locate("KBE", "Erl", false, true));
    EXPECT_EQ(t.RecNo(), 5u);
    EXPECT_TRUE(t.Locate("BBR", 10));
    EXPECT_EQ(t.RecNo(), 2u);
    EXPECT_TRUE(t.Locate("BDA", QDate(2024, 2, 2)));
    EXPECT_EQ(t.RecNo(), 6u);
    EXPECT_TRUE(t.Locate("BBR", QVariant()));
    EXPECT_EQ(t.RecNo(), 5u);
    EXPECT_FALSE(t.Locate("KBE", "gelöscht")); // deleted records are not found
    EXPECT_EQ(t.RecNo(), 5u);                  // and nothing moved
    EXPECT_FALSE(t.Locate("KBE", "bank 2"));   // case counts unless told otherwise

    EXPECT_TRUE(t.FindKey("2000"));
    // Of equal keys the first in key order is found: record 4, not 6.
    EXPECT_EQ(t.RecNo(), 4u);
    EXPECT_FALSE(t.FindKey("2500"));
    // Without an exact match the next higher key becomes current.
    t.FindNearest("2500");
    EXPECT_EQ(t.AsString("KNR"), "3000");

    const Table::Bookmark mark = t.GetBookmark();
    t.First();
    EXPECT_TRUE(t.BookmarkValid(mark));
    t.GotoBookmark(mark);
    EXPECT_EQ(t.AsString("KNR"), "3000");
    t.Delete();
    EXPECT_FALSE(t.BookmarkValid(mark));
    EXPECT_THROW(t.GotoBookmark(mark), AppException);
    // Record 3 has been deleted since SetUp, so it can't be a target either.
    EXPECT_THROW(t.GotoBookmark(3), AppException);
}

TEST_F(TableTest, EditingRunsTheEventsInOrder) {
    Table t(path);
    std::vector<std::string> events;
    t.AfterOpen = [&](Table&) { events.push_back("AfterOpen"); };
    t.BeforePost = [&](Table& x) { events.push_back("BeforePost " + x.AsString("KNR").toStdString()); };
    t.AfterPost = [&](Table& x) { events.push_back("AfterPost " + std::to_string(x.RecNo())); };
    t.BeforeDelete = [&](Table& x) { events.push_back("BeforeDelete " + std::to_string(x.RecNo())); };
    t.AfterDelete = [&](Table& x) { events.push_back("AfterDelete " + std::to_string(x.RecNo())); };
    t.AfterScroll = [&](Table& x) { events.push_back("AfterScroll " + std::to_string(x.RecNo())); };
    t.BeforeClose = [&](Table&) { events.push_back("BeforeClose"); };
    t.SetIndexField("KNR");
    t.Open();
    t.Append();
    EXPECT_EQ(t.state(), Table::State::Insert);
    t.SetFieldValue("KNR", "1500");
    t.SetFieldValue("kbe", "Neu");
    t.SetFieldValue("BDA", QDate(2024, 5, 6));
    EXPECT_EQ(t.AsString("KBE"), "Neu");
    t.Post();
    EXPECT_EQ(t.state(), Table::State::Browse);
    EXPECT_EQ(t.RecNo(), 7u);
    // Position counts from 0, so 1500 stands second, behind 1000.
    EXPECT_EQ(t.Position(), 1); // in key order after 1000
    t.Next();
    t.Edit();
    t.SetFieldValue("BBR", 99.5);
    t.Cancel();
    t.Delete(); // 2000, record 4
    t.Close();
    // Append, Edit and Cancel leave no entry. Deleting record 4 moves to its successor before
    // AfterDelete runs, which is why that event already reports 6.
    const std::vector<std::string> expected = {"AfterOpen",     "AfterScroll 2", "BeforePost 1500",
                                               "AfterPost 7",   "AfterScroll 4", "BeforeDelete 4",
                                               "AfterDelete 6", "AfterScroll 6", "BeforeClose"};
    EXPECT_EQ(events, expected);

    auto f = DbfFile::Open(path);
    EXPECT_EQ(f->RecordCount(), 7u);
    QByteArray raw;
    ASSERT_TRUE(f->ReadRecord(7, raw));
    EXPECT_EQ(f->Value(raw.constData(), 1), QVariant(QString("Neu")));
    EXPECT_EQ(f->Value(raw.constData(), 3), QVariant(QDate(2024, 5, 6)));
    EXPECT_TRUE(f->Value(raw.constData(), 2).isNull());
    ASSERT_TRUE(f->ReadRecord(4, raw));
    EXPECT_TRUE(DbfFile::IsDeleted(raw.constData()));
    EXPECT_EQ(f->Value(raw.constData(), 2), QVariant(20.0)); // the cancelled edit left it
}

TEST_F(TableTest, PostWritesOnlyChangedFieldsAndCanBeStopped) {
    Table t(path);
    t.Open();
    t.Edit();
    t.SetFieldValue("BBR", 31.25);
    // meanwhile another user changes another field of the same record
    DbfFile::Open(path)->Update(1, {{1, QString("Handelswaren")}});
    // Only BBR was set here, so Post must leave the other user's KBE in the file and show it
    // afterwards; writing the whole buffered record would bring back "Waren".
    t.Post();
    EXPECT_EQ(t.AsString("KBE"), "Handelswaren");
    EXPECT_DOUBLE_EQ(t.AsFloat("BBR"), 31.25);

    t.BeforePost = [](Table&) { throw AppException("Kontonummer fehlt"); };
    t.Append();
    t.SetFieldValue("KBE", "ohne Nummer");
    EXPECT_THROW(t.Post(), AppException);
    EXPECT_EQ(t.state(), Table::State::Insert); // still editing, nothing written
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 5);
    EXPECT_EQ(DbfFile::Open(path)->RecordCount(), 6u);

    // a value that does not fit is refused when set
    t.BeforePost = nullptr;
    // BeforePost had to be cleared first, or the implicit post further down would raise as well.
    // BBR is 10 wide with 2 decimals, which leaves no room for the 13 digits of 1e12.
    t.Edit();
    EXPECT_THROW(t.SetFieldValue("BBR", 1e12), AppException);
    EXPECT_THROW(t.SetFieldValue("NOPE", 1), AppException);
    t.Cancel();
    EXPECT_THROW(t.SetFieldValue("BBR", 1), AppException); // not editing

    // moving on posts a changed record
    t.Edit();
    t.SetFieldValue("KBE", "Waren neu");
    t.Next();
    t.First();
    EXPECT_EQ(t.AsString("KBE"), "Waren neu");
}

TEST_F(TableTest, AppendRecordRefreshAndDeleteAtTheEnd) {
    Table t(path);
    t.Open();
    t.AppendRecord({QString("5000"), QString("Neu"), 5});
    EXPECT_EQ(t.RecordCount(), 6);
    EXPECT_EQ(t.AsString("KNR"), "5000");

    DbfFile::Open(path)->Append({QString("6000")}); // another user's record
    // The count stays as it was until Refresh takes in the foreign record.
    EXPECT_EQ(t.RecordCount(), 6);
    t.Refresh();
    EXPECT_EQ(t.RecordCount(), 7);
    EXPECT_EQ(t.AsString("KNR"), "5000"); // still on its record

    t.Last();
    t.Delete();
    EXPECT_EQ(t.AsString("KNR"), "5000"); // the record before becomes current
    EXPECT_EQ(t.RecordCount(), 6);
    // Ends because each Delete makes a remaining neighbour current until none is left; then RecNo
    // is 0 and fields read as null, while Delete and Edit raise.
    while (!t.IsEmpty())
        t.Delete();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecNo(), 0u);
    EXPECT_TRUE(t.FieldByName("KNR").isNull());
    EXPECT_THROW(t.Delete(), AppException);
    EXPECT_THROW(t.Edit(), AppException);
}

TEST_F(TableTest, ExclusiveAndReadOnlyUse) {
    Table shared(path);
    shared.Open();
    Table exclusive(path);
    // Exclusive and shared use shut each other out in both directions, and a refused Open leaves
    // the table inactive so that it can be tried again.
    EXPECT_THROW(exclusive.Open(OpenMode::Exclusive), AppException);
    EXPECT_FALSE(exclusive.active());
    shared.Close();
    exclusive.Open(OpenMode::Exclusive);
    EXPECT_TRUE(exclusive.active());
    EXPECT_THROW(shared.Open(), AppException);
    exclusive.Close();

    Table reader(path);
    reader.Open(OpenMode::Shared, true);
    EXPECT_THROW(reader.Append(), AppException);
    EXPECT_THROW(reader.Edit(), AppException);
    // The path can't be changed while the table is open.
    EXPECT_THROW(reader.SetPath(tmp.file("X.DBF")), AppException);
    Table missing(tmp.file("MISSING.DBF"));
    EXPECT_THROW(missing.Open(), AppException);
}
