#include "platform/system/PathLookup.h"

#include <QFile>
#include <QStringList>
#include <dirent.h>
#include <sys/stat.h>

namespace sys {
namespace {

bool Exists(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

// The entry of `folder` whose name equals `name` ignoring case (MatchNameNoCase).
QString MatchInFolder(const QString& folder, const QString& name) {
    DIR* dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return {};
    QStringList entries;
    while (const dirent* e = ::readdir(dir))
        entries << QFile::decodeName(e->d_name);
    ::closedir(dir);
    return MatchNameNoCase(entries, name);
}

} // namespace

QString MatchNameNoCase(const QStringList& names, const QString& name) {
    QString best;
    for (const QString& entry : names)
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && (best.isEmpty() || entry < best))
            best = entry;
    return best;
}

QString FindPathNoCase(const QString& path) {
    QString input = path;
    input.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (input.isEmpty() || Exists(input))
        return input;

    const bool absolute = input.startsWith(QLatin1Char('/'));
    const QStringList parts = input.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString candidate = current + part;
        if (part != QLatin1String(".") && part != QLatin1String("..") && !Exists(candidate)) {
            const QString match = MatchInFolder(current, part);
            if (match.isEmpty())
                return input;
            candidate = current + match;
        }
        current = i + 1 < parts.size() ? candidate + QLatin1Char('/') : candidate;
    }
    if (input.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/')))
        current += QLatin1Char('/');
    return current;
}

} // namespace sys
