#pragma once

class QObject;

namespace ui {

// Qt's own file dialog completes a typed path in a pop-up list. A dialog closed by Enter on a typed path
// could leave that list open over the next window, where it took the next click or key. Makes the list of
// every file dialog of the program go with its dialog, whichever command made the dialog.
void InstallFileDialogListGuard(QObject* application);

} // namespace ui
