/*
 * Drives a QDateEdit with date typing attached through simulated keys, focus changes and clicks,
 * and checks the text, the date and the messages that follow. Typed keys stay as plain text in the
 * inner line edit, and the date moves when the typing is taken: by Tab, Return, a shortcut or the
 * loss of focus. A text that is no date, or lies outside the range, brings a message and puts the
 * old date back. TypeAt starts the typing in the fixture's tests, and ScriptedMessages records
 * what the user would be told. The last test goes through a database control to a table field
 * instead.
 */
#include "core/controls/DateTyping.h"

#include "core/controls/ClrDBDateTime.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using testsupport::ScriptedMessages;

// googletest finds PrintTo by the namespace of the argument's type, so the overloads for QDate and
// QString must stand in the global namespace; moved into the unnamed one below they would not be
// found.
static void PrintTo(const QDate& d, std::ostream* os) {
    *os << d.toString("dd.MM.yyyy").toStdString();
}
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A window with a date edit (01.01.2000 to 31.12.2030) and a field after it.
class DateTypingTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window_);
        date_ = new QDateEdit(&window_);
        date_->setDisplayFormat("dd.MM.yyyy");
        date_->setDateRange(QDate(2000, 1, 1), QDate(2030, 12, 31));
        typing_ = AttachDateTyping(date_);
        next_ = new QLineEdit(&window_);
        layout->addWidget(date_);
        layout->addWidget(next_);
        // Focus events and hasFocus() need an active window, so the window is activated before a
        // test moves the focus.
        testsupport::ActivateWindow(window_);
    }

    // QAbstractSpinBox keeps its line edit protected; the edit is a child widget and can be found
    // that way.
    QLineEdit* Text() { return date_->findChild<QLineEdit*>(); }

    // Where the typing starts.
    enum class At { Day, Month, Year, All, End };

    // Enters the edit on `start` by the keyboard (the day selected), selects as `at` says and types `keys`;
    // the keys are typed one by one, "\b" as Backspace.
    void TypeAt(At at, const QDate& start, const QString& keys) {
        date_->setDate(start);
        // Going to the next field first makes the following setFocus a real focus change even when
        // the date edit still has the focus, as it does after a refused date.
        next_->setFocus();
        date_->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        switch (at) {
        case At::Day:
            break;
        case At::Month:
            Text()->setSelection(3, 2);
            break;
        case At::Year:
            Text()->setSelection(6, 4);
            break;
        case At::All:
            QTest::keyClick(date_, Qt::Key_A, Qt::ControlModifier);
            break;
        case At::End:
            // Position 10 is behind the last digit, with nothing selected, so the first key adds
            // to or deletes from the date shown.
            Text()->setCursorPosition(10);
            break;
        }
        for (QChar c : keys) {
            if (c == u'\b')
                QTest::keyClick(date_, Qt::Key_Backspace);
            else
                QTest::keyClick(date_, c.toLatin1());
        }
    }

    QWidget window_;
    QDateEdit* date_ = nullptr;
    QLineEdit* next_ = nullptr;
    TDateTyping* typing_ = nullptr;
};

