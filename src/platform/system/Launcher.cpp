#include "platform/system/Launcher.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace sys {
namespace {

ProgramStarter& Starter() {
    static ProgramStarter starter;
    return starter;
}

UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}

// The command of a desktop entry's "Exec" key as program and arguments, without its field codes (%u, %f ...).
LaunchRequest ExecOfDesktopEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            QStringList words = QProcess::splitCommand(line.mid(5));
            words.removeIf([](const QString& w) { return w.size() == 2 && w.startsWith(u'%'); });
            if (words.isEmpty())
                return {};
            LaunchRequest request;
            request.program = QStandardPaths::findExecutable(words.takeFirst());
            request.arguments = words;
            return request;
        }
    }
    return {};
}

// The answer of one of the desktop's tools (xdg-settings, xdg-mime) on its standard output, trimmed; empty
// when the tool is missing or fails.
QString AskDesktopTool(const QString& name, const QStringList& arguments) {
    const QString tool = QStandardPaths::findExecutable(name);
    if (tool.isEmpty())
        return {};
    QProcess query;
    query.start(tool, arguments);
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

// The program of the first desktop entry the desktop names for web browsing, web addresses or web pages
// whose program exists; an empty program when there is none.
LaunchRequest DefaultBrowserOfDesktop() {
    // Asked one after the other: each question starts a program.
    const std::pair<const char*, QStringList> questions[] = {
        {"xdg-settings", {QStringLiteral("get"), QStringLiteral("default-web-browser")}},
        {"xdg-mime",
         {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/https")}},
        {"xdg-mime",
         {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/http")}},
        {"xdg-mime", {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")}},
    };
    for (const auto& [tool, arguments] : questions) {
        const QString id = AskDesktopTool(QString::fromLatin1(tool), arguments);
        // A desktop entry's id is a bare file name; anything else is no answer.
        if (id.isEmpty() || id.contains(u'/') || !id.endsWith(QLatin1String(".desktop")))
            continue;
        const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
        if (entry.isEmpty())
            continue;
        if (LaunchRequest request = ExecOfDesktopEntry(entry); !request.program.isEmpty())
            return request;
    }
    return {};
}

// Graphical web browsers by their usual program names, the system's choice first.
const char* const kKnownBrowsers[] = {"x-www-browser",
                                      "firefox",
                                      "firefox-esr",
                                      "chromium",
                                      "chromium-browser",
                                      "google-chrome",
                                      "google-chrome-stable",
                                      "microsoft-edge",
                                      "brave-browser",
                                      "vivaldi",
                                      "opera",
                                      "epiphany-browser",
                                      "epiphany",
                                      "konqueror",
                                      "falkon",
                                      "midori",
                                      "qutebrowser",
                                      "seamonkey"};

} // namespace

LaunchRequest DesktopBrowser() {
    // $BROWSER holds commands separated by ':'; the first one counts.
    const QString browser = qEnvironmentVariable("BROWSER").section(u':', 0, 0).trimmed();
    if (!browser.isEmpty()) {
        QStringList words = QProcess::splitCommand(browser);
        words.removeAll(QStringLiteral("%s"));
        if (!words.isEmpty()) {
            const QString program = QStandardPaths::findExecutable(words.takeFirst());
            if (!program.isEmpty())
                return {program, words, {}};
        }
    }
    if (LaunchRequest request = DefaultBrowserOfDesktop(); !request.program.isEmpty())
        return request;
    for (const char* name : kKnownBrowsers)
        if (const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
            !program.isEmpty())
            return {program, {}, {}};
    return {};
}

bool OpenInBrowser(const QUrl& url) {
    if (!url.isValid())
        return false;
    // The desktop's opener would report success as soon as it starts, also where it finds no program to
    // show the address with; so only a browser found here counts.
    LaunchRequest request = DesktopBrowser();
    if (request.program.isEmpty())
        return false;
    request.arguments.append(url.toString(QUrl::FullyEncoded));
    return StartProgram(request);
}

bool StartProgram(const LaunchRequest& request) {
    if (Starter())
        return Starter()(request);
    if (request.program.isEmpty())
        return false;
    return QProcess::startDetached(request.program, request.arguments, request.workingFolder);
}

bool OpenUrl(const QUrl& url) {
    if (Opener())
        return Opener()(url);
    return url.isValid() && QDesktopServices::openUrl(url);
}

ProgramStarter SetProgramStarter(ProgramStarter starter) {
    return std::exchange(Starter(), std::move(starter));
}

UrlOpener SetUrlOpener(UrlOpener opener) {
    return std::exchange(Opener(), std::move(opener));
}

} // namespace sys
