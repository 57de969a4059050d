/*
 * Checks the input controls bound to a table field: they show the current record, follow
 * navigation, and put the table into Edit or Insert state as soon as the user changes something. A
 * value travels from the control into the record in memory, and with Post from there to disk.
 * Several tests look at these stages separately, reading the disk through a second table. The last
 * tests cover number formatting, the calculator and the bounds of the spin edit without a table.
 */
#include "core/controls/ClrDBComboBox.h"
#include "core/controls/ClrDBDateTime.h"
#include "core/controls/ClrDBEdit.h"
#include "core/controls/ClrDBSpinEdit.h"
#include "core/controls/DBBtnEdit.h"
#include "core/controls/DBSpinDblEdit.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A small account table: two records.
class DataControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.file("KONTO.DBF");
        db::DbfFile::Create(path_, {db::FieldDef::Char("KBE", 20), db::FieldDef::Numeric("KNR", 4, 0),
                                    db::FieldDef::Numeric("BBR", 8, 2), db::FieldDef::Date("BDA")});
        db::Table t(path_);
        t.Open();
        // Values come in the order of the field definitions above. The tests rely on these two
        // records and on their order.
        t.AppendRecord({"Kassa", 2700, 12.5, QDate(2024, 1, 3)});
        t.AppendRecord({"Bank", 2800, -3.25, QDate(2024, 2, 4)});
    }
    // The values on disk, read by a table of its own.
    QVariant Stored(int recno, const QString& field) {
        // A second table on the same file does not share the record being edited in the test's own
        // table, so it shows only what was posted. Record numbers start at 1: Kassa is 1, Bank is
        // 2.
        db::Table t(path_);
        t.Open();
        t.GotoBookmark(uint32_t(recno));
        return t.FieldByName(field);
    }
    static void Key(QWidget& w, Qt::Key key, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&w, &e);
    }
    static void Type(QWidget& w, const QString& text) {
        // Sends one key press and release per character. Characters outside Latin-1 would be lost
        // in the conversion, so texts to type must stay within it.
        for (QChar c : text)
            QTest::keyClick(&w, c.toLatin1());
    }
    static void Leave(QWidget& w) {
        // Only the event is sent; the real focus stays where it is.
        QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&w, &e);
    }

    testsupport::TempFolder dir_;
    QString path_;
};

} // namespace

TEST_F(DataControlsTest, EditShowsEditsAndPostsAField) {
    db::Table table(path_);
    table.Open();
    TClrDBEdit edit;
    edit.SetDataSource(&table);
    edit.SetDataField("KBE");
    EXPECT_EQ(edit.text(), "Kassa");
    // The limit comes from the field, which was created with 20 characters.
    EXPECT_EQ(edit.maxLength(), 20);
    table.Next();
    EXPECT_EQ(edit.text(), "Bank"); // follows navigation
    EXPECT_EQ(table.state(), db::Table::State::Browse);

    edit.show();
    edit.setFocus();
    // Puts the cursor behind "Bank" without a selection, so that the typed letter is appended and
    // does not replace the text.
    edit.end(false);
    Type(edit, "x");
    EXPECT_EQ(table.state(), db::Table::State::Edit); // typing starts editing
    EXPECT_EQ(edit.text(), "Bankx");
    // The edit has not lost the focus, so Post itself has to fetch the pending text from the
    // control.
    table.Post();
    EXPECT_EQ(Stored(2, "KBE").toString().trimmed(), "Bankx");
    EXPECT_EQ(Stored(1, "KBE").toString().trimmed(), "Kassa");
}

TEST_F(DataControlsTest, EscapeGivesBackAndTwoControlsShareTheRecord) {
    db::Table table(path_);
    table.Open();
    TClrDBEdit a, b;
    a.SetDataSource(&table);
    a.SetDataField("KBE");
    b.SetDataSource(&table);
    b.SetDataField("KBE");
    a.show();
    Type(a, "Q");
    Key(a, Qt::Key_Escape);
    EXPECT_EQ(a.text(), "Kassa");
    a.setText("Neu");
    // A text set by the program does not make Qt report an edit by the user, so the binding is
    // told of the change by hand.
    a.Binding().Modified();
    Leave(a); // leaving writes into the record, not yet to disk
    EXPECT_EQ(b.text(), "Neu");
    EXPECT_EQ(Stored(1, "KBE").toString().trimmed(), "Kassa");
    // Drops the change in the record, and both controls return to the stored value, not only the
    // one that was edited.
    table.Cancel();
    EXPECT_EQ(a.text(), "Kassa");
    EXPECT_EQ(b.text(), "Kassa");
}

