#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// Starts other programs (PDF reader, browser, mail, helpdesk) and opens addresses. A program is always
// started with its arguments as a list, never through a shell command line, so no file name or address
// can be read as a command.
namespace sys {

// One start of a program, as the launcher is asked for it.
struct LaunchRequest {
    QString program;       // full path of the executable
    QStringList arguments; // each one argument of the program, as it stands
    QString workingFolder; // empty: the current folder
};

// Starts the program detached. False when it could not be started.
bool StartProgram(const LaunchRequest& request);
// Opens an address (web page, mail address, file) with the desktop's program for it.
bool OpenUrl(const QUrl& url);

// The desktop's web browser, as a request without the address: the first program of $BROWSER, else the
// program of the desktop entry that the desktop names for web browsing, web addresses or web pages, else
// the first known graphical browser on the search path; an empty program when none is found.
LaunchRequest DesktopBrowser();
// Opens an address in the desktop's web browser, started with the address as an argument of its own, so a
// section mark ("#h2015") of a local page reaches the browser. False when no browser is found or it could
// not be started.
bool OpenInBrowser(const QUrl& url);

// Tests install hooks that record the starts instead of running anything; empty hooks restore the real
// launcher. Each answers the hook installed before.
using ProgramStarter = std::function<bool(const LaunchRequest&)>;
using UrlOpener = std::function<bool(const QUrl&)>;
ProgramStarter SetProgramStarter(ProgramStarter starter);
UrlOpener SetUrlOpener(UrlOpener opener);

} // namespace sys
