#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the code page of the settings files the program writes on Windows. Every byte maps to one
// character (the five bytes the code page leaves free map to U+0081 and the like), so a file read and
// written back keeps its bytes.
namespace settings {

QString FromCp1252(const QByteArray& bytes);
// Characters outside the code page become '?'.
QByteArray ToCp1252(const QString& text);

} // namespace settings
