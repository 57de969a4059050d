#pragma once

class QObject;

namespace ui {

// The keys of buttons in every window of the program, as the platform's dialogs have them:
// - Enter (Return, or Enter of the keypad) on a focused push or tool button presses it, also a button that
//   is no default button of its dialog and the buttons of a main window; the button takes the key, its
//   window does not see it. Alt+Enter presses nothing: it goes to the button's window, whose forms move back
//   to the previous control with it.
// - Tab and Shift+Tab into a group of exclusive radio buttons land on its checked button.
void InstallButtonKeys(QObject* application);

} // namespace ui
