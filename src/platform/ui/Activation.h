#pragma once

class QObject;
class QWidget;

namespace ui {

// A window manager gives a window that shows the keyboard. Without one, or when one starts only after the
// window showed (and takes the keyboard to itself as it starts), nobody does: the window then asks for the
// keyboard itself when it shows and when a window manager puts its frame around it, each time only when
// no window of the program has it, or when the window is the modal dialog on top and the keyboard is still
// in a window it blocks.
void TakeKeyboardWithoutWindowManager(QWidget& window);

// A window that closes gives the keyboard back to the window that opened it (the window that had the
// keyboard when it showed, else its parent's window), or to the modal dialog still open, when no window of
// the program has the keyboard then, as a window manager does; without one the keyboard would go nowhere.
void InstallKeyboardBackToOpener(QObject* application);

} // namespace ui