TEST_F(DateTypingTest, ATypedDateIsTakenWhenTheFieldIsLeft) {
    ScriptedMessages messages;
    const QDate start(2024, 10, 5);
    // The first key replaces the selected section and what follows it. Month "12" leaves the text
    // "05.12", and the missing year comes from the start date: 05.12.2024. Backspace and 5 at the
    // end turn 05.10.2024 into 05.10.202 and then into 05.10.2025.
    const struct {
        At at;
        const char* keys;
        QDate date;
    } cases[] = {
        {At::Day, "20.11.2024", QDate(2024, 11, 20)},
        {At::Day, "3.1.26", QDate(2026, 1, 3)},
        {At::Day, "01022025", QDate(2025, 2, 1)},
        {At::All, "311224", QDate(2024, 12, 31)},
        {At::All, "2x0.1y1.2024 ", QDate(2024, 11, 20)}, // what is no part of a date is not taken
        {At::All, "20.11.2025\b6", QDate(2026, 11, 20)}, // Backspace takes the last key back
        {At::All, "20.11.20255", QDate(2025, 11, 20)},   // no more than ten characters
        {At::All, "3.3.2024\b\b\b\b\b\b\b\b4.4.24", QDate(2024, 4, 4)},
        // from a section on, the sections before it kept; a section alone keeps the following ones too
        {At::Month, "12", QDate(2024, 12, 5)},
        {At::Month, "1.2025", QDate(2025, 1, 5)},
        {At::Year, "2026", QDate(2026, 10, 5)},
        {At::Year, "26", QDate(2026, 10, 5)},
        {At::Day, "9", QDate(2024, 10, 9)},
        {At::Day, "9.", QDate(2024, 10, 9)},
        {At::End, "\b5", QDate(2025, 10, 5)},
    };
    for (const auto& c : cases) {
        TypeAt(c.at, start, c.keys);
        EXPECT_TRUE(typing_->Typing()) << c.keys;
        next_->setFocus();
        QApplication::processEvents();
        EXPECT_FALSE(typing_->Typing()) << c.keys;
        EXPECT_EQ(date_->date(), c.date) << c.keys;
        EXPECT_EQ(Text()->text(), c.date.toString("dd.MM.yyyy")) << c.keys;
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(DateTypingTest, TheTextTypedShowsUntilTheDateIsTakenAndNothingChangesMeanwhile) {
    // Set before the signal is connected: TypeAt sets the same day again, which emits no
    // dateChanged and leaves the count at 0.
    date_->setDate(QDate(2024, 10, 5));
    int changes = 0;
    QObject::connect(date_, &QDateEdit::dateChanged, [&] { ++changes; });
    TypeAt(At::All, QDate(2024, 10, 5), "20.11.20");
    EXPECT_EQ(Text()->text(), "20.11.20");
    EXPECT_EQ(date_->date(), QDate(2024, 10, 5)) << "20.11.20 is a date, but the typing goes on";
    EXPECT_EQ(changes, 0);
    // a modifier key pressed alone neither types nor takes the date
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt})
        QTest::keyClick(date_, key);
    EXPECT_TRUE(typing_->Typing());
    // The two keys complete 20.11.20 to 20.11.2025; one change in total shows that 20.11.2020 was
    // not set on the way.
    QTest::keyClicks(date_, "25");
    next_->setFocus();
    EXPECT_EQ(date_->date(), QDate(2025, 11, 20));
    EXPECT_EQ(changes, 1);

    // the typing selected and typed over as a whole: nothing of the date before kept
    TypeAt(At::Day, QDate(2024, 10, 5), "3.3");
    QTest::keyClick(date_, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(typing_->Typing());
    EXPECT_EQ(Text()->selectedText(), "3.3");
    // If the start date still filled the gaps, 4.4 would become 04.04.2024. Selecting the whole
    // text cuts that link, so the year is missing and the text is refused.
    QTest::keyClicks(date_, "4.4");
    EXPECT_EQ(Text()->text(), "4.4");
    ScriptedMessages messages;
    next_->setFocus();
    EXPECT_EQ(messages.texts(), QStringList{"'4.4' ist kein gültiges Datum"});
}

TEST_F(DateTypingTest, TheDecimalKeyOfTheKeypadIsAPoint) {
    TypeAt(At::All, QDate(2024, 10, 5), "");
    for (const char* part : {"7", ",", "8", ",", "2027"}) {
        const bool comma = part[0] == ',';
        QTest::keyClicks(date_, part, comma ? Qt::KeypadModifier : Qt::NoModifier);
    }
    EXPECT_EQ(Text()->text(), "7.8.2027");
    QTest::keyClick(date_, Qt::Key_Tab);
    EXPECT_EQ(date_->date(), QDate(2027, 8, 7));
}

TEST_F(DateTypingTest, EscapeGivesTheTypingUpAndTheCalendarEndsIt) {
    ScriptedMessages messages;
    // An incomplete text is typed on purpose: if it were still pending when the focus leaves, a
    // message would appear and fail the check at the end.
    TypeAt(At::All, QDate(2024, 10, 5), "3.3");
    QTest::keyClick(date_, Qt::Key_Escape);
    EXPECT_FALSE(typing_->Typing());
    EXPECT_EQ(Text()->text(), "05.10.2024");
    next_->setFocus();
    EXPECT_EQ(date_->date(), QDate(2024, 10, 5));

    // a date set from elsewhere (the calendar) while typing stands
    TypeAt(At::All, QDate(2024, 10, 5), "3.3");
    // setDate ends the typing and discards its text, so the later loss of focus has nothing left
    // to take and the new date stays.
    date_->setDate(QDate(2024, 6, 1));
    EXPECT_FALSE(typing_->Typing());
    EXPECT_EQ(Text()->text(), "01.06.2024");
    next_->setFocus();
    EXPECT_EQ(date_->date(), QDate(2024, 6, 1));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(DateTypingTest, ARefusedDateLeavesTheDateAndTheFocusWhereTheyWere) {
    ScriptedMessages messages;
    const QDate start(2024, 10, 5);
    // Month "13" is reported as '05.13', because the day before the section is kept in the text
    // and the year behind it is not. A real day outside the range gets the other message, with the
    // date written in full: 1.1.1999 becomes 01.01.1999.
    const struct {
        At at;
        const char* keys;
        const char* message;
    } cases[] = {
        {At::All, "1.1", "'1.1' ist kein gültiges Datum"},
        {At::All, "30.2.2024", "'30.2.2024' ist kein gültiges Datum"},
        {At::End, "\b", "'05.10.202' ist kein gültiges Datum"},
        {At::Month, "13", "'05.13' ist kein gültiges Datum"},
        {At::All, "1.1.1999", "'01.01.1999' liegt nicht zwischen 01.01.2000 und 31.12.2030"},
        {At::Year, "2031", "'05.10.2031' liegt nicht zwischen 01.01.2000 und 31.12.2030"},
    };
    // taken by Tab, by Return, by leaving with the mouse
    for (const auto& c : cases) {
        for (int how = 0; how < 3; ++how) {
            // The recorder collects over the whole table, so the count is taken before the typing;
            // a refusal may add exactly one message.
            const size_t before = messages.asked().size();
            TypeAt(c.at, start, c.keys);
            if (how == 0)
                QTest::keyClick(date_, Qt::Key_Tab);
            else if (how == 1)
                QTest::keyClick(date_, Qt::Key_Return);
            else
                QTest::mouseClick(next_, Qt::LeftButton);
            QApplication::processEvents();
            ASSERT_EQ(messages.asked().size(), before + 1) << c.keys << " " << how;
            EXPECT_EQ(messages.asked().back().text, QString::fromUtf8(c.message)) << c.keys << " " << how;
            EXPECT_EQ(date_->date(), start) << c.keys << " " << how;
            EXPECT_EQ(Text()->text(), "05.10.2024") << c.keys << " " << how;
            EXPECT_TRUE(date_->hasFocus()) << c.keys << " " << how;
        }
    }
}

TEST_F(DateTypingTest, AWatcherOfTheFormAndACommandSeeTheTypedDate) {
    ScriptedMessages messages;
    // a form's watcher, installed after the typing
    struct Watcher : QObject {
        QDateEdit* edit = nullptr;
        QList<QDate> seen;
        // Qt calls the event filter installed last first, so this one runs ahead of earlier
        // filters on the edit. The typed date must therefore already be set when the key or the
        // FocusOut gets here.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::FocusOut ||
                (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab))
                seen << edit->date();
            return false;
        }
    } watcher;
    watcher.edit = date_;
    date_->installEventFilter(&watcher);
    TypeAt(At::All, QDate(2024, 10, 5), "20.11.2024");
    watcher.seen.clear();
    QTest::keyClick(date_, Qt::Key_Tab);
    EXPECT_EQ(watcher.seen, QList<QDate>{QDate(2024, 11, 20)});
    TypeAt(At::All, QDate(2024, 10, 5), "21.11.2024");
    watcher.seen.clear();
    next_->setFocus();
    EXPECT_EQ(watcher.seen, QList<QDate>{QDate(2024, 11, 21)});

    // a shortcut of the window
    QList<QDate> triggered;
    auto* post = new QAction(&window_);
    post->setShortcut(Qt::Key_F12);
    window_.addAction(post);
    // Reads the date at the moment the command runs, which shows that F12 takes the typing first
    // and triggers the action afterwards.
    QObject::connect(post, &QAction::triggered, [&] { triggered << date_->date(); });
    TypeAt(At::Day, QDate(2024, 10, 5), "1.2.2025");
    QTest::keyClick(date_, Qt::Key_F12);
    EXPECT_EQ(triggered, QList<QDate>{QDate(2025, 2, 1)});
    EXPECT_TRUE(date_->hasFocus());
    // a refused date triggers nothing
    TypeAt(At::Day, QDate(2024, 10, 5), "1.2.202");
    QTest::keyClick(date_, Qt::Key_F12);
    EXPECT_EQ(triggered.size(), 1);
    EXPECT_EQ(messages.texts(), QStringList{"'1.2.202' ist kein gültiges Datum"});
    EXPECT_EQ(date_->date(), QDate(2024, 10, 5));
}

