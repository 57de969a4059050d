#include "platform/system/Launcher.h"

#include <QDesktopServices>
#include <QProcess>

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

} // namespace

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
