#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// File and folder helpers. A mask is a path whose file name may hold the wildcards '*' and '?'
// ("/data/001/A001Y24*.DBF"); names match without regard to case, as on the file servers the data folders
// come from, and "*.*" matches every file. Backslashes count as separators.

// The whole file as text, up to its first zero byte: UTF-8 when it is valid UTF-8, else Windows-1252.
// A missing file shows the error box "Datei nicht vorhanden" and answers an empty text.
QString LoadFileText(const QString& file);

// The sum of the sizes of all files matching the mask, hidden ones included.
qint64 GetFilesSize(const QString& mask);

// The modification time of the first file matching the name; 1 January 2000 00:00 when none matches.
QDateTime GetFileDateTime(const QString& file);
// The same formatted with a FormatDateTime pattern.
QString GetFileDateStr(const QString& file, const QString& format);

// Deletes every file matching the mask, hidden and read-only ones included. For each file that stays,
// the error box "Datei '<path>' konnte nicht gelöscht werden". True when none stayed.
bool DeleteFiles(const QString& mask);

// Deletes a file, or a folder with everything in it when the path ends with a separator, for good, under
// the hourglass; with `confirm` only after a Yes to "Soll '<path>' endgültig gelöscht werden?".
// A path that does not exist answers False and shows nothing; otherwise True when the path is gone
// afterwards. The root and the home folder are never deleted.
bool ShellDelete(const QString& path, bool confirm = false);

// Removes the empty folders directly below the folder; files, folders with content and the folders in
// `keep` (any spelling that names the same folder) stay.
void RemoveEmptyFolders(const QString& folder, const QStringList& keep = {});

// True when the folder holds no entry (hidden ones count); also for a folder that does not exist.
bool IsFolderEmpty(const QString& folder);

// True when a running process's executable file name, or its full path, equals the name (compared
// upper-cased; a trailing ".EXE" on the given name is ignored, Linux executables have none).
bool IsProgramRunning(const QString& exeName);
