#pragma once

#include <QString>
#include <QStringList>

// The two halves of the lines of a list-folder file, split at the first "#".
QStringList& ListLeft();
QStringList& ListRight();

// Loads a file of the list folder (PathRec.ListDir) into ListLeft/ListRight: the text before the first
// "#" left, after it right; a line without "#" goes whole to the right with an empty left.
void LoadSplitList(const QString& fileName);
// Loads a file of the list folder line by line (UTF-8 or Windows-1252) and answers true. A missing file
// raises "Datei '%s' nicht vorhanden", a binary one "Datei '%s' ist keine Textdatei".
bool LoadListFile(const QString& fileName, QStringList& list);
