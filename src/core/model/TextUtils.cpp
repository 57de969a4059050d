/*
 * Stateless helpers that pad, trim, convert and take apart texts, paths and field values. Only
 * RemoveTrailingChar changes its argument; the others answer a result and leave the input alone.
 */
#include "core/model/TextUtils.h"

#include "platform/system/Format.h"

#include <algorithm>

namespace {

constexpr int kMaxPadWidth = 255;

} // namespace

// With width 3 and fill "0", "7" becomes "007" and "12345" becomes "123": the cut keeps the left
// end.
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

// A "%" or "_" already in the text stays and acts as a LIKE wildcard too.
QString WildcardsToLike(const QString& text) {
    QString out = text;
    out.replace('?', '_');
    out.replace('*', '%');
    return out;
}

// "[12] Kassa" gives "12". Text before the bracket is kept as well: "a[1]" gives "a1".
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

// The whole text must be a number: " 12 " gives 12, "12.5" gives 0.
int IntOf(const QVariant& value) {
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}
