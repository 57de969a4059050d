/*
 * Stores and reads typed settings in the registry and in INI files, letting the type of the
 * QVariant choose the conversion. TypeOf sorts a value or a default into a VType; the registry
 * functions switch on it to fill or unpack a RegValue, while the INI functions write through
 * IniText and IniWrite and read through IniRead. The two stores answer a mismatch differently: a
 * registry value of the wrong kind raises an error, an INI text that does not parse gives the
 * default. GetRegKey, the parameter-file functions and an empty section depend on what InitPathRec
 * sets, so it must have run before them.
 */
#include "core/model/RegIni.h"

#include "core/model/PathRec.h"
#include "platform/base/AppException.h"
#include "platform/settings/IniFile.h"
#include "platform/settings/RegistryStore.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>

using settings::RegKind;
using settings::RegValue;

namespace {

enum class VType { None, Integer, Unsigned, Floating, Currency, DateTime, Boolean, Text };

// Sorts by the exact meta type, so a bool is Boolean and not a small integer. A type not listed
// here ends as None, which neither store writes or reads.
VType TypeOf(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return VType::Integer;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return VType::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float:
        return VType::Floating;
    case QMetaType::Bool:
        return VType::Boolean;
    case QMetaType::QString:
        return VType::Text;
    case QMetaType::QDateTime:
        return VType::DateTime;
    default:
        break;
    }
    // The meta type of Money is registered at run time and has no constant for a case label, so it
    // is compared here.
    if (v.metaType() == QMetaType::fromType<Money>())
        return VType::Currency;
    return VType::None;
}

// An integer in the default's own type, or nothing when it does not fit there.
template <typename T> std::optional<QVariant> Fit(qint64 n) {
    // The upper bound is compared as unsigned because the largest value of a 64-bit unsigned type
    // would turn negative as qint64. The test n > 0 keeps negative numbers out of that comparison,
    // where they would look huge. Fit<uchar>(300) fails as 300 > 255, Fit<uint>(-1) fails as -1 <
    // 0, and Fit<int>(-5) passes.
    if (n < qint64(std::numeric_limits<T>::min()) ||
        (n > 0 && quint64(n) > quint64(std::numeric_limits<T>::max())))
        return std::nullopt;
    return QVariant::fromValue(T(n));
}

// Gives the number back in the exact type of `like`, so a caller gets the same QVariant type
// whether the value was stored or defaulted.
std::optional<QVariant> IntegerAs(qint64 n, const QVariant& like) {
    switch (like.metaType().id()) {
    case QMetaType::Int:
        return Fit<int>(n);
    case QMetaType::Short:
        return Fit<short>(n);
    case QMetaType::Char:
        return Fit<char>(n);
    case QMetaType::SChar:
        return Fit<signed char>(n);
    case QMetaType::Long:
        return Fit<long>(n);
    case QMetaType::LongLong:
        return Fit<qlonglong>(n);
    case QMetaType::UInt:
        return Fit<uint>(n);
    case QMetaType::UShort:
        return Fit<ushort>(n);
    case QMetaType::UChar:
        return Fit<uchar>(n);
    case QMetaType::ULong:
        return Fit<ulong>(n);
    case QMetaType::ULongLong:
        // Every non-negative qint64 fits here, so the sign is the only thing to test.
        return n < 0 ? std::nullopt : std::optional<QVariant>(QVariant(qulonglong(n)));
    default:
        return std::nullopt;
    }
}

QString RootName(int root) {
    switch (root) {
    case RegClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case RegLocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case RegUsers:
        return QStringLiteral("HKEY_USERS");
    case RegCurrentConfig:
        return QStringLiteral("HKEY_CURRENT_CONFIG");
    default:
        return QStringLiteral("HKEY_CURRENT_USER");
    }
}

QString FullKey(int root, const QString& key) {
    return RootName(root) + QLatin1Char('\\') + key;
}

