#include "FmBuchFixture.h"

#include "core/controls/BtnEdit.h"

#include <QDateEdit>
#include <QSpinBox>

using testsupport::ScriptedMessages;

static void PrintTo(const QDate& d, std::ostream* os) {
    *os << d.toString("dd.MM.yyyy").toStdString();
}
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

class FmBuchDateTest : public FmBuchTest {
protected:
    // How the date field is entered before typing.
    enum class Select {
        Day, // by the keyboard: the day section selected, as after Tab
        All, // Ctrl+A
    };

    // Puts the date field on `start`, enters it as `how` says, types `keys` and leaves it with Tab.
    void TypeDate(TFmBuch& fm, Select how, const QDate& start, const QString& keys) {
        QDateEdit* date = fm.EdBDA;
        date->setDate(start);
        fm.EdKNR->setFocus();
        QApplication::processEvents();
        date->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QLineEdit* text = date->findChild<QLineEdit*>();
        if (how == Select::All)
            QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(text->selectedText(),
                  how == Select::Day ? start.toString("dd") : start.toString("dd.MM.yyyy"))
            << keys.toStdString();
        QTest::keyClicks(date, keys);
        QTest::keyClick(date, Qt::Key_Tab);
        QApplication::processEvents();
    }
};

TEST_F(FmBuchDateTest, TheDateFieldTakesAWholeTypedDate) {
    ScriptedMessages messages;
    auto fm = Open();
    const QDate start(2024, 10, 5);
    const struct {
        Select how;
        const char* keys;
        QDate date;
    } cases[] = {
        {Select::Day, "20.11.2024", QDate(2024, 11, 20)},
        {Select::Day, "3.11.2024", QDate(2024, 11, 3)},
        {Select::Day, "15112024", QDate(2024, 11, 15)},
        {Select::All, "05.11.2024", QDate(2024, 11, 5)},
        {Select::All, "15112024", QDate(2024, 11, 15)},
        {Select::All, "3.11.2024", QDate(2024, 11, 3)},
        {Select::All, "3.1.24", QDate(2024, 1, 3)},
        {Select::All, "151124", QDate(2024, 11, 15)},
        {Select::All, "31.12.2024", QDate(2024, 12, 31)},
        // typed over the selected day only: the month and year stay
        {Select::Day, "15", QDate(2024, 10, 15)},
        {Select::Day, "7", QDate(2024, 10, 7)},
        {Select::Day, "15.11", QDate(2024, 11, 15)},
    };
    for (const auto& c : cases) {
        TypeDate(*fm, c.how, start, c.keys);
        EXPECT_EQ(fm->EdBDA->date(), c.date) << c.keys;
        EXPECT_EQ(fm->Entry().row.BDA, c.date) << c.keys;
        EXPECT_EQ(fm->Entry().row.BMO.trimmed().toInt(), c.date.month()) << c.keys << ": the VAT month";
        EXPECT_EQ(fm->EdBDA->findChild<QLineEdit*>()->text(), c.date.toString("dd.MM.yyyy")) << c.keys;
        EXPECT_FALSE(fm->EdBDA->hasFocus()) << c.keys;
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(FmBuchDateTest, AnythingElseIsRefusedWithAMessageAndTheDateStays) {
    ScriptedMessages messages;
    auto fm = Open();
    const QDate start(2024, 10, 5);
    const struct {
        Select how;
        const char* keys;
        const char* message;
    } cases[] = {
        {Select::All, "31.11.2024", "'31.11.2024' ist kein gültiges Datum"},
        {Select::All, "1511", "'1511' ist kein gültiges Datum"},
        {Select::All, "15.11", "'15.11' ist kein gültiges Datum"},
        {Select::All, "1.1.202", "'1.1.202' ist kein gültiges Datum"},
        {Select::All, "1511202", "'1511202' ist kein gültiges Datum"},
        {Select::Day, "32", "'32' ist kein gültiges Datum"},
        {Select::Day, "15.13", "'15.13' ist kein gültiges Datum"},
        // outside the fiscal year
        {Select::All, "15.01.2025", "'15.01.2025' liegt nicht zwischen 01.01.2024 und 31.12.2024"},
        {Select::All, "31.12.23", "'31.12.2023' liegt nicht zwischen 01.01.2024 und 31.12.2024"},
    };
    for (const auto& c : cases) {
        const size_t before = messages.asked().size();
        TypeDate(*fm, c.how, start, c.keys);
        ASSERT_EQ(messages.asked().size(), before + 1) << c.keys;
        EXPECT_EQ(messages.asked().back().text, QString::fromUtf8(c.message)) << c.keys;
        EXPECT_EQ(messages.asked().back().type, ui::MsgType::Error) << c.keys;
        EXPECT_EQ(fm->EdBDA->date(), start) << c.keys;
        EXPECT_EQ(fm->Entry().row.BDA, start) << c.keys;
        EXPECT_EQ(fm->EdBDA->findChild<QLineEdit*>()->text(), "05.10.2024") << c.keys;
        EXPECT_TRUE(fm->EdBDA->hasFocus()) << c.keys << ": the field keeps the focus";
    }
}

TEST_F(FmBuchDateTest, ABookingPostedStraightFromTheDateFieldHasTheTypedDate) {
    ScriptedMessages messages;
    auto fm = Open();
    // an income booking: its VAT month is the month of its date
    Type(*fm, "EdKNR", "1000");
    Type(*fm, "EdBBR", "100,00");
    Type(*fm, "EdBTE", "Erloese");
    // the whole date typed over the selected day, and F12 without leaving the field
    fm->EdBDA->setDate(QDate(2024, 12, 31));
    fm->EdBDA->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClicks(fm->EdBDA, "20.11.2024");
    EXPECT_EQ(fm->EdBDA->findChild<QLineEdit*>()->text(), "20.11.2024") << "the keys as typed";
    testsupport::SavePicture(*fm, "FmBuch_DateTyped");
    QTest::keyClick(fm->EdBDA, Qt::Key_F12);
    QApplication::processEvents();
    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 1u) << messages.texts().join('|').toStdString();
    EXPECT_EQ(rows[0].BDA, QDate(2024, 11, 20));
    EXPECT_EQ(rows[0].BMO.trimmed(), "11");
    EXPECT_EQ(rows[0].CHRON.left(8), "20241120");

    // + of the keypad steps the typed date on
    fm->EdBDA->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClicks(fm->EdBDA, "3.4.24");
    QTest::keyClick(fm->EdBDA, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(fm->EdBDA->date(), QDate(2024, 4, 4));
    EXPECT_EQ(fm->Entry().row.BDA, QDate(2024, 4, 4));

    // a text that is no date posts nothing
    EnterGoodsBooking(*fm);
    fm->EdBDA->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClicks(fm->EdBDA, "20.11.20");
    QTest::keyClick(fm->EdBDA, Qt::Key_Backspace);
    QTest::keyClick(fm->EdBDA, Qt::Key_F12);
    QApplication::processEvents();
    EXPECT_EQ(StoredRows().size(), 1u);
    EXPECT_EQ(messages.texts(), QStringList{"'20.11.2' ist kein gültiges Datum"});
    EXPECT_TRUE(fm->EdBDA->hasFocus());
}

TEST_F(FmBuchDateTest, TheInvoiceDateTakesAWholeTypedDateAndMayBeCleared) {
    ScriptedMessages messages;
    mand_.FM1 = true;
    auto fm = Open();
    Type(*fm, "EdKNR", "4000");
    fm->EdBDA->setDate(QDate(2024, 11, 15));
    QDateEdit* invoice = fm->EdBBD;
    ASSERT_TRUE(invoice->isVisible());
    auto typeInvoice = [&](const QString& keys, bool selectAll) {
        fm->EdKNR->setFocus();
        invoice->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        if (selectAll)
            QTest::keyClick(invoice, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(invoice, keys);
        QTest::keyClick(invoice, Qt::Key_Tab);
        QApplication::processEvents();
    };
    typeInvoice("3.11.24", false);
    EXPECT_EQ(invoice->date(), QDate(2024, 11, 3));
    EXPECT_EQ(fm->Entry().row.BBD, QDate(2024, 11, 3));
    typeInvoice("\b", true);
    EXPECT_EQ(invoice->text().trimmed(), "") << "blank";
    EXPECT_FALSE(fm->Entry().row.BBD.isValid());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // a typed invoice date after the document's is the form's to refuse
    typeInvoice("20112024", true);
    EXPECT_EQ(messages.texts(), QStringList{"Datum muß kleiner oder gleich 15.11.2024 sein"});
    QApplication::processEvents();
    EXPECT_EQ(invoice->date(), QDate(2024, 11, 15));
}

} // namespace

// Bookings typed one after the other, each dated in a month of its own: an expense booking is stored with
// the month of its date as VAT month, after an income booking and after an expense booking of another month
// alike; a VAT month raised after the date stays raised, also when the same date is entered again.
TEST_F(FmBuchDateTest, EachBookingTakesTheMonthOfItsDateAsVatMonthUnlessRaised) {
    ScriptedMessages messages;
    auto fm = Open();
    const struct {
        const char* knr;
        const char* date;
        int raisedTo;   // typed into the VAT month after the date; 0: left alone
        bool dateAgain; // the date entered once more after the VAT month
        int bmo;
    } cases[] = {
        {"1000", "17.12.2024", 0, false, 12}, // income
        {"4000", "05.03.2024", 0, false, 3},  {"4300", "10.04.2024", 0, false, 4},
        {"4000", "02.05.2024", 0, false, 5},  {"4000", "20.06.2024", 8, false, 8},
        {"4000", "03.02.2024", 0, false, 2}, // after a raised one, an earlier month
        {"4000", "03.02.2024", 4, true, 4},   {"4300", "30.11.2024", 0, false, 11},
        {"1000", "09.01.2024", 0, false, 1},  {"4000", "15.07.2024", 0, false, 7},
    };
    size_t posted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.knr) + " " + c.date);
        Type(*fm, "EdKNR", c.knr);
        Type(*fm, "EdBDA", c.date);
        const QDate date = QDate::fromString(c.date, "dd.MM.yyyy");
        if (c.knr[0] == '4') {
            EXPECT_EQ(fm->EdBMO->value(), date.month()) << "the field follows the date";
        }
        if (c.raisedTo != 0)
            Type(*fm, "EdBMO", QString::number(c.raisedTo));
        if (c.dateAgain)
            Type(*fm, "EdBDA", c.date);
        Type(*fm, "EdBBR", "120,00");
        Type(*fm, "EdBTE", "Beleg");
        Post(*fm);
        const auto rows = StoredRows();
        ASSERT_EQ(rows.size(), ++posted) << messages.texts().join('|').toStdString();
        EXPECT_EQ(rows.back().BDA, date);
        EXPECT_EQ(rows.back().BMO.trimmed().toInt(), c.bmo);
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}