TEST_F(DataControlsTest, NumericEditRefusesText) {
    db::Table table(path_);
    table.Open();
    TClrDBEdit edit;
    edit.SetDataSource(&table);
    edit.SetDataField("BBR");
    EXPECT_EQ(edit.text(), "12,50");
    edit.show();
    // The refused letters must also leave the selection as it is: "7,25" then replaces the whole
    // "12,50".
    edit.selectAll();
    Type(edit, "abc");
    EXPECT_EQ(edit.text(), "12,50"); // letters never arrive
    Type(edit, "7,25");
    EXPECT_EQ(edit.text(), "7,25");
    table.Post();
    EXPECT_DOUBLE_EQ(Stored(1, "BBR").toDouble(), 7.25);
}

TEST_F(DataControlsTest, ValueThatDoesNotFitIsRefusedAndKeepsTheFocus) {
    db::Table table(path_);
    table.Open();
    TClrDBEdit edit;
    edit.SetDataSource(&table);
    edit.SetDataField("KNR");
    // Scripts the answer OK for the one message the refusal brings up.
    testsupport::ScriptedMessages messages({ui::BtnOk});
    edit.Binding().Edit();
    edit.setText("99999"); // five digits in a field of four
    edit.Binding().Modified();
    // The refusal is reported by a message and by false as the result, not by an exception
    // reaching the caller.
    EXPECT_FALSE(edit.Binding().TryUpdateRecord());
    ASSERT_EQ(messages.asked().size(), 1u);
    // The entry still counts as modified, so it is not taken for written and the user can correct
    // it.
    EXPECT_TRUE(edit.Binding().IsModified());
    table.Cancel();
    EXPECT_EQ(Stored(1, "KNR").toInt(), 2700);
}

TEST_F(DataControlsTest, ComboAndButtonEditWriteTheirText) {
    db::Table table(path_);
    table.Open();
    TClrDBComboBox combo;
    combo.addItems({"Kassa", "Bank", "Post"});
    combo.SetDataSource(&table);
    combo.SetDataField("KBE");
    EXPECT_EQ(combo.SelValue(), "Kassa");
    // Choosing an item by program is enough to start editing; no key press is needed.
    combo.setCurrentIndex(2);
    EXPECT_EQ(table.state(), db::Table::State::Edit);
    table.Post();
    EXPECT_EQ(Stored(1, "KBE").toString().trimmed(), "Post");

    TDBBtnEdit btn;
    btn.SetDataSource(&table);
    btn.SetDataField("KBE");
    // The button edit was bound after the post, so it starts with the text the combo box has just
    // stored.
    EXPECT_EQ(btn.text(), "Post");
    EXPECT_EQ(btn.DisableColor(), QColor(244, 247, 252));
    btn.show();
    btn.end(false);
    Type(btn, "2");
    table.Post();
    EXPECT_EQ(Stored(1, "KBE").toString().trimmed(), "Post2");
}

