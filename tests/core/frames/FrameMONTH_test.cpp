/*
 * Exercises the period chooser TFrMONTH, which offers the months or quarters that contain
 * bookings. Folder, table, mode and first month of the fiscal year are set before Fill; it reads
 * the booking dates, lists the periods, preselects the last one that has ended and calls the
 * change handler. Month numbers, years and texts then follow from the current item. As the
 * preselection depends on today's date, the tests that check it set the clock, and TearDown
 * releases it.
 */
#include "core/controls/ClrwwComboBox.h"
#include "core/frames/FrameMONTH.h"
#include "core/model/ClientYearTables.h"
#include "platform/db/Table.h"
#include "platform/system/Clock.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using testsupport::ErrorOf;
using testsupport::TempFolder;

namespace {

class FrameMonthTest : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(Mand()); }
    void TearDown() override { sys::SetToday(std::nullopt); }

    QString Mand() const { return dir_.path() + "001/"; }
    // A year's tables with one booking on each date given.
    QString MakeBookings(int year, const QList<QDate>& dates) {
        // EXPECT_TRUE is needed here because ASSERT_TRUE cannot be used in a function that returns
        // a value; after a failure the helper goes on.
        EXPECT_TRUE(CreateYearTables(Mand(), "001", year));
        const QString name = BuildClientYearFileName("001", year, 'U');
        db::Table t(Mand() + name);
        t.Open();
        for (const QDate& d : dates) {
            t.Append();
            t.SetFieldValue("BDA", d);
            t.Post();
        }
        return name;
    }
    // Two bookings a month, on the 10th and the 20th, so that a list with one item per month
    // proves the grouping.
    static QList<QDate> Months(int year, int from, int to) {
        QList<QDate> dates;
        for (int m = from; m <= to; ++m)
            dates << QDate(year, m, 10) << QDate(year, m, 20);
        return dates;
    }
    static QStringList Items(const TFrMONTH& f) {
        QStringList items;
        for (int i = 0; i < f.CbZeit()->count(); ++i)
            items << f.CbZeit()->itemText(i);
        return items;
    }
    // bilMon is the month in which the fiscal year starts: 1 for a calendar year, 7 for one from
    // July to June. All frames of a test report to the same senders_, so a test that counts calls
    // again has to clear it first.
    void Setup(TFrMONTH& f, const QString& table, bool monthly, int bilMon = 1) {
        f.PathMand = Mand();
        f.BuchTable = table;
        f.Monthly = monthly;
        f.SetBilMon(bilMon);
        f.SetOnChange([this](QObject* sender) { senders_ << sender; });
    }

    TempFolder dir_;
    testsupport::ScriptedMessages boxes_;
    QList<QObject*> senders_;
};

} // namespace

TEST_F(FrameMonthTest, MonthsWithBookingsAndTheLastEndedPreselected) {
    const QString table = MakeBookings(2024, Months(2024, 1, 3));
    // A month has ended only once today lies after its last day: on 31 March the choice is still
    // February, on 1 April it is March.
    struct Case {
        QDate today;
        QString selected;
    } cases[] = {
        {QDate(2024, 3, 15), "Februar"}, {QDate(2024, 3, 31), "Februar"}, {QDate(2024, 4, 1), "März"}};
    for (const auto& c : cases) {
        sys::SetToday(c.today);
        TFrMONTH f;
        Setup(f, table, true);
        f.Fill();
        EXPECT_EQ(Items(f), QStringList({"Jänner", "Februar", "März"}));
        EXPECT_EQ(f.CbZeit()->currentText(), c.selected) << c.today.toString().toStdString();
        EXPECT_TRUE(f.CbZeit()->isEnabled());
        EXPECT_EQ(senders_, QList<QObject*>({&f})); // once, the frame as sender
        senders_.clear();
    }
}

TEST_F(FrameMonthTest, MonthTexts) {
    sys::SetToday(QDate(2024, 4, 1));
    TFrMONTH f;
    Setup(f, MakeBookings(2024, Months(2024, 1, 3)), true);
    f.Fill();
    // For a month both limits are the same number, and the quarter texts stay empty; in quarter
    // mode the limits span three months and the month texts are empty.
    EXPECT_EQ(f.MinMonth(), 3);
    EXPECT_EQ(f.MaxMonth(), 3);
    EXPECT_EQ(f.ActYear(), 2024);
    EXPECT_EQ(f.DefYear(), 2024);
    EXPECT_EQ(f.ShortYearStr(), "24");
    EXPECT_EQ(f.MonthName(), "März");
    EXPECT_EQ(f.MonthNum(), "3");
    EXPECT_EQ(f.QuartVon(), "");
    EXPECT_EQ(f.QuartalName(), "");
    EXPECT_EQ(f.Zeitraum(), "März 2024");
    senders_.clear();
    f.CbZeit()->setCurrentIndex(0); // the user chooses
    EXPECT_EQ(f.MinMonth(), 1);
    EXPECT_EQ(f.MonthNum(), "1");
    // A choice by the user is reported twice, first with the combo box and then with the frame as
    // sender, while a fill reports the frame alone.
    EXPECT_EQ(senders_, QList<QObject*>({f.CbZeit(), &f}));
}

