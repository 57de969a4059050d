/*
 * Runs the main window's commands for deleting reversals, bookings and whole years, and the check
 * for open split bookings before the booking form opens. Start provides the window, AddRows writes
 * rows straight into a year's table, and boxes_ supplies the answers to questions and records the
 * messages. An answer has to be pushed before the command that asks for it. The tests then compare
 * the recorded messages, the rows left and the year files on disk. Some commands go on to the
 * reorganisation, whose own message then follows the question in the record.
 */
#include "bookkeeping/booking/FmBuch.h"
#include "core/controls/ClrComboBox.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"
#include "support/WhenShown.h"
#include "yearend/FmReorg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The message of the reorganisation after removing rows without booking type and date, as AddRows makes them.
bool RemovedMessage(const QString& text, int rows) {
    // Only the beginning is compared, so the message may go on after it. One row gives "1 Buchung
    // entfernt (unvollständig)", two give "2 Buchungen entfernt (unvollständig)".
    return text.startsWith(
        QString::fromUtf8("%1 entfernt (unvollständig)")
            .arg(rows == 1 ? QStringLiteral("1 Buchung") : QStringLiteral("%1 Buchungen").arg(rows)));
}

class BookingMaintenanceTest : public MainWindowFixture {
protected:
    // The window on client 001 (years 2022 to 2024, the newest selected).
    std::unique_ptr<TFmMainAZU> Start() {
        CreateYContext();
        auto fm = std::make_unique<TFmMainAZU>();
        // The window is not shown here, so its activation is called by hand.
        fm->FormActivate();
        return fm;
    }
    QString Buch(int year) const { return ClientDir("001") + BuildClientYearFileName("001", year, u'U'); }
    // With the defaults the rows are incomplete and the reorganisation removes them. A BM1 of 98
    // or 99 makes a reversal row, and 10 with "#" an open split row. A count of 0 adds nothing.
    void AddRows(int year, int count, int bm1 = 0, const char* bmz = " ") {
        for (int i = 0; i < count; ++i)
            SqlInsertFile(Buch(year), QString("(KNR,BM1,BMZ) VALUES ('4000',%1,'%2')").arg(bm1).arg(bmz));
    }
    void Select(TFmMainAZU& fm, int year) {
        auto* box = fm.FrYEAR0()->CbYears();
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).trimmed().startsWith(QString::number(year)))
                box->setCurrentIndex(i);
        // A year that is not in the box leaves the selection as it was and fails here. The
        // assertion leaves only this helper, not the calling test.
        ASSERT_EQ(fm.ActYear(), year);
    }
    // Needs at least one recorded message, since back() on an empty container is undefined.
    const ui::MessageRequest& Last() const { return boxes_.asked().back(); }
    // Looks at the newest message only, so it must be called before anything else is reported. No
    // is the expected default, so confirming without a choice deletes nothing.
    void ExpectQuestion(const char* caption, const QString& text) const {
        EXPECT_EQ(Last().caption, QString::fromUtf8(caption));
        EXPECT_EQ(Last().text, text);
        EXPECT_EQ(Last().type, ui::MsgType::Confirmation);
        EXPECT_EQ(Last().buttons, ui::BtnYes | ui::BtnNo);
        EXPECT_EQ(Last().defaultButton, ui::BtnNo);
    }
};

