#pragma once

class QObject;

namespace ui {

// Makes Enter (Return, or Enter of the keypad) on a focused push button press it, in every window of the
// program, as the platform's dialogs do: also for a button that is no default button of its dialog and for
// the buttons of a main window. The button takes the key; its window does not see it.
void InstallButtonEnterKey(QObject* application);

} // namespace ui
