#include "core/controls/BtnEdit.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window with an edit before and after the button edit.
struct Window {
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    TBtnEdit* edit = new TBtnEdit(&window);
    QLineEdit* after = new QLineEdit(&window);
    int clicks = 0;

    explicit Window(bool readOnly) {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w :
             {static_cast<QWidget*>(before), static_cast<QWidget*>(edit), static_cast<QWidget*>(after)})
            layout->addWidget(w);
        edit->setReadOnly(readOnly);
        QObject::connect(edit, &TBtnEdit::BtnClicked, edit, [this] { ++clicks; });
        testsupport::ActivateWindow(window);
    }
    // Where Tab goes from `from`.
    QWidget* TabFrom(QWidget* from) {
        from->setFocus();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(from, &tab);
        return QApplication::focusWidget();
    }
    void Press(int key, Qt::KeyboardModifiers modifiers) {
        edit->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(edit, &press);
    }
};

// A read-only button edit can be changed only through its button: Tab reaches the button right after the
// edit, F4 and Alt+Down in the edit press it. An edit that takes typing keeps the keys to itself and
// leaves its button out of the tab order.
TEST(BtnEdit, AReadOnlyEditsButtonIsReachedByTabAndPressedByF4OrAltDown) {
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        Window w(readOnly);
        EXPECT_EQ(w.TabFrom(w.edit), readOnly ? static_cast<QWidget*>(w.edit->Button()) : w.after);
        if (readOnly) {
            EXPECT_EQ(w.TabFrom(w.edit->Button()), w.after);
        }
        struct Key {
            const char* name;
            int key;
            Qt::KeyboardModifiers modifiers;
            bool presses; // in a read-only edit
        };
        const Key keys[] = {{"F4", Qt::Key_F4, Qt::NoModifier, true},
                            {"Alt+Down", Qt::Key_Down, Qt::AltModifier, true},
                            {"Down", Qt::Key_Down, Qt::NoModifier, false},
                            {"Ctrl+F4", Qt::Key_F4, Qt::ControlModifier, false}};
        for (const Key& k : keys) {
            SCOPED_TRACE(k.name);
            const int before = w.clicks;
            w.Press(k.key, k.modifiers);
            EXPECT_EQ(w.clicks - before, readOnly && k.presses ? 1 : 0);
        }
    }
}

} // namespace
