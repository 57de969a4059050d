#include "platform/ui/ButtonKeys.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with two push buttons and a check box, the first button focused. The test main installs the key
// as the program does.
struct ButtonWindow {
    explicit ButtonWindow(bool dialog) : window(dialog ? new QDialog : new QWidget) {
        auto* layout = new QVBoxLayout(window.get());
        for (QPushButton* b : {focused, other}) {
            layout->addWidget(b);
            QObject::connect(b, &QPushButton::clicked,
                             [this, b] { ++(b == focused ? focusedClicks : otherClicks); });
        }
        layout->addWidget(box);
        testsupport::ActivateWindow(*window);
    }
    std::unique_ptr<QWidget> window;
    QPushButton* focused = new QPushButton(QStringLiteral("&Ok"));
    QPushButton* other = new QPushButton(QStringLiteral("Abbrechen"));
    QCheckBox* box = new QCheckBox(QStringLiteral("Auswahl"));
    int focusedClicks = 0, otherClicks = 0;
};

void Press(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(to, &release);
}

TEST(ButtonKeys, EnterOnAFocusedButtonPressesItInEveryWindow) {
    const struct {
        const char* what;
        bool dialog;
        bool autoDefault;    // of both buttons
        bool otherIsDefault; // the other button is the dialog's default button
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int focusedClicks, otherClicks;
    } cases[] = {
        {"dialog, no default buttons", true, false, false, Qt::Key_Return, Qt::NoModifier, false, 1, 0},
        {"dialog, keypad Enter", true, false, false, Qt::Key_Enter, Qt::KeypadModifier, false, 1, 0},
        {"dialog, another default button", true, false, true, Qt::Key_Return, Qt::NoModifier, false, 1, 0},
        {"dialog, default buttons as Qt makes them", true, true, false, Qt::Key_Return, Qt::NoModifier, false,
         1, 0},
        {"window without dialog", false, false, false, Qt::Key_Return, Qt::NoModifier, false, 1, 0},
        {"window without dialog, keypad Enter", false, false, false, Qt::Key_Enter, Qt::KeypadModifier, false,
         1, 0},
        {"key held down", true, false, false, Qt::Key_Return, Qt::NoModifier, true, 0, 0},
        {"with Ctrl", false, false, false, Qt::Key_Return, Qt::ControlModifier, false, 0, 0},
        {"another key", false, false, false, Qt::Key_A, Qt::NoModifier, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ButtonWindow w(c.dialog);
        for (QPushButton* b : {w.focused, w.other})
            b->setAutoDefault(c.autoDefault);
        w.other->setDefault(c.otherIsDefault);
        w.focused->setFocus();
        ASSERT_TRUE(w.focused->hasFocus());
        Press(w.focused, c.key, c.modifiers, c.autoRepeat);
        EXPECT_EQ(w.focusedClicks, c.focusedClicks);
        EXPECT_EQ(w.otherClicks, c.otherClicks);
        EXPECT_TRUE(w.window->isVisible()) << "the window keeps the key";
    }
}

TEST(ButtonKeys, EnterOnAnythingButAFocusedButtonPressesNoButton) {
    ButtonWindow w(false);
    // the check box is not a push button: Enter leaves it as it is
    w.box->setFocus();
    Press(w.box, Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(w.box->isChecked());
    // a key sent to a button that lost the focus presses nothing
    w.focused->setFocus();
    w.other->setFocus();
    Press(w.focused, Qt::Key_Return, Qt::NoModifier);
    // a disabled button presses nothing either
    w.other->setEnabled(false);
    Press(w.other, Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(w.focusedClicks, 0);
    EXPECT_EQ(w.otherClicks, 0);
}

// Alt+Enter is the window's key, also on a button that Qt's dialogs would press with any Enter.
TEST(ButtonKeys, AltEnterOnAFocusedButtonGoesToItsWindowAndPressesNothing) {
    struct KeyDialog : QDialog {
        void keyPressEvent(QKeyEvent* e) override {
            seen << QKeySequence(e->keyCombination()).toString();
            QDialog::keyPressEvent(e);
        }
        QStringList seen;
    };
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        KeyDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* focused = new QPushButton(QStringLiteral("&OK"));
        auto* other = new QPushButton(QStringLiteral("Schlie\u00dfen"));
        layout->addWidget(focused);
        layout->addWidget(other);
        other->setDefault(true);
        int clicks = 0;
        for (QPushButton* b : {focused, other})
            QObject::connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });
        testsupport::ActivateWindow(dialog);
        focused->setFocus();
        ASSERT_TRUE(focused->autoDefault()) << "as Qt makes the buttons of a dialog";
        Press(focused, key, key == Qt::Key_Enter ? Qt::AltModifier | Qt::KeypadModifier : Qt::AltModifier);
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(dialog.seen.size(), 1) << dialog.seen.join(", ").toStdString();
        EXPECT_TRUE(dialog.isVisible());
    }
}

// Tab and Shift+Tab into a group of exclusive radio buttons land on its checked button, whether the buttons
// are exclusive by a button group or by their common parent; without a checked button on the first one met.
TEST(ButtonKeys, TabIntoARadioGroupLandsOnItsCheckedButton) {
    const struct {
        const char* what;
        bool buttonGroup;
        int checked; // -1: none
        int tabLands, backtabLands;
    } cases[] = {
        {"button group, middle one checked", true, 1, 1, 1},
        {"button group, last one checked", true, 2, 2, 2},
        {"exclusive by their parent", false, 1, 1, 1},
        {"none checked: Space checks the first", true, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* before = new QLineEdit;
        layout->addWidget(before);
        auto* box = new QWidget;
        auto* boxLayout = new QVBoxLayout(box);
        auto* group = new QButtonGroup(&dialog);
        QRadioButton* radios[3];
        for (int i = 0; i < 3; ++i) {
            radios[i] = new QRadioButton(QStringLiteral("Wahl %1").arg(i));
            boxLayout->addWidget(radios[i]);
            if (c.buttonGroup)
                group->addButton(radios[i]);
        }
        layout->addWidget(box);
        auto* after = new QLineEdit;
        layout->addWidget(after);
        if (c.checked >= 0)
            radios[c.checked]->setChecked(true);
        testsupport::ActivateWindow(dialog);
        before->setFocus();
        Press(before, Qt::Key_Tab, Qt::NoModifier);
        EXPECT_TRUE(radios[c.tabLands]->hasFocus());
        // Space there keeps the choice
        Press(QApplication::focusWidget(), Qt::Key_Space, Qt::NoModifier);
        if (c.checked >= 0) {
            EXPECT_TRUE(radios[c.checked]->isChecked());
        }
        after->setFocus();
        Press(after, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(radios[c.backtabLands]->hasFocus());
        // a click chooses any button, and the focus stays where the user put it
        radios[0]->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(radios[0]->hasFocus());
    }
}

} // namespace