TEST_F(DateTypingTest, ADateThatMayBeBlankIsClearedByDeletingItAndTypedIntoWhenBlank) {
    ScriptedMessages messages;
    // QDateEdit shows the special value text when the date equals its minimum, so 30.12.1950
    // stands for blank here.
    date_->setMinimumDate(QDate(1950, 12, 30));
    date_->setSpecialValueText(" ");
    // Backspace on the whole selection leaves an empty text, which is taken as blank and sets the
    // minimum instead of being refused.
    TypeAt(At::All, QDate(2024, 10, 5), "\b");
    EXPECT_EQ(Text()->text(), "");
    QTest::keyClick(date_, Qt::Key_Tab);
    EXPECT_EQ(date_->date(), QDate(1950, 12, 30)) << "blank";
    EXPECT_EQ(Text()->text(), " ");
    // typed into the blank date: nothing of it kept
    date_->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(date_, "5.11.24");
    QTest::keyClick(date_, Qt::Key_Tab);
    EXPECT_EQ(date_->date(), QDate(2024, 11, 5));
    // the blank's own day is no date to type
    TypeAt(At::All, QDate(2024, 10, 5), "30.12.1950");
    QTest::keyClick(date_, Qt::Key_Tab);
    // The lower limit named is the minimum plus one day, since the minimum itself means blank.
    EXPECT_EQ(messages.texts(), QStringList{"'30.12.1950' liegt nicht zwischen 31.12.1950 und 31.12.2030"});
    EXPECT_EQ(date_->date(), QDate(2024, 10, 5));
}