// The date-time values a QDateTime holds as the program reads them: 1 January 100 to 31 December 9999.
// Anything beyond (a large amount read as a date, a damaged value) does not fit.
bool FitsDateTime(double value) {
    // Before 1899 the fraction counts backwards: the first day's last moment is the smallest value.
    static const double first = txt::ToDateTimeValue(QDateTime(QDate(100, 1, 1), QTime(23, 59, 59, 999)));
    // After 1899 the fraction counts forwards, so here the last moment of the day is the largest
    // value.
    static const double last = txt::ToDateTimeValue(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
    return value >= first && value <= last; // false for NaN as well
}

// An amount read from a floating value must fit the money type.
constexpr double kLargestCurrency = 9.2e14;

[[noreturn]] void RaiseBadType(const QString& name) {
    RaiseError(QString("Ungültiger Datentyp für '%1'").arg(name));
}

[[noreturn]] void RaiseTooLarge(const QVariant& value, const QString& name) {
    RaiseError(QString("Der Wert %1 für '%2' ist zu groß").arg(value.toString(), name));
}

// The section a caller means: the given one, or the program kind.
QString SectionOrKind(const QString& section) {
    // GetProgramKind throws for an unknown kind, so an empty section can raise before a file is
    // opened.
    return section.isEmpty() ? GetProgramKind() : section;
}

// The file as it is spelt on disk (data folders made on Windows do not care about case).
QString OnDisk(const QString& fileName) {
    return sys::FindPathNoCase(fileName);
}

// The text of a value for an INI file, or nothing for currency, date-time and unknown types; the
// writers then leave the file alone. IniRead parses what is formed here, so a change of form must
// be made in both.
std::optional<QString> IniText(const QVariant& value) {
    switch (TypeOf(value)) {
    case VType::Integer:
        return QString::number(value.toLongLong());
    case VType::Unsigned:
        return QString::number(value.toULongLong());
    case VType::Floating:
        return txt::FloatToStr(value.toDouble());
    case VType::Boolean:
        return QString(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    case VType::Text:
        return value.toString();
    default:
        return std::nullopt;
    }
}

// The whole trimmed text must be a decimal number within 64 bits: " 42 " gives 42, while "4.5",
// "0x10" and an empty text give nothing.
std::optional<qint64> ParseInteger(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Reads a text by the type of the default and never raises for a bad one: a missing entry, an
// unreadable number and an unsupported default type all give the default back.
QVariant IniRead(const std::optional<QString>& text, const QVariant& defaultValue) {
    if (!text)
        return defaultValue;
    switch (TypeOf(defaultValue)) {
    case VType::Integer:
    case VType::Unsigned: {
        const auto n = ParseInteger(*text);
        // Parsing and fitting are separate hurdles: "300" parses, but with a uchar default it does
        // not fit and the default is returned.
        const auto v = n ? IntegerAs(*n, defaultValue) : std::nullopt;
        return v ? *v : defaultValue;
    }
    case VType::Floating: {
        const auto d = txt::TryStrToFloat(text->trimmed());
        if (!d)
            return defaultValue;
        // Narrowed again for a float default, so that the result keeps the default's type.
        return defaultValue.metaType().id() == QMetaType::Float ? QVariant(float(*d)) : QVariant(*d);
    }
    case VType::Boolean: {
        const auto n = ParseInteger(*text);
        // Any number but 0 counts as true, so "2" is true; a word such as "true" does not parse
        // and gives the default.
        return n ? QVariant(*n != 0) : defaultValue;
    }
    case VType::Text:
        return *text;
    default:
        return defaultValue;
    }
}

// Makes the file's folder when it is missing: a folder that went away (removed as empty, say) must not keep
// the settings from being saved.
void IniWrite(const QString& path, const QString& section, const QString& ident, const QVariant& value) {
    // Formed before the folder is made, so a value of an unsupported type creates neither folder
    // nor file.
    const auto text = IniText(value);
    if (!text)
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    settings::IniFile ini(path);
    ini.SetValue(section, ident, *text);
    ini.Save();
}

} // namespace

// Built from the executable's name and not from the program kind: "WUTw" gets the key
// "Software\zarnWERK\WUTW\" although GetProgramKind answers "AZU" for it.
QString GetRegKey() {
    return QStringLiteral("Software\\zarnWERK\\") + GetExeName4() + QLatin1Char('\\');
}

// Fills a RegValue by the type of the value and writes it at the end. The range checks come before
// the store is opened, so a value that is too large leaves the registry as it was.
void WriteRegValue(int root, const QString& key, const QString& name, const QVariant& value) {
    RegValue reg;
    switch (TypeOf(value)) {
    case VType::Integer:
    case VType::Unsigned: {
        // 32 bits: signed values keep their bits (-1 is 0xFFFFFFFF), unsigned ones up to 0xFFFFFFFF.
        const bool fits = TypeOf(value) == VType::Integer
                              ? value.toLongLong() >= std::numeric_limits<qint32>::min() &&
                                    value.toLongLong() <= std::numeric_limits<quint32>::max()
                              : value.toULongLong() <= std::numeric_limits<quint32>::max();
        if (!fits)
            RaiseTooLarge(value, name);
        reg.kind = RegKind::DWord;
        // The check above has ruled out values beyond 32 bits, so the cast only folds negative
        // numbers: -1 becomes 4294967295.
        reg.dword = quint32(value.toLongLong());
        break;
    }
    case VType::Boolean:
        reg.kind = RegKind::DWord;
        reg.dword = value.toBool() ? 1 : 0;
        break;
    case VType::Text:
        reg.kind = RegKind::Text;
        reg.text = value.toString();
        break;
    case VType::Floating:
        reg.kind = RegKind::Double;
        reg.real = value.toDouble();
        break;
    case VType::Currency:
        reg.kind = RegKind::Currency;
        reg.currency = value.value<Money>();
        break;
    case VType::DateTime:
        reg.kind = RegKind::DateTime;
        reg.real = txt::ToDateTimeValue(value.toDateTime());
        if (!FitsDateTime(reg.real))
            RaiseTooLarge(value, name);
        break;
    case VType::None:
        settings::RegistryStore().CreateKey(FullKey(root, key)); // the key is opened (made) all the same
        return;
    }
    settings::RegistryStore().WriteValue(FullKey(root, key), name, reg);
}

// Reads by the type of the default, which must suit the stored kind. Only a missing key or value,
// or a default of an unsupported type, gives the default; a wrong kind or range raises.
QVariant ReadRegValue(int root, const QString& key, const QString& name, const QVariant& defaultValue) {
    const VType type = TypeOf(defaultValue);
    if (type == VType::None)
        return defaultValue;
    const auto stored = settings::RegistryStore().ReadValue(FullKey(root, key), name);
    if (!stored)
        return defaultValue;
    const RegValue& v = *stored;
    // The three 8-byte kinds stand in for each other, so an amount or a date can be read with a
    // floating default and the other way round.
    const bool eightBytes =
        v.kind == RegKind::Double || v.kind == RegKind::Currency || v.kind == RegKind::DateTime;
    const double real = v.kind == RegKind::Currency ? v.currency.ToDouble() : v.real;
    switch (type) {
    case VType::Integer:
    case VType::Unsigned: {
        if (v.kind != RegKind::DWord)
            RaiseBadType(name);
        // The sign comes from the default: the stored bits 0xFFFFFFFF are -1 for a signed default
        // and 4294967295 for an unsigned one. IntegerAs then checks the narrower types, so 70000
        // with a ushort default raises.
        const qint64 n = type == VType::Integer ? qint64(qint32(v.dword)) : qint64(v.dword);
        const auto out = IntegerAs(n, defaultValue);
        if (!out)
            RaiseBadType(name);
        return *out;
    }
    case VType::Boolean:
        if (v.kind != RegKind::DWord)
            RaiseBadType(name);
        return v.dword != 0;
    case VType::Text:
        if (v.kind != RegKind::Text)
            RaiseBadType(name);
        return v.text;
    case VType::Floating:
        if (!eightBytes)
            RaiseBadType(name);
        return defaultValue.metaType().id() == QMetaType::Float ? QVariant(float(real)) : QVariant(real);
    case VType::Currency:
        if (!eightBytes)
            RaiseBadType(name);
        // A stored amount is returned directly, because the way through double could cost it
        // digits.
        if (v.kind == RegKind::Currency)
            return v.currency.ToVariant();
        // NaN and infinity are caught first; an amount of 9.2e14 or more, of either sign, is
        // refused before the conversion to Money.
        if (!std::isfinite(real) || std::fabs(real) >= kLargestCurrency)
            RaiseBadType(name);
        return Money::FromDouble(real).ToVariant();
    case VType::DateTime:
        if (!eightBytes || !FitsDateTime(real))
            RaiseBadType(name);
        return txt::FromDateTimeValue(real);
    case VType::None:
        break;
    }
    return defaultValue;
}

void DeleteRegKey(int root, const QString& key, const QString& subKey) {
    // With an empty subKey the path built below would point at the key itself, so nothing is
    // deleted.
    if (subKey.isEmpty())
        return;
    settings::RegistryStore store;
    const QString full = FullKey(root, key);
    if (store.KeyExists(full))
        store.DeleteKey(full + QLatin1Char('\\') + subKey);
}

bool DeleteRegValue(int root, const QString& key, const QString& name) {
    return settings::RegistryStore().DeleteValue(FullKey(root, key), name);
}

void WriteParamIni(const QString& ident, const QVariant& value, const QString& fileName) {
    const QString kind = GetProgramKind();
    // The path is resolved to its spelling on disk first, so that writing does not start a second
    // file that differs only in case.
    IniWrite(OnDisk(PathRec.ParamDir + fileName), kind, ident, value);
}

QVariant ReadParamIni(const QString& ident, const QVariant& defaultValue, const QString& fileName,
                      bool keepEmpty) {
    const QString kind = GetProgramKind();
    const settings::IniFile ini(OnDisk(PathRec.ParamDir + fileName));
    const QVariant result = IniRead(ini.Value(kind, ident), defaultValue);
    // Concerns text defaults only: with the default "X", a stored empty entry gives "X", or an
    // empty text when keepEmpty is set. An empty entry with a number default has already failed to
    // parse and become the default.
    if (TypeOf(defaultValue) == VType::Text && result.toString().isEmpty() && !keepEmpty)
        return defaultValue;
    return result;
}

void WriteIniValue(const QString& fileName, const QString& ident, const QVariant& value,
                   const QString& section) {
    // Resolved before the type check, so an empty section under an unknown program kind raises
    // even for a value that would not be written.
    const QString sect = SectionOrKind(section);
    if (!IniText(value))
        return;
    IniWrite(OnDisk(fileName), sect, ident, value);
}

QVariant ReadIniValue(const QString& fileName, const QString& ident, const QVariant& defaultValue,
                      const QString& section) {
    const QString sect = SectionOrKind(section);
    const settings::IniFile ini(OnDisk(fileName));
    return IniRead(ini.Value(sect, ident), defaultValue);
}

void EraseIniSection(const QString& fileName, const QString& section) {
    const QString sect = SectionOrKind(section);
    settings::IniFile ini(OnDisk(fileName));
    // The file is written back only when EraseSection answers true. Unlike IniWrite, this does not
    // make a missing folder.
    if (ini.EraseSection(sect))
        ini.Save();
}