TEST_F(BookingMaintenanceTest, ReversalRowsAreCountedBeforeTheQuestion) {
    auto fm = Start();
    // Without reversal rows the command ends in an error before it asks, so no answer is pushed.
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->M_StornoDelClick(); }), "Keine Stornobuchungen vorhanden");
    AddRows(2024, 1);
    AddRows(2024, 1, 98);
    AddRows(2024, 1, 99);
    boxes_.Push(ui::BtnNo);
    fm->M_StornoDelClick();
    ExpectQuestion("Stornobuchungen",
                   QString::fromUtf8("2 Stornobuchungen.\r\nDatensätze wirklich löschen?"));
    // All three rows are still there after No, although the question counted only the two with 98
    // and 99.
    EXPECT_EQ(SqlCountFile(Buch(2024), {}), 3);
    // Yes hands the removal to the reorganisation, with the deletion of reversals ticked; started there, it
    // removes the reversal rows and tells the incomplete row it removed too
    boxes_.Push(ui::BtnYes);
    const size_t before = boxes_.asked().size();
    bool ticked = false;
    // The handler must be in place before the command that brings up the form; it notes the tick
    // and presses OK, so the run can finish.
    testsupport::WhenShown<TFmReorg> start([&](TFmReorg& form) {
        ticked = form.ckbKill->isChecked();
        form.BnOk->click();
    });
    fm->M_StornoDelClick();
    EXPECT_TRUE(start.shown());
    EXPECT_TRUE(ticked);
    // Two new messages: the question and the result of the reorganisation. The result names one
    // row, the incomplete one, while the table goes from three rows to none.
    ASSERT_EQ(boxes_.asked().size(), before + 2);
    EXPECT_TRUE(RemovedMessage(Last().text, 1)) << Last().text.toStdString();
    EXPECT_EQ(SqlCountFile(Buch(2024), {}), 0);
}

TEST_F(BookingMaintenanceTest, DeletingAllBookingsAsksAndTellsHowMany) {
    auto fm = Start();
    const QString question = QString::fromUtf8("Wollen Sie alle Buchungen\r\nvon 2024 entgültig löschen?");
    const struct {
        int rows;
        ui::Button answer;
        QStringList told; // after the question: the count (the reorganisation that follows finds nothing)
        int left;
    } cases[] = {
        {5, ui::BtnNo, {}, 5},
        {0, ui::BtnYes, {QString::fromUtf8("5 Buchungen  gelöscht")}, 0},
        {1, ui::BtnYes, {QString::fromUtf8("1 Buchung  gelöscht")}, 0},
        {0, ui::BtnYes, {}, 0},
    };
    // The cases share one window and one table, so their order matters: the five rows kept by No
    // are those deleted in the second case, and the last case meets an empty table and reports no
    // count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        AddRows(2024, c.rows);
        boxes_.Push(c.answer);
        const size_t before = boxes_.asked().size();
        fm->M_DelBuchClick();
        ASSERT_GE(boxes_.asked().size(), before + 1);
        // The question is read by its position, because a count may follow it and would then be
        // the last message.
        EXPECT_EQ(boxes_.asked()[before].text, question);
        EXPECT_EQ(boxes_.asked()[before].caption, QString::fromUtf8("Buchungen löschen?"));
        EXPECT_EQ(boxes_.asked()[before].defaultButton, ui::BtnNo);
        EXPECT_EQ(boxes_.texts().mid(int(before) + 1), c.told);
        EXPECT_EQ(SqlCountFile(Buch(2024), {}), c.left);
    }
}

TEST_F(BookingMaintenanceTest, TheOldestYearGoesOnlyWhenNotSelected) {
    auto fm = Start();
    ASSERT_EQ(fm->ActYear(), 2024);
    boxes_.Push(ui::BtnNo);
    fm->M_DelOldestClick();
    ExpectQuestion("Altes Jahr löschen?",
                   QString::fromUtf8("Vorhandene Jahre 2022 bis 2024\r\n\r\nÄltestes Jahr 2022 löschen?"));
    EXPECT_TRUE(QFile::exists(Buch(2022)));

    boxes_.Push(ui::BtnYes);
    fm->M_DelOldestClick();
    EXPECT_FALSE(QFile::exists(Buch(2022)));
    EXPECT_TRUE(QFile::exists(Buch(2023)));
    EXPECT_EQ(fm->FrYEAR0()->MinYear(), 2023);
    EXPECT_EQ(fm->ActYear(), 2024) << "the year selected before";

    // 2023 is now the oldest year, and selecting it makes the command refuse without a question.
    Select(*fm, 2023);
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->M_DelOldestClick(); }),
              "Aktuelles Jahr kann nicht gelöscht werden");
    EXPECT_TRUE(QFile::exists(Buch(2023)));
}

