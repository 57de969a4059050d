#pragma once

#include <QString>
#include <functional>

// The folder chooser with the given caption, starting in `folder` (the desktop when empty). True when a
// folder was chosen; `folder` then holds it (without trailing '/'). The caption may span lines
// ("Wählen Sie das Exportverzeichnis\r\n/home/anna"); the dialog's title shows them as one line.
bool SelectFolder(const QString& caption, QString& folder);

// A caption's lines as one window title: each line trimmed, empty ones dropped, joined by a blank.
QString FolderChooserTitle(const QString& caption);

// Answers the chosen folder, or an empty text for a cancelled choice. Tests install one instead of the
// dialog; an empty chooser restores the dialog. Answers the chooser that was installed before.
using FolderChooser = std::function<QString(const QString& caption, const QString& startFolder)>;
FolderChooser SetFolderChooser(FolderChooser chooser);
