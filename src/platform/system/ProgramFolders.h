#pragma once

#include <QString>

// Where the program lives on this machine. Folder names come with '/' separators; the program folder and the
// drive end with '/', the shell folders do not.
namespace sys {

// Full path of the running executable. The environment variable AZU_EXE_NAME replaces its file name, so a
// test can run the program as another program kind.
QString ExecutablePath();

// The program folder of an executable in exeDir: $AZU_HOME when set, else exeDir when it is a writable
// folder, else the per-user folder $XDG_DATA_HOME/zarnWERK/<exeBaseName>/ (~/.local/share by default).
QString ResolveProgDir(const QString& exeDir, const QString& exeBaseName);

// The "drive" of a path: the mount point of the file system holding it (or holding its nearest existing
// parent), with trailing '/'.
QString DriveOf(const QString& path);

// $XDG_DATA_HOME, else ~/.local/share.
QString UserDataHome();
// The user's programs menu: the folder of desktop entries, $XDG_DATA_HOME/applications.
QString ProgramsFolder();
// The user's desktop folder from the XDG user folders; empty when unknown.
QString DesktopFolder();

} // namespace sys
