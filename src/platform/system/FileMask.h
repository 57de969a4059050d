#pragma once

#include <QString>

namespace sys {

// Whether a bare file name matches a mask of '*' (any run of characters, none too) and '?' (one
// character), every other character standing for itself without regard to case, as on the file servers
// the data folders come from. A character outside the Basic Multilingual Plane counts as one. Brackets
// stand for themselves: masks are the program's own names, never sets.
bool MatchesFileMask(const QString& name, const QString& mask);

} // namespace sys
