/*
 * Posts three bookings through the form, rewrites their running numbers directly in the bookings
 * file, and then tries to correct the second one. In each case that number no longer identifies
 * exactly the loaded row, so posting must be refused with one message and the correction must stay
 * open. Byte copies of the bookings, accounts and booking type files, taken just before the
 * typing, show that nothing was written.
 */
#include "FmBuchFixture.h"

#include "bookkeeping/ledger/SumsMark.h"

#include <QFile>
#include <QTableView>

using testsupport::ScriptedMessages;

namespace {

// The bytes of a file, to show that nothing was written.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The running numbers REC_NO that a table written elsewhere may carry, given to the three bookings in record
// order, and when: before the form loads the second booking, or while its correction is open.
struct RecNoCase {
    const char* name;
    std::vector<int> numbers;
    bool whileOpen;
};

// In the first three cases the second booking shares its number with another row, as with {0, 0,
// 7}, where 0 stands twice. The last keeps all numbers unique but gives the first booking 2 and
// the second 1, so a number read before the swap may name the wrong row.
const RecNoCase kRecNoCases[] = {
    {"SecondNumberCarriedByTheFirstToo", {2, 2, 3}, false},
    {"EveryBookingNumbered0", {0, 0, 0}, false},
    {"ZeroTwiceBesideAUniqueNumber", {0, 0, 7}, false},
    {"FirstTwoSwappedWhileTheCorrectionIsOpen", {2, 1, 3}, true},
};

class FmBuchRecNoTest : public FmBuchTest, public ::testing::WithParamInterface<RecNoCase> {
protected:
    // Writes past the form straight into the file, so an open correction is not told of the
    // change. For {2, 1, 3} the row with rec 1 gets rec_no 2.
    void Number(const std::vector<int>& numbers) {
        // REC is the record number of a booking outside a split
        for (size_t i = 0; i < numbers.size(); ++i)
            SqlUpdateFile(files_.buch, QString("rec_no = %1").arg(numbers[i]),
                          QString("(rec = %1)").arg(i + 1));
    }
};

TEST_P(FmBuchRecNoTest, ACorrectionWhoseRunningNumberNamesNotExactlyTheLoadedRowIsRefusedAndWritesNothing) {
    const RecNoCase& c = GetParam();
    ScriptedMessages messages;
    auto fm = Open();
    EnterGoodsBooking(*fm, "120,00");
    Post(*fm);
    Type(*fm, "EdKNR", "4300");
    Type(*fm, "EdBBR", "60,00");
    Type(*fm, "EdBTE", "Kfz");
    Post(*fm);
    Type(*fm, "EdKNR", "1000");
    Type(*fm, "EdBBR", "240,00");
    Type(*fm, "EdBTE", "Umsatz");
    Post(*fm);
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
    ASSERT_EQ(StoredRows().size(), 3u);
    if (!c.whileOpen)
        Number(c.numbers);
    // Holds the new numbers only if they were set before loading. Otherwise it holds the old ones,
    // and REC_NO is evened out before the comparison below.
    const auto before = StoredRows();

    auto* grid = Child<QTableView>(*fm, "GrJournal");
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(1, 0));
    fm->StartCorrection();
    ASSERT_TRUE(fm->InCorrection());
    ASSERT_EQ(fm->Entry().row.BTE, "Kfz") << "the second booking is loaded";
    if (c.whileOpen)
        Number(c.numbers);
    // Taken after the renumbering in both orders, so the test's own write does not count as one by
    // the form.
    const std::vector<QByteArray> tables = {Bytes(files_.buch), Bytes(files_.konto), Bytes(files_.beleg)};
    Type(*fm, "EdBBR", "90,00");
    Type(*fm, "EdBTE", "Korrigiert");
    Post(*fm);

    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join("|").toStdString();
    const QString text = messages.texts()[0];
    EXPECT_TRUE(text.contains("Die Korrektur wurde nicht gespeichert.")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"Reorganisation\"")) << text.toStdString();
    auto after = StoredRows();
    ASSERT_EQ(after.size(), before.size());
    if (c.whileOpen) // the numbers as the other program left them
        for (size_t i = 0; i < after.size(); ++i)
            after[i].REC_NO = before[i].REC_NO;
    EXPECT_EQ(after, before);
    EXPECT_EQ(Bytes(files_.buch), tables[0]) << "no byte of the bookings written";
    EXPECT_EQ(Bytes(files_.konto), tables[1]) << "the accounts' sums unchanged";
    EXPECT_EQ(Bytes(files_.beleg), tables[2]) << "the booking type's balance unchanged";
    EXPECT_FALSE(SumsMarked(files_.buch));
    EXPECT_TRUE(fm->InCorrection()) << "the correction stays open to be cancelled";
}

// The case name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(RecNo, FmBuchRecNoTest, ::testing::ValuesIn(kRecNoCases),
                         [](const ::testing::TestParamInfo<RecNoCase>& info) { return info.param.name; });

} // namespace
