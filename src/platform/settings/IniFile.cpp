#include "platform/settings/IniFile.h"

#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/settings/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION // our own comparator needs the template bodies, not the library's instances
#include <SimpleIni.h>

namespace settings {
namespace {

// Orders names as Windows compares profile names: without regard to case, also beyond ASCII.
struct NoCaseLess {
    static int LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
    bool operator()(const char* left, const char* right) const {
        auto a = reinterpret_cast<const unsigned char*>(left);
        auto b = reinterpret_cast<const unsigned char*>(right);
        for (;; ++a, ++b) {
            if (*a >= 0x80 || *b >= 0x80)
                return QString::compare(QString::fromUtf8(left), QString::fromUtf8(right),
                                        Qt::CaseInsensitive) < 0;
            const int ca = LowerAscii(*a), cb = LowerAscii(*b);
            if (ca != cb)
                return ca < cb;
            if (ca == 0)
                return false;
        }
    }
};

using Ini = CSimpleIniTempl<char, NoCaseLess, SI_ConvertA<char>>;

bool IsAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::optional<QString> DecodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A NUL byte counts for nothing, in the file's lines and in the names and values the program hands in
// alike: the parser's texts end at a NUL, so "[A<NUL>B]" would be one section to the parser and another to
// the line editing, and a name the program passes would be cut at it.
QString WithoutNul(QString text) {
    text.remove(QChar(0));
    return text;
}

QByteArray NameBytes(const QString& name) {
    return WithoutNul(name).toUtf8();
}

QString OneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The text without the blanks and tabs at either end: the only characters the parser trims off a name, so
// a name with another control character at its end ("A<FF>") stays another name than "A" everywhere.
QString TrimBlanks(const QString& text) {
    qsizetype begin = 0, end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// A section or key name as the program hands it in: one line, no NUL, no outer blanks.
QString NameOf(const QString& name) {
    return TrimBlanks(WithoutNul(OneLine(name)));
}

// What a line of the file is. The parser is handed each line in the form decided here (see Parse), so the
// reads and the line editing never disagree about a damaged line.
enum class LineKind { Other, Section, Key };

LineKind Classify(const QString& line, QString* name, QString* value = nullptr) {
    const QString t = TrimBlanks(WithoutNul(line));
    if (t.isEmpty() || t[0] == QLatin1Char(';') || t[0] == QLatin1Char('#'))
        return LineKind::Other;
    if (t[0] == QLatin1Char('[')) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return LineKind::Other;
        *name = TrimBlanks(t.mid(1, close - 1));
        return LineKind::Section;
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0 || TrimBlanks(t.left(eq)).isEmpty())
        return LineKind::Other;
    *name = TrimBlanks(t.left(eq));
    if (value)
        *value = t.mid(eq + 1);
    return LineKind::Key;
}

// The line end a file is written with: the one it was read with (CR LF when it has any, else LF, else a bare
// CR), CR LF for a file without line ends.
QString LineEndOf(const QByteArray& bytes) {
    if (bytes.contains("\r\n") || (!bytes.contains('\n') && !bytes.contains('\r')))
        return QStringLiteral("\r\n");
    return bytes.contains('\n') ? QStringLiteral("\n") : QStringLiteral("\r");
}

bool SameName(const QString& a, const QString& b) {
    const QByteArray ua = NameBytes(a), ub = NameBytes(b);
    NoCaseLess less;
    return !less(ua.constData(), ub.constData()) && !less(ub.constData(), ua.constData());
}

// A value the parser would read back changed (outer blanks, enclosing quotes) is written in quotes.
QString Stored(const QString& value) {
    const bool quoted =
        value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'));
    if (value != value.trimmed() || quoted)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

} // namespace

// The parser answers the reads; changes edit the file's lines, so every line the program does not change
// (comments, blank lines, even garbage) stays as it was, as with the Windows profile functions.
struct IniFile::Impl {
    Ini ini{false, true,
            false}; // not UTF-8 aware (we hand it UTF-8 ourselves), duplicate keys kept, no multi-line values
    QStringList lines;        // the file's lines without their line ends
    bool finalNewline = true; // whether the last line had a line end
    bool readFailed = false;  // the file exists but could not be read: never overwrite it

    void Parse() {
        ini.Reset();
        // The parser sees each line only as Classify reads it, rebuilt from the name found: a stray "[" or
        // a signature in the middle of the file would make it take the next line for a section name, or
        // trim a name differently, where the profile rules ignore the line alone.
        QStringList parsed;
        parsed.reserve(lines.size() + 1);
        parsed << QString(); // a name at the very start that begins with a signature keeps it
        QString name, value;
        for (const QString& line : lines) {
            switch (Classify(line, &name, &value)) {
            case LineKind::Section:
                parsed << QLatin1Char('[') + name + QLatin1Char(']');
                break;
            case LineKind::Key:
                parsed << name + QLatin1Char('=') + value;
                break;
            case LineKind::Other:
                parsed << QString();
                break;
            }
        }
        const QByteArray data = parsed.join(QLatin1Char('\n')).toUtf8();
        ini.LoadData(data.constData(), size_t(data.size()));
    }
};

IniFile::IniFile(const QString& path) : impl_(std::make_unique<Impl>()), path_(path) {
    impl_->ini.SetQuotes(true);
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        impl_->readFailed = true;
        return;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        impl_->readFailed = true;
        return;
    }
    loaded_ = true;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        utf8Signature_ = true;
        bytes.remove(0, 3);
    }
    QString text;
    const auto utf8 = DecodeUtf8(bytes);
    if (utf8Signature_ || (utf8 && !IsAscii(bytes))) {
        encoding_ = Encoding::Utf8;
        text = utf8 ? *utf8 : QString::fromUtf8(bytes);
    } else {
        encoding_ = Encoding::Cp1252;
        text = FromCp1252(bytes);
    }
    eol_ = LineEndOf(bytes);
    if (text.isEmpty())
        return;
    // Every line end counts, whatever the file's own: CR LF, LF or a bare CR.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    impl_->lines = text.split(lineEnd);
    impl_->finalNewline = impl_->lines.size() > 1 && impl_->lines.last().isEmpty();
    if (impl_->finalNewline)
        impl_->lines.removeLast();
    impl_->Parse();
}

