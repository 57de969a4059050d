#pragma once

#include "platform/base/Money.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The per-user registry: one text file holding keys and typed values with the behaviour of the Windows
// registry (key paths and value names ignore case, a read never creates a key). The file lives in
// $AZU_CONFIG_HOME when that is set (tests), else in $XDG_CONFIG_HOME/zarnWERK (~/.config/zarnWERK), and is
// named "registry.ini". Its lines:
//   [HKEY_CURRENT_USER\Software\zarnWERK\AZUW]     a key (its parents exist implicitly)
//   "use_Fnr"=dword:5                              32-bit number (integers and booleans)
//   "Path_Dat"=sz:"/home/anna/AZU"                 text; \\ \" \r \n escaped
//   "Satz"=double:0.20000000000000001              8-byte values keep their kind: double,
//   "Saldo"=currency:-12.3400                      currency (a count of 1/10000)
//   "Datum"=datetime:45292.5                       and date-time (days since 30.12.1899)
// Every change is written to a new file that replaces the old one when complete, under a lock, so a crash
// or a second process never leaves half a file. A file that cannot be read or parsed reads as empty; the
// first change then moves it aside to "registry.ini.bad" and starts a fresh store.
namespace settings {

enum class RegKind { DWord, Text, Double, Currency, DateTime };

struct RegValue {
    RegKind kind = RegKind::DWord;
    quint32 dword = 0; // DWord
    QString text;      // Text
    double real = 0;   // Double and DateTime
    Money currency;    // Currency
};

class RegistryStore {
public:
    // The store of the current user (see above), or the file given.
    RegistryStore();
    explicit RegistryStore(const QString& filePath);

    static QString DefaultFilePath();
    const QString& FilePath() const { return path_; }

    // Key paths are backslash-separated, the first part names the root ("HKEY_CURRENT_USER\Software\...");
    // empty parts are ignored. A root alone always exists.
    bool KeyExists(const QString& keyPath) const;
    std::optional<RegValue> ReadValue(const QString& keyPath, const QString& name) const;
    QStringList ValueNames(const QString& keyPath) const;
    QStringList SubKeyNames(const QString& keyPath) const;
    // True when the file exists but could not be read or parsed.
    bool IsDamaged() const;

    // These create the key with its parents. They throw AppException when the store cannot be written.
    void CreateKey(const QString& keyPath);
    void WriteValue(const QString& keyPath, const QString& name, const RegValue& value);
    bool DeleteValue(const QString& keyPath, const QString& name);
    // Deletes the key with all its sub-keys; false when it did not exist.
    bool DeleteKey(const QString& keyPath);

private:
    QString path_;
};

} // namespace settings
