#include "core/model/TextUtils.h"

#include "core/model/PathRec.h"
#include "platform/system/Format.h"

#include <algorithm>

namespace {

// One form for none, one and many; the many form has the count with thousands separators.
QString CountText(qint64 count, const char* none, const char* one, const char* many, const QString& suffix) {
    QString text;
    if (count == 0)
        text = QString::fromUtf8(none);
    else if (count == 1)
        text = QString::fromUtf8(one);
    else
        text = txt::Format(QString::fromUtf8(many), {static_cast<double>(count)});
    return suffix.isEmpty() ? text : text + " " + suffix;
}

constexpr int kMaxPadWidth = 255;
constexpr int kScrambleLength = 18;

} // namespace

QString CountMandText(qint64 count, const QString& suffix) {
    return CountText(count, "Keine Mandanten", "1 Mandant", "%.0n Mandanten", suffix);
}

QString CountRecordsText(qint64 count, const QString& suffix) {
    return CountText(count, "Kein Datensatz", "1 Datensatz", "%.0n Datensätze", suffix);
}

QString CountBuchText(qint64 count, const QString& suffix) {
    return CountText(count, "Keine Buchung", "1 Buchung", "%.0n Buchungen", suffix);
}

QString PadLeft(const QString& text, int width, QChar fill) {
    width = std::clamp(width, 0, kMaxPadWidth);
    if (text.size() >= width)
        return text.left(width);
    return QString(width - text.size(), fill) + text;
}

QString Spaces(int count) {
    return QString(std::max(count, 0), ' ');
}

QString ReplaceAll(const QString& text, const QString& before, const QString& after) {
    if (before.isEmpty())
        return text;
    return QString(text).replace(before, after, Qt::CaseSensitive);
}

QString AddTrailingChar(const QString& text, QChar c) {
    if (text.isEmpty() || text.endsWith(c))
        return text;
    return text + c;
}

void RemoveTrailingChar(QString& text, QChar c) {
    if (text.endsWith(c))
        text.chop(1);
}

QChar FirstNonBlank(const QString& text) {
    for (QChar c : text)
        if (c > ' ')
            return c;
    return QChar();
}

bool IsFloat(const QString& text) {
    return txt::TryStrToFloat(text, txt::UserSettings()).has_value();
}

QString WildcardsToLike(const QString& text) {
    QString out = text;
    out.replace('?', '_');
    out.replace('*', '%');
    return out;
}

QString GetBracketKey(const QString& text) {
    if (text.contains("(*)"))
        return {};
    const qsizetype close = text.indexOf(']');
    if (close < 0)
        return {};
    return text.left(close).remove('[').trimmed();
}

QString IncludeSlash(const QString& path) {
    if (path.isEmpty() || path.endsWith('/'))
        return path;
    if (path.endsWith('\\'))
        return path.left(path.size() - 1) + '/';
    return path + '/';
}

QString XmlOpenTag(const QString& name, int indent) {
    QString tag = name;
    if (!tag.startsWith('<'))
        tag.prepend('<');
    if (!tag.endsWith('>'))
        tag.append('>');
    return Spaces(indent) + tag;
}

QString XmlCloseTag(const QString& name, int indent) {
    return Spaces(indent) + "</" + name + ">";
}

QString XmlElement(const QString& name, const QString& text, int indent) {
    return XmlOpenTag(name, indent) + text + XmlCloseTag(name, 0);
}

QString XmlTypedElement(const QString& name, const QString& type, const QString& text, int indent) {
    return Spaces(indent) + "<" + name + " type=\"" + type + "\">" + text + XmlCloseTag(name, 0);
}

QString GetFieldCaption(const QString& fieldName) {
    return GetFieldCaption(fieldName, SysRec.FilePrefix);
}

QString GetFieldCaption(const QString& fieldName, QChar tablePrefix) {
    static const struct {
        const char* field;
        const char* caption;
    } kCaptions[] = {
        {"BTE", "Buchungstext 1.Zeile"},
        {"BTE_2", "Buchungstext 2.Zeile"},
        {"KNR", "Kto"},
        {"KBE", "Kontobezeichnung"},
        {"KART", "Art"},
        {"FNR", "MNr"},
        {"UID", "UId-Nummer"},
        {"GNR", "GnrNr"},
        {"GBE", "Gliederung"},
        {"KBR", "Saldo-brutto"},
        {"KNE", "Saldo-netto"},
        {"ANSCHRIFT", "Lieferantenanschrift"},
    };
    if (fieldName == "FIRMA")
        return tablePrefix == 'F' ? "Lieferfirma" : "Mandantenbezeichnung";
    for (const auto& c : kCaptions)
        if (fieldName == QLatin1String(c.field))
            return QString::fromUtf8(c.caption);
    return fieldName;
}

Qt::Alignment GetFieldAlignment(const QString& fieldName) {
    if (fieldName == "KART" || fieldName == "FNR")
        return Qt::AlignHCenter;
    if (fieldName == "KNR" || fieldName == "KBR" || fieldName == "KNE" || fieldName == "GNR")
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

QString ScramblePassword(const QString& text) {
    // The program's own code table: 64 plain ASCII characters (safe in a DBF text column and in SQL) and
    // one key per position. Each position also depends on all before it, so equal characters in a
    // password do not show as equal characters in the result.
    static const char kAlphabet[] = "Qm7ZkT2xVf9RbN4wLc8HjP3sYd6GhK5tEa1UnW0zXr-CgMqJ+yBuAe_FvSiDoIpO";
    static constexpr int kKeys[kScrambleLength] = {23, 5, 41, 17, 58, 11, 36, 2, 49,
                                                   30, 7, 62, 14, 45, 27, 53, 9, 38};
    constexpr unsigned kAlphabetSize = 64;
    QString out;
    unsigned chain = 0x2A;
    for (int i = 0; i < kScrambleLength; ++i) {
        const unsigned c = i < text.size() ? text[i].unicode() : ' ';
        chain = (chain * 31 + c * 7 + static_cast<unsigned>(kKeys[i])) % 65521;
        out += QChar::fromLatin1(kAlphabet[(chain ^ (chain >> 6)) % kAlphabetSize]);
    }
    return out;
}
