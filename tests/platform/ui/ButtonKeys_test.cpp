#include "platform/ui/ButtonKeys.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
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

} // namespace