// Every bound edit takes no more characters than its text field holds, also when the table opens only after
// the edit was bound: what the user sees is what is stored. A tighter limit of the edit's own stays.
TEST_F(DataControlsTest, BoundEditsTakeNoMoreThanTheFieldHolds) {
    const QString typed = "Girokonto Raiffeisen Nord"; // 25 characters; KBE holds 20
    // Both this text and the nine characters used below end with a whole word and not with a
    // blank, so trimming the stored value cannot hide a difference.
    const QString kept = typed.left(20);
    const struct {
        const char* name;
        bool openFirst;
        int ownLimit; // 0: none
        QString shown;
    } cases[] = {
        {"table open before binding", true, 0, kept},
        {"table opened after binding", false, 0, kept},
        {"own tighter limit, opened after", false, 9, typed.left(9)},
        {"own wider limit, opened after", false, 40, kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::Table table(path_);
        if (c.openFirst)
            table.Open();
        TClrDBEdit edit;
        TDBBtnEdit btn;
        TClrDBComboBox combo;
        // Has to come before the list of edits is built, since only an editable combo box has a
        // line edit.
        combo.setEditable(true);
        QLineEdit* const edits[] = {&edit, &btn, combo.lineEdit()};
        edit.SetDataSource(&table);
        edit.SetDataField("KBE");
        btn.SetDataSource(&table);
        btn.SetDataField("KBE");
        combo.SetDataSource(&table);
        combo.SetDataField("KBE");
        // The edit's own limit is set after binding. Where the table opens later, opening must
        // lower a wider limit but not replace a tighter one.
        for (QLineEdit* e : edits)
            if (c.ownLimit)
                e->setMaxLength(c.ownLimit);
        if (!c.openFirst)
            table.Open();
        for (QLineEdit* e : edits) {
            // All three edits show the same field, so each one replaces the full text left by the
            // one before.
            e->selectAll();
            Type(*e, typed);
            EXPECT_EQ(e->text(), c.shown) << e->metaObject()->className();
            table.Post();
            EXPECT_EQ(Stored(1, "KBE").toString().trimmed(), c.shown) << e->metaObject()->className();
        }
    }
}

TEST_F(DataControlsTest, SpinDblEditOnIntegerAndFloatFields) {
    db::Table table(path_);
    table.Open();
    TDBSpinDblEdit spin;
    spin.SetDataSource(&table);
    spin.SetDataField("KNR");
    EXPECT_EQ(spin.Decimals(), 0);
    // The bounds follow from the width of the field: four positions hold 9999, but a minus sign
    // takes one of them, which leaves -999.
    EXPECT_DOUBLE_EQ(spin.MaxValue(), 9999);
    EXPECT_DOUBLE_EQ(spin.MinValue(), -999);
    EXPECT_EQ(spin.text(), "2.700"); // unfocused: thousands separator, no decimals
    EXPECT_TRUE(spin.isReadOnly());  // not editing

    spin.show();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    // With the focus the text changes to a plain form for typing, without the thousands separator.
    QApplication::sendEvent(&spin, &in);
    EXPECT_EQ(spin.text(), "2700");
    spin.selectAll();
    Type(spin, "5");
    EXPECT_EQ(table.state(), db::Table::State::Edit); // a digit starts editing
    Type(spin, "0");
    EXPECT_EQ(spin.text(), "50");
    // Leaving ends the entry, so that Post finds 50 as the finished value.
    Leave(spin);
    table.Post();
    EXPECT_EQ(Stored(1, "KNR").toInt(), 50);

    // The same control is bound to another field, and decimals, bounds and text must all follow.
    spin.SetDataField("BBR");
    EXPECT_EQ(spin.Decimals(), 2);
    // Eight positions less the decimal point and two decimals leave five digits, hence 99999.99.
    EXPECT_DOUBLE_EQ(spin.MaxValue(), 99999.99);
    EXPECT_EQ(spin.text(), "12,50");
    table.Next();
    EXPECT_EQ(spin.text(), "-3,25");
}

TEST_F(DataControlsTest, SpinDblEditClampsAndRefuses) {
    db::Table table(path_);
    table.Open();
    TDBSpinDblEdit spin;
    spin.SetDataSource(&table);
    spin.SetDataField("KNR");
    spin.show();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&spin, &in);
    spin.selectAll();
    Type(spin, "1");
    Type(spin, "abc,");
    EXPECT_EQ(spin.text(), "1"); // letters and a decimal comma are refused here
    // Together with the "1" already there this makes 123456. Unlike the plain bound edit, which
    // refuses a number that is too large, this control cuts it to the bound of 9999 on leaving.
    Type(spin, "23456");         // beyond the bound of the field
    Leave(spin);
    EXPECT_DOUBLE_EQ(spin.value(), 9999);
    table.Post();
    EXPECT_EQ(Stored(1, "KNR").toInt(), 9999);
}

TEST_F(DataControlsTest, EscapeInSpinDblEditResets) {
    db::Table table(path_);
    table.Open();
    TDBSpinDblEdit spin;
    spin.SetDataSource(&table);
    spin.SetDataField("BBR");
    spin.show();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&spin, &in);
    spin.selectAll();
    Type(spin, "8");
    EXPECT_DOUBLE_EQ(spin.value(), 8);
    // Brings back the value of the record, which the typed 8 had replaced only in the control.
    Key(spin, Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(spin.value(), 12.5);
}

TEST_F(DataControlsTest, SpinEditTakesTheFieldBounds) {
    db::Table table(path_);
    table.Open();
    TClrDBSpinEdit spin;
    spin.SetDataSource(&table);
    spin.SetDataField("KNR");
    EXPECT_EQ(spin.value(), 2700);
    EXPECT_EQ(spin.maximum(), 9999);
    spin.show();
    // A step counts as a change by the user and starts editing, just like typing.
    spin.stepBy(1);
    EXPECT_EQ(table.state(), db::Table::State::Edit);
    // Cut to the maximum at once, without waiting for the control to be left.
    spin.setValue(123456);
    EXPECT_EQ(spin.value(), 9999);
    table.Post();
    EXPECT_EQ(Stored(1, "KNR").toInt(), 9999);
}

TEST_F(DataControlsTest, DatePickerShowsAndWritesTheDate) {
    db::Table table(path_);
    table.Open();
    TClrDBDateTime date;
    date.SetChangeFontColor(true);
    date.SetDataSource(&table);
    date.SetDataField("BDA");
    EXPECT_EQ(date.Date(), QDate(2024, 1, 3));
    EXPECT_EQ(date.WeekDayStr(), "Mittwoch");
    table.Next();
    EXPECT_EQ(date.Date(), QDate(2024, 2, 4));
    EXPECT_EQ(FontColor(&date), QColor(255, 0, 0)); // a Sunday
    date.show();
    Key(date, Qt::Key_Up); // one step up in the section that has the cursor
    EXPECT_EQ(table.state(), db::Table::State::Edit);
    EXPECT_NE(date.Date(), QDate(2024, 2, 4));
    // The section that moves depends on the cursor, so the test does not expect a certain date. It
    // only asks that the date changed and that this same date is stored.
    const QDate changed = date.Date();
    table.Post();
    EXPECT_EQ(Stored(2, "BDA").toDate(), changed);
}

