#include "bookkeeping/ledger/BuchRec.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/controls/ClrComboBox.h"
#include "core/frames/FrameBELEG.h"
#include "platform/base/FileStore.h"
#include "platform/base/SystemErrorText.h"
#include "support/ChildProcess.h"
#include "support/IndexDump.h"
#include "yearend/FmUpdNum.h"
#include "yearend/Renumber.h"
#include "yearend/YearEndFixture.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>

using testsupport::ReadFile;

namespace {

// A booking of the type in a table of cases: date, marker, old number.
struct Booking {
    const char* date;
    int bm1;
    const char* bbn;
};

class RenumberTest : public YearEndFixture {
protected:
    QString Year(QChar letter) const { return File(BuildClientYearFileName("001", 2024, letter)); }
    TYearFiles Files() const { return {Year('U'), Year('O'), Year('R'), 2024, {}, {}}; }

    // The year 2024 with the bookings of type KA (and one of type BA between them), each with the sort key
    // of its old number; KA keeps a balance when `balance`.
    void MakeYear(const std::vector<Booking>& bookings, bool balance = false) {
        for (QChar letter : {u'P', u'O', u'R', u'U'})
            QFile::remove(Year(letter));
        QFile::remove(SumsMarkPath(Year('U')));
        MakeTable(Year('P'), CurrentFields(TTableKind::Gliederung), {{"GNR=  1"}});
        MakeTable(Year('O'), CurrentFields(TTableKind::Konten), {{"KNR=4000", "KEA=1"}});
        MakeTable(Year('R'), CurrentFields(TTableKind::Belegart),
                  {{"BBA=KA", "ABE_LANG=Kassa", balance ? "AART=T" : "AART=F", "ASA_A=100.00"},
                   {"BBA=BA", "ABE_LANG=Bank"}});
        std::vector<QStringList> rows;
        int n = 0;
        for (const Booking& b : bookings) {
            const QString date = QString::fromLatin1(b.date);
            rows.push_back({"JAHR=2024", "KNR=4000", "BBA=KA", QStringLiteral("BBN=%1").arg(b.bbn),
                            "BDA=" + date, QStringLiteral("BM1=%1").arg(b.bm1),
                            QStringLiteral("CHRON=%1%2").arg(date, b.bbn),
                            QStringLiteral("BBR_H1=%1.00").arg(++n), "BBR_SPL=1.00",
                            QStringLiteral("REC_NO=%1").arg(n)});
            if (n == 1)
                rows.push_back({"JAHR=2024", "KNR=4000", "BBA=BA", "BBN=0777", "BDA=" + date,
                                QStringLiteral("CHRON=%10777").arg(date), "BBR_SPL=1.00", "REC_NO=99"});
        }
        MakeTable(Year('U'), CurrentFields(TTableKind::Buchungen), rows);
    }

    // Number and sort key of the KA rows in file order.
    QStringList NumbersOf() const {
        QStringList out;
        for (const QString& row : RowsOf(Year('U'), {"BBA", "BBN", "CHRON"}))
            if (row.startsWith("KA|"))
                out << row.mid(3);
        return out;
    }
};

} // namespace