TEST_F(FrameMonthTest, QuartersAfterARefill) {
    sys::SetToday(QDate(2025, 2, 1));
    // Bookings in January and February are enough for the first quarter to be listed; March may be
    // empty.
    const QString early = MakeBookings(2023, {QDate(2023, 1, 5), QDate(2023, 2, 7)});
    const QString full = MakeBookings(2024, Months(2024, 1, 12));
    TFrMONTH f;
    Setup(f, early, false);
    f.Fill();
    EXPECT_EQ(Items(f), QStringList({"1. Quartal"}));
    EXPECT_FALSE(f.CbZeit()->isEnabled());
    f.BuchTable = full;
    // The refill uses the same frame, so the old "1. Quartal" must be replaced and not joined by a
    // second one.
    f.Fill();
    EXPECT_EQ(Items(f), QStringList({"1. Quartal", "2. Quartal", "3. Quartal", "4. Quartal"}));
    EXPECT_EQ(f.CbZeit()->currentText(), "4. Quartal"); // ended on 31 December
    EXPECT_EQ(f.MinMonth(), 10);
    EXPECT_EQ(f.MaxMonth(), 12);
    EXPECT_EQ(f.QuartalName(), "vierte");
    EXPECT_EQ(f.Quartal2002(), "Oktober-Dezember");
    EXPECT_EQ(f.QuartVon(), "10");
    EXPECT_EQ(f.QuartBis(), "12");
    EXPECT_EQ(f.QuartalLong(), "4. Quartal");
    EXPECT_EQ(f.Zeitraum(), "4. Quartal 2024");
    EXPECT_EQ(f.MonthName(), "");
    EXPECT_EQ(f.MonthNum(), "");
}

TEST_F(FrameMonthTest, OneMonthOnly) {
    sys::SetToday(QDate(2024, 12, 1));
    TFrMONTH f;
    Setup(f, MakeBookings(2024, {QDate(2024, 5, 3)}), true);
    f.Fill();
    EXPECT_EQ(Items(f), QStringList({"Mai"}));
    EXPECT_FALSE(f.CbZeit()->isEnabled());
    EXPECT_EQ(f.CbZeit()->currentIndex(), 0);
    // The sole item is selected and reported even though the user cannot change it.
    EXPECT_EQ(senders_.size(), 1);
}

TEST_F(FrameMonthTest, FiscalYearAcrossTwoCalendarYears) {
    sys::SetToday(QDate(2025, 8, 1));
    QList<QDate> dates = Months(2024, 7, 12) + Months(2025, 1, 6);
    // The table belongs to 2025, the year in which the fiscal year ends, although half of its
    // bookings fall in 2024.
    const QString table = MakeBookings(2025, dates);
    TFrMONTH monthly;
    Setup(monthly, table, true, 7);
    monthly.Fill();
    const QStringList items = Items(monthly);
    ASSERT_EQ(items.size(), 12);
    // The items carry the year here, because the list runs across the turn of the year; in a
    // calendar year the month name stands alone.
    EXPECT_EQ(items.first(), "Juli 2024");
    EXPECT_EQ(items.last(), "Juni 2025");
    // On 1 August 2025 all twelve months have ended, so June 2025 is selected and gives the year.
    EXPECT_EQ(monthly.ActYear(), 2025);

    TFrMONTH quarterly;
    Setup(quarterly, table, false, 7);
    quarterly.Fill();
    // Quarters keep their calendar numbers, so a year that starts in July begins with the third.
    EXPECT_EQ(Items(quarterly), QStringList({"3. Quartal", "4. Quartal", "1. Quartal", "2. Quartal"}));
    quarterly.CbZeit()->setCurrentIndex(0);
    // July to September lie in 2024, so the year follows the selected item and not the year of the
    // table.
    EXPECT_EQ(quarterly.ActYear(), 2024);
}

TEST_F(FrameMonthTest, MissingTableFailsAndLeavesTheListEmpty) {
    TFrMONTH f;
    Setup(f, "A001Y24U.DBF", true);
    // SetUp makes just the client's folder, so the table is missing and Fill raises an error.
    EXPECT_FALSE(ErrorOf([&] { f.Fill(); }).isEmpty());
    EXPECT_EQ(f.CbZeit()->count(), 0);
    EXPECT_TRUE(senders_.isEmpty());
    // Without a current item the month is 0, which is no valid month; callers have to expect it.
    EXPECT_EQ(f.MinMonth(), 0);
}

TEST_F(FrameMonthTest, EmptyTableGivesNoItems) {
    TFrMONTH f;
    // The table exists but holds no booking. That is no error: the list stays empty, the combo box
    // is hidden and the handler is not called.
    Setup(f, MakeBookings(2024, {}), true);
    f.Fill();
    EXPECT_EQ(f.CbZeit()->count(), 0);
    EXPECT_TRUE(f.CbZeit()->isHidden());
    EXPECT_TRUE(senders_.isEmpty());
}
