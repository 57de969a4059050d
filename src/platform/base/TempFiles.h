#pragma once

#include <QString>

// The program's temporary files, all in the system's temporary folder ($TMPDIR, else /tmp), which exists,
// each under a name of its own. Qt's default would name them after the application's title, whose slash
// points into a folder that does not exist.
namespace tmp {

// The folder of the program's temporary files.
QString TempFileFolder();

// The pattern of a temporary file for `what` ("sheet", "spill"), as QTemporaryFile and mkstemp take it:
// "<folder>/azu-<what>-XXXXXX", in `folder` where one is given, else in TempFileFolder().
QString TempFilePattern(const QString& what, const QString& folder = {});

} // namespace tmp
