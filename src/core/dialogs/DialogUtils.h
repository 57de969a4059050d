#pragma once

#include <QString>
#include <functional>

class QLabel;
class QWidget;

// Message boxes, the folder chooser and small focus and label helpers.

// An error box, resp. an information box, with an OK button; nothing for an empty text.
void ShowError(const QString& text);
void ShowInfo(const QString& text);
// "Diese Funktion ist noch nicht verfügbar." under the command's caption (without its '&').
void ShowNotAvailable(const QString& caption = {});

// The folder chooser with the given caption, starting in `folder` (the desktop when empty). True when a
// folder was chosen; `folder` then holds it (without trailing '/').
bool SelectFolder(const QString& caption, QString& folder);

// Answers the chosen folder, or an empty text for a cancelled choice. Tests install one instead of the
// dialog; an empty chooser restores the dialog. Answers the chooser that was installed before.
using FolderChooser = std::function<QString(const QString& caption, const QString& startFolder)>;
FolderChooser SetFolderChooser(FolderChooser chooser);

// Focuses the control only when it exists, is enabled and visible.
void SafeSetFocus(QWidget* control);

// Shows or hides a label together with its buddy; a label without buddy throws AppException
// "Kein 'FocusControl' vorhanden".
void SetLabelVisible(QLabel* label, bool visible);

// A size designed at 96 pixels per inch, scaled to the primary screen's logical pixels per inch, truncated.
int ScaleDpi(int pixels);
