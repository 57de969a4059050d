#include "core/model/PathRec.h"

#include "platform/base/AppException.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/system/ProgramFolders.h"
#include "platform/system/Version.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

TPathRec PathRec;
TSysRec SysRec;

namespace {

QString& ExeName() {
    static QString name;
    return name;
}

QString& ProgramKind() {
    static QString kind;
    return kind;
}

// Where files go when no folder is known yet (exports, backups): the user's documents folder, else the home
// folder; never the root of the file system, which a user cannot write to.
QString DefaultFilesFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return folder.endsWith('/') ? folder : folder + '/';
}

// What comes with the program (the help file, the list folder): the program folder's own, else the one
// beside the executable (the build tree) or in the installation's data folder (<prefix>/share/zarnWERK
// beside <prefix>/bin). Without any, the program folder's, which the start names as missing.
QString FindShipped(const QString& progDir, const QString& exeDir, const QString& relative, bool folder) {
    for (const QString& base : {progDir, exeDir + "/", exeDir + "/../share/zarnWERK/"}) {
        const QString path = QDir::cleanPath(base + relative);
        const QFileInfo found(sys::FindPathNoCase(path));
        if (folder ? found.isDir() : found.isFile())
            return path;
    }
    return progDir + relative;
}

} // namespace

void InitPathRec(const QString& exePath) {
    const QFileInfo exe(exePath);
    ExeName() = exe.fileName().toUpper().left(255);
    ProgramKind() = ExeName().left(3);
    const QString kind = ProgramKind();

    TPathRec p;
    p.ProgDir = sys::ResolveProgDir(exe.absolutePath(), exe.completeBaseName());
    p.ProgDrive = DefaultFilesFolder();
    p.ProgramsDir = sys::ProgramsFolder();
    p.HelpFile = FindShipped(p.ProgDir, exe.absolutePath(), "HELP/" + kind + "w.html", false);
    // The lists are only read: an installation's shared copy serves until the program folder has its own.
    p.ListDir = FindShipped(p.ProgDir, exe.absolutePath(), "LIST", true) + "/";
    p.ParamDir = p.ProgDir + "PARAM/";
    p.DllDir = p.ProgDir + "DLL/";
    p.TempDir = p.ProgDir + "TEMP/";
    p.AcroDir = p.ProgDir + "ACRO/";
    p.AcroUvaDir = p.ProgDir + "ACRO/UVA/";
    p.HelpDeskIni = p.ParamDir + "HelpDesk.INI";
    p.FinanzOnlineDir = p.ProgDir + "FinanzOnline/";
    p.DesktopDir = sys::DesktopFolder();
    // Nothing here reports an error: a folder that cannot be made stays missing, and later file operations
    // in it fail with their own message.
    for (const QString& dir : {p.ParamDir, p.TempDir, p.AcroUvaDir})
        QDir().mkpath(dir);
    PathRec = p;

    SysRec = TSysRec{};
    if (kind == "AZU") {
        SysRec.FilePrefix = 'A';
        SysRec.YearFileFmt = "A%s%s%.2d%s.DBF";
    } else if (kind == "OBV") {
        SysRec.FilePrefix = 'F';
        SysRec.YearFileFmt = "F%s%s%.2d%s.DBF";
    }
    SysRec.NewVersion = true;
}

QStringList ProgramFolders() {
    const TPathRec& p = PathRec;
    if (p.ProgDir.isEmpty())
        return {};
    return {p.ParamDir, p.TempDir,    p.ListDir,         p.DllDir,
            p.AcroDir,  p.AcroUvaDir, p.FinanzOnlineDir, p.ProgDir + "HELP/"};
}

QString GetProgramKind() {
    const QString kind = ProgramKind() == "WUT" ? QStringLiteral("AZU") : ProgramKind();
    if (kind != "AZU" && kind != "OBV" && kind != "QEM")
        RaiseError("Ungültige Programmart");
    return kind;
}

QString GetExeName() {
    return ExeName();
}

QString GetExeName4() {
    return QFileInfo(ExeName()).completeBaseName().left(4);
}

QString GetExeVersion(const QString& format) {
    const auto v = sys::ExeProductVersion();
    if (!v)
        return {};
    return txt::Format(format, {int(v->major), int(v->minor), int(v->release), int(v->build)});
}

QString GetShortVersion() {
    return GetExeVersion("%d.%d.%d.%d").left(6);
}
