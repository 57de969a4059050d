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

// The desktop entry that opens web addresses, as the desktop's own tool names it.
QString DefaultBrowserEntry() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        return {};
    QProcess query;
    query.start(
        tool, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/https")});
    if (!query.waitForFinished(3000) || query.exitCode() != 0)
        return {};
    const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    return id.isEmpty() ? QString() : QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
}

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
    if (const QString entry = DefaultBrowserEntry(); !entry.isEmpty()) {
        if (LaunchRequest request = ExecOfDesktopEntry(entry); !request.program.isEmpty())
            return request;
    }
    return {QStandardPaths::findExecutable(QStringLiteral("x-www-browser")), {}, {}};
}

bool OpenInBrowser(const QUrl& url) {
    if (!url.isValid())
        return false;
    LaunchRequest request = DesktopBrowser();
    if (request.program.isEmpty())
        return OpenUrl(url);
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
