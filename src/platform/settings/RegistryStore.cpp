#include "platform/settings/RegistryStore.h"

#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

namespace settings {
namespace {

constexpr char kFileName[] = "registry.ini";
constexpr char kHeader[] = "; zarnWERK registry of the current user: keys and typed values";

struct Key {
    QString path; // normalised, spelt as first written
    std::vector<std::pair<QString, RegValue>> values;
};

struct Store {
    bool damaged = false; // exists but unreadable or unparsable: holds nothing
    std::vector<Key> keys;
};

QString NormalizeKey(const QString& path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

bool Same(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool IsBelow(const QString& child, const QString& parent) {
    return child.size() > parent.size() && child[parent.size()] == QLatin1Char('\\') &&
           Same(child.left(parent.size()), parent);
}

QString CheckedKey(const QString& keyPath) {
    const QString key = NormalizeKey(keyPath);
    if (key.isEmpty() || key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r')))
        RaiseError(QString("Ungültiger Registrierungsschlüssel \"%1\"").arg(keyPath));
    return key;
}

QString Quote(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

// Reads a quoted text starting at pos; pos ends behind the closing quote.
std::optional<QString> Unquote(const QString& line, qsizetype& pos) {
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return std::nullopt;
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return std::nullopt;
        switch (line[pos].unicode()) {
        case '\\':
            out += QLatin1Char('\\');
            break;
        case '"':
            out += QLatin1Char('"');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Exactly four decimals ("-12.3400"), as the store writes them and nothing else.
std::optional<Money> ParseCurrency(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,15}\\.[0-9]{4}$"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    return Money::TryFromDecimalText(text);
}

QString ValueText(const RegValue& v) {
    switch (v.kind) {
    case RegKind::DWord:
        return QStringLiteral("dword:") + QString::number(v.dword);
    case RegKind::Text:
        return QStringLiteral("sz:") + Quote(v.text);
    case RegKind::Double:
        return QStringLiteral("double:") + QString::number(v.real, 'g', 17);
    case RegKind::Currency:
        return QStringLiteral("currency:") + v.currency.ToDecimalText(4);
    case RegKind::DateTime:
        return QStringLiteral("datetime:") + QString::number(v.real, 'g', 17);
    }
    return {};
}

std::optional<RegValue> ParseValue(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString kind = text.left(colon);
    const QString data = text.mid(colon + 1);
    RegValue v;
    bool ok = false;
    if (kind == QLatin1String("dword")) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
        const quint64 n = data.toULongLong(&ok);
        if (!ok || n > 0xFFFFFFFFu || !digits.match(data).hasMatch())
            return std::nullopt;
        v.kind = RegKind::DWord;
        v.dword = quint32(n);
    } else if (kind == QLatin1String("sz")) {
        qsizetype pos = 0;
        auto s = Unquote(data, pos);
        if (!s || pos != data.size())
            return std::nullopt;
        v.kind = RegKind::Text;
        v.text = *s;
    } else if (kind == QLatin1String("double") || kind == QLatin1String("datetime")) {
        v.real = data.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        v.kind = kind == QLatin1String("double") ? RegKind::Double : RegKind::DateTime;
    } else if (kind == QLatin1String("currency")) {
        const auto c = ParseCurrency(data);
        if (!c)
            return std::nullopt;
        v.kind = RegKind::Currency;
        v.currency = *c;
    } else {
        return std::nullopt;
    }
    return v;
}

bool Parse(const QString& text, Store& store) {
    Key* current = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString path = NormalizeKey(line.mid(1, line.size() - 2));
            if (path.isEmpty())
                return false;
            auto it = std::find_if(store.keys.begin(), store.keys.end(),
                                   [&](const Key& k) { return Same(k.path, path); });
            if (it == store.keys.end()) {
                store.keys.push_back({path, {}});
                current = &store.keys.back();
            } else {
                current = &*it;
            }
            continue;
        }
        qsizetype pos = 0;
        const auto name = Unquote(line, pos);
        if (!current || !name || pos >= line.size() || line[pos] != QLatin1Char('='))
            return false;
        const auto value = ParseValue(line.mid(pos + 1));
        if (!value)
            return false;
        current->values.emplace_back(*name, *value);
    }
    return true;
}

Store Load(const QString& path) {
    Store store;
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return store;
    QFile file(path);
    QByteArray bytes;
    bool ok = info.isFile() && file.open(QIODevice::ReadOnly);
    if (ok) {
        bytes = file.readAll();
        ok = file.error() == QFileDevice::NoError;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = ok ? decoder.decode(bytes) : QString();
    if (!ok || decoder.hasError() || text.contains(QChar(0)) || !Parse(text, store)) {
        store.keys.clear();
        store.damaged = true;
    }
    return store;
}

QByteArray Serialize(const Store& store) {
    QString out = QString::fromLatin1(kHeader) + QLatin1Char('\n');
    for (const Key& key : store.keys) {
        out += QStringLiteral("\n[") + key.path + QStringLiteral("]\n");
        for (const auto& [name, value] : key.values)
            out += Quote(name) + QLatin1Char('=') + ValueText(value) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

// Holds the store's lock file while one process reads, changes and writes the store.
class StoreLock {
public:
    explicit StoreLock(const QString& storePath) {
        fd_ = ::open(QFile::encodeName(storePath + QStringLiteral(".lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~StoreLock() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

QString WriteErrorText(const QString& path) {
    return QString("Die Einstellungen können nicht in \"%1\" gespeichert werden").arg(path);
}
[[noreturn]] void RaiseWriteError(const QString& path) {
    RaiseError(WriteErrorText(path));
}

// Moves a damaged store aside under the first free name "<file>.bad", "<file>.bad2", ...
void MoveAside(const QString& path) {
    for (int i = 1; i < 1000; ++i) {
        const QString bad = path + QStringLiteral(".bad") + (i == 1 ? QString() : QString::number(i));
        std::error_code ec;
        if (std::filesystem::symlink_status(QFile::encodeName(bad).toStdString(), ec).type() !=
            std::filesystem::file_type::not_found)
            continue;
        std::filesystem::rename(QFile::encodeName(path).toStdString(), QFile::encodeName(bad).toStdString(),
                                ec);
        if (ec)
            RaiseWriteError(path);
        qWarning("registry store %s was damaged; kept as %s, starting a new one", qPrintable(path),
                 qPrintable(bad));
        return;
    }
    RaiseWriteError(path);
}

// Reads the store, lets `change` alter it and writes it back when it reports a change.
bool Modify(const QString& path, const std::function<bool(Store&)>& change) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        RaiseWriteError(path);
    StoreLock lock(path);
    Store store = Load(path);
    const bool damaged = store.damaged;
    if (!change(store))
        return false;
    if (damaged)
        MoveAside(path);
    const QByteArray bytes = Serialize(store);
    try {
        store::WriteFileWhole(path, bytes);
    } catch (const AppException& e) {
        RaiseError(store::PlacingFailure(e, path, WriteErrorText(path)));
    }
    return true;
}

Key* FindKey(Store& store, const QString& path) {
    for (Key& k : store.keys)
        if (Same(k.path, path))
            return &k;
    return nullptr;
}

bool Exists(const Store& store, const QString& path) {
    if (!path.contains(QLatin1Char('\\')))
        return true; // a root
    return std::any_of(store.keys.begin(), store.keys.end(),
                       [&](const Key& k) { return Same(k.path, path) || IsBelow(k.path, path); });
}

Key& MakeKey(Store& store, const QString& path) {
    if (Key* k = FindKey(store, path))
        return *k;
    store.keys.push_back({path, {}});
    return store.keys.back();
}

} // namespace

RegistryStore::RegistryStore() : path_(DefaultFilePath()) {}
RegistryStore::RegistryStore(const QString& filePath) : path_(filePath) {}

QString RegistryStore::DefaultFilePath() {
    QString dir = qEnvironmentVariable("AZU_CONFIG_HOME");
    if (dir.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty() || !QDir::isAbsolutePath(config))
            config = QDir::homePath() + QStringLiteral("/.config");
        dir = config + QStringLiteral("/zarnWERK");
    }
    return QDir::cleanPath(dir) + QLatin1Char('/') + QLatin1String(kFileName);
}

bool RegistryStore::KeyExists(const QString& keyPath) const {
    return Exists(Load(path_), NormalizeKey(keyPath));
}

std::optional<RegValue> RegistryStore::ReadValue(const QString& keyPath, const QString& name) const {
    Store store = Load(path_);
    if (Key* k = FindKey(store, NormalizeKey(keyPath)))
        for (const auto& [n, v] : k->values)
            if (Same(n, name))
                return v;
    return std::nullopt;
}

QStringList RegistryStore::ValueNames(const QString& keyPath) const {
    Store store = Load(path_);
    QStringList out;
    if (Key* k = FindKey(store, NormalizeKey(keyPath)))
        for (const auto& [n, v] : k->values)
            out << n;
    return out;
}

QStringList RegistryStore::SubKeyNames(const QString& keyPath) const {
    const Store store = Load(path_);
    const QString path = NormalizeKey(keyPath);
    QStringList out;
    for (const Key& k : store.keys) {
        if (!IsBelow(k.path, path))
            continue;
        const QString child = k.path.mid(path.size() + 1).section(QLatin1Char('\\'), 0, 0);
        if (!out.contains(child, Qt::CaseInsensitive))
            out << child;
    }
    return out;
}

bool RegistryStore::IsDamaged() const {
    return Load(path_).damaged;
}

void RegistryStore::CreateKey(const QString& keyPath) {
    const QString path = CheckedKey(keyPath);
    Modify(path_, [&](Store& store) {
        if (Exists(store, path))
            return false;
        MakeKey(store, path);
        return true;
    });
}

void RegistryStore::WriteValue(const QString& keyPath, const QString& name, const RegValue& value) {
    const QString path = CheckedKey(keyPath);
    Modify(path_, [&](Store& store) {
        Key& key = MakeKey(store, path);
        for (auto& [n, v] : key.values) {
            if (Same(n, name)) {
                v = value;
                return true;
            }
        }
        key.values.emplace_back(name, value);
        return true;
    });
}

bool RegistryStore::DeleteValue(const QString& keyPath, const QString& name) {
    const QString path = NormalizeKey(keyPath);
    if (!ReadValue(path, name))
        return false; // nothing to do: leave the file (and its folder) alone
    return Modify(path_, [&](Store& store) {
        Key* key = FindKey(store, path);
        if (!key)
            return false;
        const auto before = key->values.size();
        std::erase_if(key->values, [&](const auto& nv) { return Same(nv.first, name); });
        return key->values.size() != before;
    });
}

bool RegistryStore::DeleteKey(const QString& keyPath) {
    const QString path = NormalizeKey(keyPath);
    if (!path.contains(QLatin1Char('\\')) || !KeyExists(path))
        return false; // roots stay; a missing key leaves the file alone
    return Modify(path_, [&](Store& store) {
        return std::erase_if(store.keys,
                             [&](const Key& k) { return Same(k.path, path) || IsBelow(k.path, path); }) > 0;
    });
}

} // namespace settings
