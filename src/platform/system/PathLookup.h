#pragma once

#include <QString>

namespace sys {

// Data folders made on Windows do not care about case, Linux does. Answers the spelling on disk of `path`,
// matching each component without regard to case (an exact spelling wins). Backslashes are separators and
// come back as '/'. When some component has no match at all, the input comes back with '/' separators.
// The usual case, a path spelt as on disk, costs one stat.
QString FindPathNoCase(const QString& path);

} // namespace sys
