#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// The program's folders and well-known files, and the system record of the program kind. Filled once at
// start-up from the executable's location and name; read-only afterwards except TSysRec::NewVersion.
// Folder fields end with '/', the shell folders (ProgramsDir, DesktopDir) do not.

struct TPathRec {
    QString ProgDir;         // program folder (see sys::ResolveProgDir)
    QString ProgDrive;       // default folder of exports and backups: the user's documents folder
    QString ProgramsDir;     // the user's programs menu folder
    QString HelpFile;        // kind + "w.html" in "HELP/" of ProgDir or of the installation
    QString ListDir;         // ProgDir + "LIST/": text lists (tax offices, income-tax form codes)
    QString ParamDir;        // ProgDir + "PARAM/": "ZARN.INI", grid layouts
    QString DllDir;          // ProgDir + "DLL/"
    QString HelpDeskIni;     // ParamDir + "HelpDesk.INI"
    QString TempDir;         // ProgDir + "TEMP/"
    QString DesktopDir;      // the user's desktop folder
    QString AcroDir;         // ProgDir + "ACRO/": official PDF forms
    QString AcroUvaDir;      // ProgDir + "ACRO/UVA/": data files of the filled VAT-return form
    QString FinanzOnlineDir; // ProgDir + "FinanzOnline/": upload files for the tax authority
};

struct TSysRec {
    QChar FilePrefix;    // 'A' for kind "AZU", 'F' for "OBV", else QChar() (the zero character)
    QString YearFileFmt; // name format of the client-year tables, empty for other kinds
    bool NewVersion = true;
};

extern TPathRec PathRec;
extern TSysRec SysRec;

// Fills both records from the executable's full path and takes the program kind from its name: creates
// ParamDir, TempDir and AcroUvaDir when missing (a folder that cannot be made stays missing), sets
// NewVersion. Called once by main(); tests call it with the name they need ("AZUw", "WUTw", "XYZw").
void InitPathRec(const QString& exePath);

// The program's own folders below the program folder: those the start makes and those it reads files from
// (PARAM, TEMP, LIST, DLL, HELP, ACRO, ACRO/UVA, FinanzOnline), each with trailing '/'. They stay even when
// empty: the clean-up of empty folders in a data folder that is also the program folder passes them by.
QStringList ProgramFolders();

// The program kind: the first three letters of the upper-cased executable name, "WUT" answered as "AZU".
// Throws AppException "Ungültige Programmart" for a kind other than "AZU", "OBV" and "QEM".
QString GetProgramKind();

// The upper-cased file name of the executable (with extension, at most 255 characters).
QString GetExeName();
// The first four characters of the upper-cased executable name without extension ("AZUW").
QString GetExeName4();

// The executable's product version formatted with four integer placeholders ("%d.%d.%d.%d": major, minor,
// release, build); empty when the executable carries no version.
QString GetExeVersion(const QString& format);
// The first six characters of GetExeVersion("%d.%d.%d.%d") ("2.19.1" of 2.19.10.3).
QString GetShortVersion();
