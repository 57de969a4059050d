#pragma once

#include <QString>
#include <QStringList>

namespace sys {

// Data folders made on Windows do not care about case, Linux does. Answers the spelling on disk of `path`,
// matching each component without regard to case (an exact spelling wins). Backslashes are separators and
// come back as '/'. When some component has no match at all, the input comes back with '/' separators.
// The usual case, a path spelt as on disk, costs one stat.
QString FindPathNoCase(const QString& path);

// The entry of `names` (the names of a folder) that equals `name` ignoring case: the smallest such entry
// when there are several, so the answer does not depend on the order of the folder; empty when none does.
// FindPathNoCase matches each component of a path so, where its exact spelling is not there.
QString MatchNameNoCase(const QStringList& names, const QString& name);

} // namespace sys
