#pragma once

class QWidget;

namespace ui {

// A window manager gives a window that shows the keyboard. Without one, or when one starts only after the
// window showed (and takes the keyboard to itself as it starts), nobody does: the window then asks for the
// keyboard itself when it shows and when a window manager puts its frame around it, each time only when
// no window of the program has it.
void TakeKeyboardWithoutWindowManager(QWidget& window);

} // namespace ui
