#pragma once

class QObject;

namespace ui {

// Makes Escape on an open popup (the list of a drop-down, a pick list, a menu) close that popup only, in
// every window of the program: a command of the window under it that Escape also runs (the booking form's
// cancel, a cancel button) stays where it is. A drop-down's list otherwise closes while the key is still
// looked up as a shortcut, and the window's command runs as well.
void InstallPopupEscapeKey(QObject* application);

} // namespace ui