IniFile::~IniFile() = default;

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const {
    const char* v = impl_->ini.GetValue(NameBytes(NameOf(section)).constData(),
                                        NameBytes(NameOf(key)).constData(), nullptr);
    if (!v)
        return std::nullopt;
    return QString::fromUtf8(v);
}

void IniFile::SetValue(const QString& section, const QString& key, const QString& value) {
    const QString sect = NameOf(section);
    const QString name = NameOf(key);
    const QString stored = Stored(WithoutNul(OneLine(value)));
    QStringList& lines = impl_->lines;
    qsizetype insertAt = -1; // behind the last key of the first section of that name
    bool inSection = false;
    QString lineName;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        switch (Classify(lines[i], &lineName)) {
        case LineKind::Section:
            inSection = SameName(lineName, sect);
            if (inSection && insertAt < 0)
                insertAt = i + 1;
            break;
        case LineKind::Key:
            if (!inSection)
                break;
            if (SameName(lineName, name)) {
                lines[i] = lineName + QLatin1Char('=') + stored; // the name keeps its spelling
                impl_->Parse();
                return;
            }
            if (insertAt >= 0 && i >= insertAt - 1)
                insertAt = i + 1;
            break;
        case LineKind::Other:
            break;
        }
    }
    if (insertAt >= 0) {
        lines.insert(insertAt, name + QLatin1Char('=') + stored);
    } else {
        lines << QLatin1Char('[') + sect + QLatin1Char(']') << name + QLatin1Char('=') + stored;
        impl_->finalNewline = true;
    }
    impl_->Parse();
}

bool IniFile::DeleteKey(const QString& section, const QString& key) {
    bool inSection = false, deleted = false;
    QString lineName;
    for (qsizetype i = 0; i < impl_->lines.size();) {
        const LineKind kind = Classify(impl_->lines[i], &lineName);
        if (kind == LineKind::Section)
            inSection = SameName(lineName, NameOf(section));
        if (kind == LineKind::Key && inSection && SameName(lineName, NameOf(key))) {
            impl_->lines.removeAt(i);
            deleted = true;
            continue;
        }
        ++i;
    }
    if (deleted)
        impl_->Parse();
    return deleted;
}

bool IniFile::EraseSection(const QString& section) {
    bool inSection = false, erased = false;
    QString lineName;
    for (qsizetype i = 0; i < impl_->lines.size();) {
        if (Classify(impl_->lines[i], &lineName) == LineKind::Section)
            inSection = SameName(lineName, NameOf(section));
        if (inSection) {
            impl_->lines.removeAt(i);
            erased = true;
            continue;
        }
        ++i;
    }
    if (erased)
        impl_->Parse();
    return erased;
}

bool IniFile::SectionExists(const QString& section) const {
    return impl_->ini.GetSection(NameBytes(NameOf(section)).constData()) != nullptr;
}

QStringList IniFile::Sections() const {
    Ini::TNamesDepend names;
    impl_->ini.GetAllSections(names);
    names.sort(Ini::Entry::LoadOrder());
    QStringList out;
    for (const auto& n : names)
        if (*n.pItem)
            out << QString::fromUtf8(n.pItem);
    return out;
}

QStringList IniFile::Keys(const QString& section) const {
    Ini::TNamesDepend names;
    impl_->ini.GetAllKeys(NameBytes(NameOf(section)).constData(), names);
    names.sort(Ini::Entry::LoadOrder());
    QStringList out;
    for (const auto& n : names) {
        const QString key = QString::fromUtf8(n.pItem);
        if (!out.contains(key, Qt::CaseInsensitive))
            out << key;
    }
    return out;
}

void IniFile::Save() const {
    const QString failed = QString("Die Datei \"%1\" kann nicht geschrieben werden").arg(path_);
    if (impl_->readFailed)
        RaiseError(failed);
    QString text = impl_->lines.join(eol_);
    if (!impl_->lines.isEmpty() && impl_->finalNewline)
        text += eol_;
    QByteArray bytes;
    if (encoding_ == Encoding::Utf8)
        bytes = (utf8Signature_ ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    else
        bytes = ToCp1252(text);
    try {
        store::WriteFileWhole(path_, bytes);
    } catch (const AppException& e) {
        RaiseError(store::PlacingFailure(e, path_, failed));
    }
}

} // namespace settings