// The numbering rules, the cases of each kind in one table.
TEST_F(RenumberTest, TheRulesOfTheThreeKinds) {
    struct Case {
        const char* name;
        TNumbering mode;
        int start;
        std::vector<TNumberRow> rows;
        std::vector<int> expected;
    };
    const QDate mar3(2024, 3, 3), mar5(2024, 3, 5), apr1(2024, 4, 1);
    const std::vector<Case> cases = {
        {"continuous over a head, two parts and a normal booking",
         TNumbering::Continuous,
         1,
         {{mar3, 10}, {mar3, 11}, {mar3, 11}, {mar3, 0}},
         {1, 1, 1, 2}},
        {"continuous, a counter row first",
         TNumbering::Continuous,
         1,
         {{mar3, 99}, {mar3, 0}, {mar3, 98}},
         {0, 1, 1}},
        {"continuous from 9998 over four rows",
         TNumbering::Continuous,
         9998,
         {{mar3, 0}, {mar3, 0}, {mar3, 0}, {mar3, 0}},
         {9998, 9999, 9999, 9999}},
        {"daily from 10",
         TNumbering::Daily,
         10,
         {{mar3, 0}, {mar3, 0}, {mar3, 0}, {mar5, 0}, {mar5, 0}},
         {10, 10, 10, 11, 11}},
        {"daily: a counter row does not start a day",
         TNumbering::Daily,
         1,
         {{mar3, 0}, {mar5, 99}, {mar5, 0}},
         {1, 1, 2}},
        {"daily up to 9999", TNumbering::Daily, 9999, {{mar3, 0}, {mar5, 0}}, {9999, 9999}},
        {"monthly", TNumbering::Monthly, 5, {{mar3, 0}, {mar5, 99}, {apr1, 0}, {apr1, 11}}, {5, 5, 6, 6}},
        {"nothing", TNumbering::Daily, 1, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewBelegNumbers(c.rows, c.mode, c.start), c.expected) << c.name;
}

// On the bookings: the rows of the type in the months walked by date and old number; each gets its new
// number and the sort key made from it; other types and months keep theirs.
TEST_F(RenumberTest, TheBookingsGetTheirNumbersAndSortKeys) {
    struct Case {
        const char* name;
        std::vector<Booking> bookings; // in file order
        TRenumberJob job;
        QStringList expected; // BBN|CHRON of the KA rows in file order
    };
    const std::vector<Case> cases = {
        {"continuous from 1 over a head, two parts and a normal booking",
         {{"20240303", 10, "0042"},
          {"20240303", 11, "0042"},
          {"20240303", 11, "0042"},
          {"20240304", 0, "0050"}},
         {"KA", 2024, 1, 12, TNumbering::Continuous, 1},
         {"0001|202403030001", "0001|202403030001", "0001|202403030001", "0002|202403040002"}},
        {"a counter row first",
         {{"20240303", 99, "0007"}, {"20240304", 0, "0008"}},
         {"KA", 2024, 1, 12, TNumbering::Continuous, 1},
         {"0000|202403030000", "0001|202403040001"}},
        {"continuous from 9998, walked by the old numbers",
         {{"20240303", 0, "0004"}, {"20240303", 0, "0002"}, {"20240303", 0, "0003"}, {"20240303", 0, "0001"}},
         {"KA", 2024, 1, 12, TNumbering::Continuous, 9998},
         {"9999|202403039999", "9999|202403039999", "9999|202403039999", "9998|202403039998"}},
        {"daily from 10",
         {{"20240305", 0, "0004"},
          {"20240303", 0, "0001"},
          {"20240303", 0, "0002"},
          {"20240305", 0, "0005"},
          {"20240303", 0, "0003"}},
         {"KA", 2024, 1, 12, TNumbering::Daily, 10},
         {"0011|202403050011", "0010|202403030010", "0010|202403030010", "0011|202403050011",
          "0010|202403030010"}},
        {"monthly",
         {{"20240115", 0, "0001"}, {"20240120", 0, "0002"}, {"20240201", 0, "0003"}},
         {"KA", 2024, 1, 12, TNumbering::Monthly, 3},
         {"0003|202401150003", "0003|202401200003", "0004|202402010004"}},
        {"months 4 to 6 only",
         {{"20240331", 0, "0031"}, {"20240401", 0, "0040"}, {"20240630", 0, "0060"}, {"20240701", 0, "0070"}},
         {"KA", 2024, 4, 6, TNumbering::Continuous, 1},
         {"0031|202403310031", "0001|202404010001", "0002|202406300002", "0070|202407010070"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeYear(c.bookings);
        const int count = RenumberBookings(Files(), c.job);
        EXPECT_EQ(NumbersOf(), c.expected);
        EXPECT_EQ(count, c.job.fromMonth == 4 ? 2 : int(c.bookings.size())) << "the rows in the range";
        EXPECT_EQ(RowsOf(Year('U'), {"BBA", "BBN", "CHRON"}).value(1).left(12), "BA|0777|2024")
            << "other types stay";
        EXPECT_FALSE(SumsMarked(Year('U')));
    }
}

// An empty range changes nothing; the running balance of a money account follows the new order.
TEST_F(RenumberTest, AnEmptyRangeChangesNothingAndBalancesFollowTheNewOrder) {
    MakeYear({{"20240303", 0, "0001"}});
    const QByteArray before = ReadFile(Year('U'));
    EXPECT_EQ(testsupport::ErrorOf([&] {
                  RenumberBookings(Files(), {"KA", 2024, 4, 6, TNumbering::Daily, 1});
              }),
              "Keine Daten vorhanden");
    EXPECT_EQ(ReadFile(Year('U')), before);

    // Three bookings of one day in file order 3, 1, 2 by their old numbers: numbered daily they share one
    // number, so the balance runs in file order: 100 + 1, + 2, + 3.
    MakeYear({{"20240303", 0, "0003"}, {"20240303", 0, "0001"}, {"20240303", 0, "0002"}}, true);
    EXPECT_EQ(RenumberBookings(Files(), {"KA", 2024, 1, 12, TNumbering::Daily, 1}), 3);
    QStringList balances;
    for (const QString& row : RowsOf(Year('U'), {"BBA", "BSA"}))
        if (row.startsWith("KA|"))
            balances << row.mid(3);
    EXPECT_EQ(balances, (QStringList{"101.00", "103.00", "106.00"}));
}

// A failure while the new table is written (the disk full before its last row) leaves every number as it
// was and is named.
TEST_F(RenumberTest, AFailureLeavesEveryNumberAsItWas) {
    MakeYear({{"20240303", 0, "0003"}, {"20240303", 0, "0001"}, {"20240304", 0, "0002"}}, true);
    const QStringList before = NumbersOf();
    const QByteArray table = ReadFile(Year('U'));
    QString error;
    {
        const testsupport::FileSizeLimit full(quint64(table.size() - 100));
        error = testsupport::ErrorOf([&] {
            RenumberBookings(Files(), {"KA", 2024, 1, 12, TNumbering::Continuous, 1});
        });
    }
    EXPECT_TRUE(error.startsWith("Die Buchungen wurden nicht neu nummeriert")) << error.toStdString();
    EXPECT_TRUE(error.contains("A001Y24U.DBF' wurde nicht ersetzt")) << error.toStdString();
    EXPECT_EQ(NumbersOf(), before);
    EXPECT_EQ(ReadFile(Year('U')), table);
    EXPECT_EQ(testsupport::FolderEntries(ClientDir()).filter(".A001Y24U.DBF"), QStringList())
        << "nothing of the new table stays";
    // Once the cause is gone the same call numbers them all.
    EXPECT_EQ(RenumberBookings(Files(), {"KA", 2024, 1, 12, TNumbering::Continuous, 1}), 3);
    EXPECT_EQ(NumbersOf(), (QStringList{"0002|202403030002", "0001|202403030001", "0003|202403040003"}));
}

// The old table that cannot be kept as ".OLD" (a folder of that name is in the way): the new numbers are
// in, and the message says so and that the old table was not kept.
TEST_F(RenumberTest, AnOldTableNotKeptIsSaidWithTheNewNumbers) {
    MakeYear({{"20240303", 0, "0003"}, {"20240303", 0, "0001"}, {"20240304", 0, "0002"}}, true);
    testsupport::WriteFile(File("A001Y24U.OLD/inside"), "in the way");
    const QString error = testsupport::ErrorOf([&] {
        RenumberBookings(Files(), {"KA", 2024, 1, 12, TNumbering::Continuous, 1});
    });
    EXPECT_EQ(error, QString::fromUtf8("Die Buchungen wurden neu nummeriert, 2 Belegnummer(n) geändert.\nDie "
                                       "Tabelle '%1' ist ersetzt, die "
                                       "bisherige aber nicht als '%2' aufbewahrt: %3")
                         .arg(Year('U'), File("A001Y24U.OLD"), SystemErrorText(EISDIR)));
    EXPECT_EQ(NumbersOf(), (QStringList{"0002|202403030002", "0001|202403030001", "0003|202403040003"}));
}

// The folder failing to sync once the new table is in its place: the message says the numbers changed (they
// stay changed) and what could not be made durable.
TEST_F(RenumberTest, AFolderNotSyncedAfterTheReplaceSaysTheNumbersChanged) {
    // two of the three numbers change (the third is 3 already)
    MakeYear({{"20240303", 0, "0005"}, {"20240304", 0, "0009"}, {"20240305", 0, "0003"}});
    TFmUpdNum fm(Files(), ClientDir(), "001 Alpha GmbH  2024");
    fm.FrBBA->cbxBBA->setCurrentIndex(fm.FrBBA->cbxBBA->findText(" [KA] Kassa"));
    ASSERT_EQ(fm.FrBBA->BelegArt(), "KA");
    // Only the sync of the folder itself (named with its closing slash) fails, not that of the new file.
    store::SetFailingSyncForTest(ClientDir() + "/");
    boxes_.Push(ui::BtnYes);
    fm.BnOK->click();
    store::SetFailingSyncForTest({});
    ASSERT_EQ(boxes_.asked().size(), 2u);
    EXPECT_EQ(boxes_.asked()[1].text,
              QString::fromUtf8(
                  "Die Buchungen wurden neu nummeriert, 2 Belegnummer(n) geändert.\nDie Tabelle '%1' "
                  "ist ersetzt.\nDer Ordner '%2' kann nicht auf den Datenträger geschrieben werden: %3")
                  .arg(Year('U'), ClientDir(), SystemErrorText(EIO)));
    EXPECT_EQ(NumbersOf(), (QStringList{"0001|202403030001", "0002|202403040002", "0003|202403050003"}));
}

// The child renumbers a year of 3 000 rows of a type that keeps a balance; the parent kills it at a random
// moment of the whole run. Each trial opens the year as the program does and finds every row as before the
// run or every row as after a whole run (numbers, sort keys and balances), and the index's sort-key tag on
// the rows it finds.
TEST_F(RenumberTest, AKilledRenumberingLeavesEveryOldNumberOrEveryNewOne) {
    const uint32_t seed = testsupport::KillSeed();
    QRandomGenerator random(seed);
    std::vector<Booking> bookings;
    std::vector<QByteArray> texts; // the bookings' dates and numbers live here
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        texts.push_back(QDate(2024, 1, 1).addDays(i % 360).toString("yyyyMMdd").toLatin1());
    for (int i = 0; i < count; ++i)
        texts.push_back(QByteArray::number(1 + (i * 7919) % 9000).rightJustified(4, '0'));
    for (int i = 0; i < count; ++i)
        bookings.push_back({texts[size_t(i)].constData(), i % 10 == 3 ? kBm1SplitHead : 0,
                            texts[size_t(count + i)].constData()});
    MakeYear(bookings, true);
    const TRenumberJob job{"KA", 2024, 1, 12, TNumbering::Continuous, 1};
    const QStringList fields = AllColumns(TTableKind::Buchungen);
    const QByteArray start = ReadFile(Year('U'));
    const auto startAgain = [&] {
        for (const QString& name : testsupport::FolderEntries(ClientDir()))
            if (name.contains("A001Y24U", Qt::CaseInsensitive))
                QFile::remove(ClientDir() + name);
        testsupport::WriteFile(Year('U'), start);
    };
    const QStringList before = RowsOf(Year('U'), fields);
    ASSERT_EQ(RenumberBookings(Files(), job), count);
    const QStringList after = RowsOf(Year('U'), fields);
    ASSERT_NE(before, after);

    // How long a whole run takes in a child: the kills fall anywhere in it.
    startAgain();
    QElapsedTimer clock;
    clock.start();
    {
        testsupport::Child whole([&](int) { RenumberBookings(Files(), job); });
        ASSERT_EQ(whole.Wait(), 0);
    }
    const qint64 wholeUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
    ASSERT_EQ(RowsOf(Year('U'), fields), after);

    int oldOnes = 0, newOnes = 0;
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        startAgain();
        const qint64 killAfterUs = qint64(random.bounded(quint32(wholeUs * 11 / 10)));
        {
            testsupport::Child child([&](int fd) {
                testsupport::Report(fd, 0);
                RenumberBookings(Files(), job);
            });
            int started = 0;
            ASSERT_TRUE(child.Read(started));
            QThread::usleep(quint64(killAfterUs));
            child.Kill();
            child.Wait();
        }
        // opened as the program opens it: a year left marked is repaired, an index not on its rows rebuilt
        RepairMarkedYear(Files());
        const QStringList rows = RowsOf(Year('U'), fields);
        EXPECT_TRUE(rows == before || rows == after) << "killed after " << killAfterUs << " us";
        oldOnes += rows == before;
        newOnes += rows == after;
        {
            auto file = db::DbfFile::Open(Year('U'));
            std::vector<uint32_t> order;
            ASSERT_TRUE(file->TagOrder("CHRON", order));
            EXPECT_EQ(order.size(), size_t(count + 1));
        }
        testsupport::ExpectIndexDumpsMatchTable(Year('U'), {"CHRON"});
        if (HasFailure())
            break;
    }
    std::printf("%d trials left the old numbers, %d the new ones (a whole run: %lld us)\n", oldOnes, newOnes,
                static_cast<long long>(wholeUs));
}

// The dialog: months that keep their order, the chooser of the types with bookings, the question, the
// answer; without bookings everything is off.
TEST_F(RenumberTest, TheDialog) {
    MakeYear({{"20240303", 0, "0005"}, {"20240304", 0, "0009"}});
    TFmUpdNum fm(Files(), ClientDir(), "001 Alpha GmbH  2024");
    fm.show();
    EXPECT_EQ(fm.windowTitle(), "Neue Belegnummer");
    EXPECT_EQ(fm.edMinMon->value(), 1);
    EXPECT_EQ(fm.edMaxMon->value(), 12);
    EXPECT_EQ(fm.edNum->value(), 1);
    EXPECT_EQ(fm.edNum->maximum(), 9999);
    EXPECT_EQ(fm.ItemIndex(), 0);
    EXPECT_EQ(fm.RgArt->title(), "N&ummerierung");
    EXPECT_EQ(fm.FrBBA->GetItemCount(), 2);
    EXPECT_FALSE(fm.ProgressBar->isVisible());
    fm.edMaxMon->setValue(3);
    fm.edMinMon->setValue(5);
    EXPECT_EQ(fm.edMaxMon->value(), 5);
    fm.edMaxMon->setValue(2);
    EXPECT_EQ(fm.edMinMon->value(), 2);
    fm.edMinMon->setValue(1);
    fm.edMaxMon->setValue(12);
    fm.FrBBA->cbxBBA->setCurrentIndex(fm.FrBBA->cbxBBA->findText(" [KA] Kassa"));
    ASSERT_EQ(fm.FrBBA->BelegArt(), "KA");
    fm.edNum->setValue(20);
    EXPECT_FALSE(testsupport::SavePicture(fm, "FmUpdNum").isEmpty());
    // Enter moves to the next control, Alt+Enter back; neither starts the numbering.
    testsupport::ActivateWindow(fm);
    fm.edMinMon->setFocus();
    QTest::keyClick(fm.edMinMon, Qt::Key_Return);
    EXPECT_NE(fm.focusWidget(), fm.edMinMon);
    QTest::keyClick(fm.focusWidget(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(fm.focusWidget(), fm.edMinMon);
    EXPECT_TRUE(boxes_.asked().empty());

    const QByteArray before = ReadFile(Year('U'));
    boxes_.Push(ui::BtnNo);
    fm.BnOK->click();
    ASSERT_EQ(boxes_.asked().size(), 1u);
    EXPECT_EQ(boxes_.asked()[0].text, "Wollen Sie die Buchungen\r\n\r\nvon \" [KA] Kassa\" neu nummerieren?");
    EXPECT_EQ(boxes_.asked()[0].caption, "Buchungen nummerieren");
    EXPECT_EQ(boxes_.asked()[0].defaultButton, ui::BtnNo);
    EXPECT_EQ(ReadFile(Year('U')), before);

    boxes_.Push(ui::BtnYes);
    fm.BnOK->click();
    ASSERT_EQ(boxes_.asked().size(), 3u);
    EXPECT_EQ(boxes_.asked()[2].text, "2 Buchung(en) neu nummeriert");
    EXPECT_EQ(boxes_.asked()[2].caption, "Information");
    EXPECT_EQ(NumbersOf(), (QStringList{"0020|202403030020", "0021|202403040021"}));
    EXPECT_FALSE(fm.ProgressBar->isVisible());
    EXPECT_EQ(fm.ProgressBar->maximum(), 2);
    EXPECT_TRUE(fm.isVisible());

    // A year without bookings: nothing to choose, nothing to start.
    MakeYear({});
    TFmUpdNum empty(Files(), ClientDir(), "001 Alpha GmbH  2024");
    for (QWidget* w : std::initializer_list<QWidget*>{empty.FrBBA, empty.BnOK, empty.RgArt, empty.edMinMon,
                                                      empty.edMaxMon, empty.edNum})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(empty.BnCls->isEnabled());
}
