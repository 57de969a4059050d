#pragma once

#include <QString>
#include <QVariant>

// Typed settings in the registry and in INI files. A value's type decides how it is stored, a default's type
// how a value is read back:
//   integer (int, uint, qint64 ...), floating (double, float), boolean (bool), text (QString) in both places;
//   currency (Money, as Money::ToVariant gives it) and date-time (QDateTime) in the registry
//   only.
// A value of any other type writes nothing (WriteRegValue still makes the key) and reads nothing (the default
// comes back).
// Every call opens the store or file anew.

// Registry roots. Any other value counts as the default root, the current user.
enum RegRoot : int {
    RegDefaultRoot = 0,
    RegClassesRoot = 1,
    RegCurrentUser = 2,
    RegLocalMachine = 3,
    RegUsers = 4,
    RegCurrentConfig = 5,
};

// The program's key: "Software\zarnWERK\" + GetExeName4() + "\".
QString GetRegKey();

// Creates the key when missing and writes the value by its type: integers and booleans as 32-bit numbers,
// text as text, floating, currency and date-time values as 8-byte values of their kind. Throws AppException
// when the store cannot be written or an integer does not fit 32 bits.
void WriteRegValue(int root, const QString& key, const QString& name, const QVariant& value);
// The value read by the type of the default, or the default when the key or value is missing (the key is not
// created). A boolean reads back as true with a bool default and as 1 with an integer default; the three
// 8-byte kinds read as each other by value. Throws AppException "Ungültiger Datentyp für '%s'" when the
// stored kind does not fit the default (text where a number is expected).
QVariant ReadRegValue(int root, const QString& key, const QString& name, const QVariant& defaultValue);
// Deletes subKey (with everything below it) of key when key exists.
void DeleteRegKey(int root, const QString& key, const QString& subKey);
// Deletes one value of the key; false when it was not there. Throws AppException when the store cannot be
// written.
bool DeleteRegValue(int root, const QString& key, const QString& name);

// INI values: integer as decimal text, floating in the user's number format, boolean as "1"/"0", text
// unchanged. A value that does not read as the default's type gives the default. Writes make the file's
// folder when it is missing and throw AppException when the file cannot be written.

// ParamDir + fileName, section = the program kind. Both throw "Ungültige Programmart" for an unknown kind
// before touching the file.
void WriteParamIni(const QString& ident, const QVariant& value, const QString& fileName);
// A text read as empty gives the default unless keepEmpty.
QVariant ReadParamIni(const QString& ident, const QVariant& defaultValue, const QString& fileName,
                      bool keepEmpty = false);

// Any INI file; an empty section means the program kind.
void WriteIniValue(const QString& fileName, const QString& ident, const QVariant& value,
                   const QString& section = {});
// A text read as empty stays empty.
QVariant ReadIniValue(const QString& fileName, const QString& ident, const QVariant& defaultValue,
                      const QString& section = {});
void EraseIniSection(const QString& fileName, const QString& section);
