/*
 * Checks how the coloured input controls pick background and font colours from their state, and
 * what values the combo boxes and the date picker give out. The colour rule is tested first as a
 * plain function, then one template drives every listed control through the same sequence of
 * changes and reads the colour after each. Most tests send focus events to controls that are not
 * shown; one uses an active window with real focus. The remaining tests cover item values, number
 * ranges, holiday texts and refused keys.
 */
#include "core/controls/ClrComboBox.h"
#include "core/controls/ClrDBDateTime.h"
#include "core/controls/ClrEdit.h"
#include "core/controls/ClrMaskEdit.h"
#include "core/controls/ClrwwComboBox.h"
#include "core/controls/FillComboBox.h"
#include "core/controls/SpinDblEdit.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Four different colours, so that the colour read back tells which state the control believes it
// is in.
const QColor kNormal(1, 2, 3), kActive(4, 5, 6), kTabStop(7, 8, 9), kDisable(10, 11, 12);

// Delivers the event directly, so no visible window is needed. Qt's own hasFocus() does not change
// by this; a control has to react to the event itself.
void Focus(QWidget& w, bool in) {
    QFocusEvent e(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&w, &e);
}

template <class Control> void SetColours(Control& c) {
    c.SetColor(kNormal);
    c.SetActiveColor(kActive);
    c.SetTabStopColor(kTabStop);
    c.SetDisableColor(kDisable);
}

} // namespace

TEST(ClrStateTest, RuleAsATableOfStates) {
    const ClrColors colours{kNormal, kActive, kTabStop, kDisable};
    struct Case {
        bool enabled, focused, tabStop;
        QColor expected;
    } cases[] = {
        {false, false, false, kDisable}, {false, true, true, kDisable}, {false, false, true, kDisable},
        {true, true, false, kActive},    {true, true, true, kActive},   {true, false, true, kNormal},
        {true, false, false, kTabStop},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClrStateColor(colours, c.enabled, c.focused, c.tabStop), c.expected)
            << c.enabled << c.focused << c.tabStop;
}

