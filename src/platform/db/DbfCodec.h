#pragma once

#include <QByteArray>
#include <QString>

// Text of DBF character fields: code page 850 on disk, UTF-8 QString inside the program.
namespace db {

// Decodes `size` bytes of code page 850.
QString FromCp850(const char* data, qsizetype size);
inline QString FromCp850(const QByteArray& bytes) {
    return FromCp850(bytes.constData(), bytes.size());
}

// Encodes to code page 850; characters the code page lacks become '?' (one per character, also for
// characters outside the basic plane).
QByteArray ToCp850(const QString& text);

// The Unicode character of one code page 850 byte.
char16_t Cp850ToUnicode(unsigned char byte);

} // namespace db