TEST_F(BookingMaintenanceTest, TheNewestYearGoesOnlyWithoutBookings) {
    auto fm = Start();
    AddRows(2024, 3);
    // Selecting 2022 keeps the newest year unselected, so the bookings in it are what stops the
    // deletion.
    Select(*fm, 2022);
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->M_DelNewestClick(); }),
              "Das Jahr 2024 kann nicht gelöscht werden\r\nes sind 3 Buchungen vorhanden");
    // Empties the table but leaves its file, so the year still exists and can now be deleted.
    SqlDeleteFile(Buch(2024), {});
    boxes_.Push(ui::BtnYes);
    fm->M_DelNewestClick();
    ExpectQuestion("Neuestes Jahr löschen?",
                   QString::fromUtf8("Vorhandene Jahre 2022 bis 2024\r\n\r\nNeuestes Jahr 2024 löschen?"));
    EXPECT_FALSE(QFile::exists(Buch(2024)));
    EXPECT_EQ(fm->FrYEAR0()->MaxYear(), 2023);
    EXPECT_EQ(fm->ActYear(), 2022);

    // down to one year, neither end can go
    boxes_.Push(ui::BtnYes);
    fm->M_DelNewestClick();
    // The loop below relies on 2022 being the only year left.
    ASSERT_FALSE(QFile::exists(Buch(2023)));
    // Both commands must refuse with the same error. The raw pointer is needed because unique_ptr
    // has no ->* operator.
    for (auto run : {&TFmMainAZU::M_DelNewestClick, &TFmMainAZU::M_DelOldestClick})
        EXPECT_EQ(testsupport::ErrorOf([&] { (fm.get()->*run)(); }), "Nur EIN Jahr vorhanden");
    EXPECT_TRUE(QFile::exists(Buch(2022)));
}

TEST_F(BookingMaintenanceTest, AnOpenSplitIsReportedBeforeTheBookingFormOpens) {
    auto fm = Start();
    SqlInsertFile(fm->FrYEAR0()->GetBelegFilePath(),
                  "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                  "VALUES ('01','Kassa',True,True,False,'',0,0,0,0,'EUR','0',0)");
    // The "#" is what makes these rows open: the last part of the test adds a row with the same
    // BM1 and a blank instead, and no question comes.
    AddRows(2024, 2, 10, "#");
    const QString question = QString::fromUtf8(
        "\r\nACHTUNG !\r\n\r\nOffene Splittbuchungen vorhanden\r\nVor dem Weiterarbeiten \"Reorganisation\" "
        "durchführen\r\n\r\nJetzt durchführen ?");
    bool opened = false;
    QTimer closer;
    // Fires while the action is still running and closes the booking form as soon as it is
    // visible, so the test does not wait for a user. It also runs during the No case, where it
    // would notice a form that opened against the answer.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* buch = qobject_cast<TFmBuch*>(w); buch && buch->isVisible()) {
                opened = true;
                buch->close();
            }
    });
    closer.start(20);
    const int before = int(boxes_.texts().size());

    boxes_.Push(ui::BtnNo);
    fm->Action("AcBuch")->trigger();
    EXPECT_EQ(boxes_.texts().mid(before), QStringList{question});
    EXPECT_TRUE(Last().pos.has_value());
    EXPECT_FALSE(opened) << "No keeps the booking form closed";
    EXPECT_TRUE(fm->Action("M_StornoDel")->isEnabled());

    // Yes runs the reorganisation of the year at once, which removes the open rows, then the form opens
    boxes_.Push(ui::BtnYes);
    fm->Action("AcBuch")->trigger();
    closer.stop();
    EXPECT_TRUE(opened);
    EXPECT_EQ(SqlCountFile(Buch(2024), {}), 0);
    // Three messages since the start: the question answered No, the question answered Yes and the
    // removal of the two open rows.
    ASSERT_EQ(boxes_.texts().size(), before + 3);
    EXPECT_EQ(boxes_.texts().mid(before, 2), (QStringList{question, question}));
    EXPECT_TRUE(RemovedMessage(boxes_.texts().last(), 2))
        << "Yes starts the reorganisation before the form opens";

    // without open rows no question
    AddRows(2024, 1, 10, " ");
    // Still true from the run before, so it must be reset for this opening to be proved.
    opened = false;
    closer.start(20);
    fm->Action("AcBuch")->trigger();
    closer.stop();
    EXPECT_TRUE(opened);
    // The total is unchanged from the previous check, so this opening brought no message at all.
    EXPECT_EQ(boxes_.texts().size(), before + 3);
}

} // namespace