TEST(ClrStateTest, DefaultsAreTheClassDefaults) {
    TClrEdit edit;
    EXPECT_EQ(edit.Color(), QColor(255, 251, 240));
    EXPECT_EQ(edit.TabStopColor(), QColor(255, 251, 240));
    EXPECT_EQ(BackgroundColor(&edit), QColor(255, 251, 240));
    // These two defaults come from the application's palette, unlike the fixed cream tone above,
    // so they are compared with the palette and not with literal numbers.
    EXPECT_EQ(edit.DisableColor(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(edit.ActiveColor(), QApplication::palette().color(QPalette::Base));
}

// Every member of the family recolours on the same triggers.
template <class Control> void CheckTriggers(Control& c) {
    // The states build on one another, so the order of the steps counts: the control has the focus
    // while it is disabled, and its tab stop is switched back on before it is enabled again.
    SetColours(c);
    EXPECT_EQ(BackgroundColor(&c), kNormal);
    c.SetTabStop(false); // at once, no other event needed
    EXPECT_EQ(BackgroundColor(&c), kTabStop);
    Focus(c, true); // a control that is no tab stop still shows the focus
    EXPECT_EQ(BackgroundColor(&c), kActive);
    c.setEnabled(false);
    EXPECT_EQ(BackgroundColor(&c), kDisable);
    c.SetTabStop(true);
    EXPECT_EQ(BackgroundColor(&c), kDisable); // disabled wins whatever the tab stop
    c.setEnabled(true);
    // The focus received before the control was disabled still counts once it is enabled.
    EXPECT_EQ(BackgroundColor(&c), kActive);
    Focus(c, false);
    EXPECT_EQ(BackgroundColor(&c), kNormal);
    c.SetColor(QColor(20, 20, 20)); // a changed colour shows at once
    EXPECT_EQ(BackgroundColor(&c), QColor(20, 20, 20));
}

TEST(ClrStateTest, EveryMemberFollowsTheTriggers) {
    TClrEdit edit;
    CheckTriggers(edit);
    TClrComboBox combo;
    CheckTriggers(combo);
    TClrwwComboBox ww;
    CheckTriggers(ww);
    TFillComboBox fill;
    // Needs a range first: without one this box is empty and disabled, and the very first check
    // would find the disabled colour.
    fill.SetMinValue(1);
    fill.SetMaxValue(3);
    CheckTriggers(fill);
    TClrDBDateTime date;
    CheckTriggers(date);
    TClrMaskEdit mask;
    CheckTriggers(mask);
    TSpinDblEdit spin;
    CheckTriggers(spin);
}

TEST(ClrStateTest, ShownInARealWindowWithRealFocus) {
    QWidget window;
    auto* first = new TClrEdit(&window);
    auto* second = new TClrEdit(&window);
    second->move(0, 40);
    SetColours(*first);
    SetColours(*second);
    // setFocus() gives real focus only in an active window, so this has to come before the calls
    // below.
    testsupport::ActivateWindow(window);
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    EXPECT_EQ(BackgroundColor(first), kActive);
    second->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(BackgroundColor(first), kNormal);
    EXPECT_EQ(BackgroundColor(second), kActive);
}

TEST(ClrStateTest, EditFontWhileDisabled) {
    TClrEdit edit;
    const QColor before = FontColor(&edit);
    edit.SetFontDisableColor(QColor(200, 0, 0));
    edit.setEnabled(false);
    EXPECT_EQ(FontColor(&edit), QColor(200, 0, 0));
    edit.setEnabled(true);
    EXPECT_EQ(FontColor(&edit), before);
}

TEST(ClrStateTest, WwComboFontAndValues) {
    TClrwwComboBox c;
    c.SetFontNormalColor(QColor(1, 1, 1));
    c.SetFontDisableColor(QColor(2, 2, 2));
    EXPECT_EQ(FontColor(&c), QColor(1, 1, 1));
    c.setEnabled(false);
    EXPECT_EQ(FontColor(&c), QColor(2, 2, 2));
    EXPECT_EQ(c.SelValue(), "");
    // Zero stands both for no selection and, further down, for a value that is no number, so it
    // does not prove that a value was chosen.
    EXPECT_EQ(c.ValueInt(), 0);
    // Each item holds the shown text and its value, separated by a tab. Two items share 2024 on
    // purpose.
    c.SetItemPairs({"Jänner\t2024", "Feber\t2024", "März\tx"});
    c.setCurrentIndex(1);
    EXPECT_EQ(c.Value(), "2024");
    EXPECT_EQ(c.SelValue(), "Jänner"); // the first item with that value
    EXPECT_EQ(c.ValueInt(), 2024);
    c.setCurrentIndex(2);
    EXPECT_EQ(c.ValueInt(), 0); // no number
    c.setCurrentIndex(-1);
    EXPECT_EQ(c.SelValue(), "");
}

// The opened list of a combo box is a window of its own: it shows in the box's present colours.
TEST(ClrStateTest, TheListOfAComboShowsInTheColoursOfTheBox) {
    TClrComboBox combo;
    combo.addItems({"eins", "zwei"});
    // Asks the list's palette anew at each call, so the same helper sees every later change of
    // colour.
    const auto list = [&combo](QPalette::ColorRole role) { return combo.view()->palette().color(role); };
    EXPECT_EQ(list(QPalette::Base), clr::Cream());
    combo.SetColor(QColor(21, 34, 68));
    SetFontColor(&combo, Qt::yellow);
    EXPECT_EQ(list(QPalette::Base), QColor(21, 34, 68));
    EXPECT_EQ(list(QPalette::Text), QColor(Qt::yellow));
    combo.setEnabled(false);
    EXPECT_EQ(list(QPalette::Base), combo.DisableColor());
}

TEST(ClrStateTest, ComboSelValue) {
    TClrComboBox c;
    EXPECT_EQ(c.SelValue(), "");
    c.addItems({"a", "b"});
    c.setCurrentIndex(1);
    EXPECT_EQ(c.SelValue(), "b");
}

TEST(FillComboBoxTest, RangesAndSelection) {
    TFillComboBox c;
    EXPECT_EQ(c.count(), 0);
    EXPECT_FALSE(c.isEnabled());
    // The range may run downwards: 2030 to 2025 gives six items starting with 2030, and the first
    // one is selected.
    c.SetMinValue(2030);
    c.SetMaxValue(2025);
    ASSERT_EQ(c.count(), 6);
    EXPECT_EQ(c.itemText(0), "2030");
    EXPECT_EQ(c.itemText(5), "2025");
    EXPECT_EQ(c.ValueStr(), "2030");
    EXPECT_EQ(c.Value(), 2030);
    EXPECT_TRUE(c.isEnabled());
    // With this set the last item is selected instead of the first.
    c.SetIndexPos(true);
    EXPECT_EQ(c.Value(), 2025);
    // Equal bounds still make a range of one item, here just 2030.
    c.SetMaxValue(2030);
    EXPECT_EQ(c.count(), 1);
    // Zero for both bounds means no range at all, not a single item 0. The box is then empty and
    // disabled, ValueStr() is empty and Value() throws, so a caller has to check first.
    c.SetMinValue(0);
    c.SetMaxValue(0);
    EXPECT_EQ(c.count(), 0);
    EXPECT_FALSE(c.isEnabled());
    EXPECT_EQ(c.ValueStr(), "");
    EXPECT_THROW(c.Value(), std::exception);
}

TEST(ClrDBDateTimeTest, HolidayTexts) {
    struct Case {
        QDate date;
        QString text;
        bool marked;
    } cases[] = {
        {QDate(2025, 1, 1), "Mit. Neujahr", true},       {QDate(2025, 4, 21), "Ostermontag", true},
        {QDate(2025, 5, 1), "Donnerstag", true},         {QDate(2025, 5, 29), "Don. Chr. Himmelf.", true},
        {QDate(2025, 6, 9), "Pfingstmontag", true},      {QDate(2025, 6, 19), "Don. Fronleichnam", true},
        {QDate(2025, 12, 26), "Fre. Stephanitag", true}, {QDate(2025, 4, 20), "Sonntag", true},
        {QDate(2025, 4, 22), "Dienstag", false},
    };
    for (const auto& c : cases) {
        // Starts with the opposite of the expected value, so the check fails if the function
        // leaves it unwritten.
        bool marked = !c.marked;
        EXPECT_EQ(HolidayWeekDayText(c.date, true, &marked), c.text) << c.date.toString().toStdString();
        EXPECT_EQ(marked, c.marked) << c.date.toString().toStdString();
    }
    EXPECT_EQ(HolidayWeekDayText(QDate(2025, 1, 1), false), "Mittwoch");
}

TEST(ClrDBDateTimeTest, FontColourFollowsTheDate) {
    TClrDBDateTime d;
    const QColor plain = FontColor(&d);
    int changes = 0;
    QObject::connect(&d, &TClrDBDateTime::DateChanged, [&] { ++changes; });
    d.SetDate(QDate(2025, 1, 1));
    EXPECT_EQ(d.WeekDayStr(), "Mittwoch");
    EXPECT_EQ(FontColor(&d), plain); // marks off: never another colour
    d.SetChangeFontColor(true);
    EXPECT_EQ(d.WeekDayStr(), "Mit. Neujahr");
    EXPECT_EQ(FontColor(&d), QColor(255, 0, 0));
    d.SetDate(QDate(2025, 1, 2));
    EXPECT_EQ(FontColor(&d), plain);
    // The date was set only twice, so a listener must expect more signals than dates set.
    EXPECT_GE(changes, 3);
}

TEST(ClrDBDateTimeTest, LettersAreRefused) {
    TClrDBDateTime d;
    d.SetDate(QDate(2024, 3, 5));
    d.show();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&d, &key);
    EXPECT_EQ(d.Date(), QDate(2024, 3, 5));
}