TEST_F(DataControlsTest, EmptyTableGetsItsFirstRecordFromTyping) {
    const QString empty = dir_.file("LEER.DBF");
    db::DbfFile::Create(empty, {db::FieldDef::Char("KBE", 10)});
    db::Table table(empty);
    table.Open();
    TClrDBEdit edit;
    edit.SetDataSource(&table);
    edit.SetDataField("KBE");
    EXPECT_EQ(edit.text(), "");
    edit.show();
    Type(edit, "Neu");
    // There is no record to edit, so the first letter starts a new one. The other two letters go
    // into the same record, which is why the count below is 1.
    EXPECT_EQ(table.state(), db::Table::State::Insert);
    table.Post();
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.AsString("KBE").trimmed(), "Neu");
}

TEST_F(DataControlsTest, TableGoingFirstLeavesTheControlBlank) {
    // Declared outside the block so that it outlives the table. In the other tests the table is
    // declared first and is therefore destroyed last.
    TClrDBEdit edit;
    {
        db::Table table(path_);
        table.Open();
        edit.SetDataSource(&table);
        edit.SetDataField("KBE");
        EXPECT_EQ(edit.text(), "Kassa");
    }
    // The control must let go of a table that is destroyed, or it would keep a dangling pointer.
    EXPECT_EQ(edit.DataSource(), nullptr);
    EXPECT_EQ(edit.text(), "");
}

TEST(SpinDblEditTest, LookOfTheValue) {
    SpinDblLook look;
    EXPECT_EQ(SpinDblText(1234567.891, look), "1.234.567,89");
    EXPECT_EQ(SpinDblText(0.5, look), "0,50");
    EXPECT_EQ(SpinDblText(-0.001, look), "0,00"); // rounds to zero: no sign
    look.negPrefix = "(";
    look.negSuffix = ")";
    look.posSuffix = " +";
    // The prefix and suffix take the place of the minus sign. Zero counts as positive and gets the
    // positive suffix in the next check.
    EXPECT_EQ(SpinDblText(-12, look), "(12,00)");
    EXPECT_EQ(SpinDblText(0, look), "0,00 +");
    look.thousSeparator = false;
    look.decimals = 0;
    // The limit cuts characters off the end: 12345 becomes 123, which reads as another number.
    look.maxLength = 3;
    EXPECT_EQ(SpinDblText(12345, look), "123");
}

TEST(SpinDblEditTest, Calculator) {
    // Multiplication comes before addition: 1 + 6 = 7. Equal operators go from left to right, so
    // the next line gives (10 - 4) - 3 = 3 and not 9.
    EXPECT_EQ(CalcEvaluate("1+2*3"), 7.0);
    EXPECT_EQ(CalcEvaluate("10-4-3"), 3.0);
    // A minus straight after an operator is a sign, and the comma is read as the decimal
    // separator: 2.5 times -2 is -5.
    EXPECT_EQ(CalcEvaluate("2,5*-2"), -5.0);
    // Division by zero, unknown letters and empty input all give no value, so a caller has to test
    // the result before using it.
    EXPECT_EQ(CalcEvaluate("7/0"), std::nullopt);
    EXPECT_EQ(CalcEvaluate("1+a"), std::nullopt);
    EXPECT_EQ(CalcEvaluate(""), std::nullopt);
}

TEST(SpinDblEditTest, CalculatorButtonFollowsEnabledAndBoundsApply) {
    TSpinDblEdit spin;
    spin.SetMinValue(-10);
    spin.SetMaxValue(10);
    // Setting a value by program respects the bounds as well: 50 becomes 10.
    spin.SetValue(50);
    EXPECT_DOUBLE_EQ(spin.Value(), 10);
    EXPECT_TRUE(spin.CalcButton()->isEnabled());
    spin.setEnabled(false);
    EXPECT_FALSE(spin.CalcButton()->isEnabled());
    EXPECT_EQ(BackgroundColor(&spin), spin.DisableColor());
    spin.setEnabled(true);
    spin.SetNegColor(QColor(9, 9, 9));
    // A negative value changes both colours: the background takes the colour set above, while the
    // red font is not set here and is the control's default.
    spin.SetValue(-1);
    EXPECT_EQ(BackgroundColor(&spin), QColor(9, 9, 9));
    EXPECT_EQ(FontColor(&spin), QColor(255, 0, 0));
}