TEST(DateTypingDataControl, TheDatePickerWritesATypedDateIntoItsFieldWhileItMayChange) {
    ScriptedMessages messages;
    testsupport::TempFolder dir;
    const QString path = dir.file("DATUM.DBF");
    db::DbfFile::Create(path, {db::FieldDef::Date("BDA")});
    db::Table table(path);
    table.Open();
    table.AppendRecord({QDate(2024, 1, 3)});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* date = new TClrDBDateTime(&window);
    auto* next = new QLineEdit(&window);
    layout->addWidget(date);
    layout->addWidget(next);
    date->SetDataSource(&table);
    date->SetDataField("BDA");
    testsupport::ActivateWindow(window);

    date->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(date, "24.12.2024");
    // The table is in Edit as soon as keys are typed, before the date itself is taken by the loss
    // of focus.
    EXPECT_EQ(table.state(), db::Table::State::Edit);
    next->setFocus();
    EXPECT_EQ(date->Date(), QDate(2024, 12, 24));
    EXPECT_EQ(date->WeekDayStr(), "Dienstag");
    table.Post();
    EXPECT_EQ(table.FieldByName("BDA").toDate(), QDate(2024, 12, 24));

    // a field that may not change takes no typing
    date->Binding().SetReadOnly(true);
    date->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(date, "1.1.2025");
    next->setFocus();
    EXPECT_EQ(date->Date(), QDate(2024, 12, 24));
    // Post ended the editing, and keys typed on a read-only binding must not open it again, so the
    // state stays Browse.
    EXPECT_EQ(table.state(), db::Table::State::Browse);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

} // namespace
