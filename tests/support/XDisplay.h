#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <sys/prctl.h>

namespace testsupport {

// A virtual X display, with or without a window manager, for as long as it lives. The window manager frames
// a window only after it is shown and activates it, as on a user's desktop; the offscreen platform of the
// other tests knows its frame at once, and a bare display activates nothing.
class XDisplay {
public:
    explicit XDisplay(bool withWindowManager) {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty() || (withWindowManager && QStandardPaths::findExecutable("openbox").isEmpty()))
            return;
        // both end with the test also when it is killed
        for (QProcess* p : {&server_, &wm_})
            p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // The server takes a free display number itself and says which once it accepts connections: test
        // programs starting side by side never share one.
        server_.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!server_.waitForStarted())
            return;
        QByteArray said;
        while (!said.contains('\n') && server_.state() == QProcess::Running &&
               server_.waitForReadyRead(60000))
            said += server_.readAllStandardOutput();
        bool isNumber = false;
        const int n = said.trimmed().toInt(&isNumber);
        if (!isNumber || server_.state() != QProcess::Running)
            return;
        display_ = QStringLiteral(":%1").arg(n);
        if (withWindowManager)
            StartWindowManager();
    }
    ~XDisplay() {
        for (QProcess* p : {&wm_, &server_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished();
        }
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // Empty when there is no display.
    const QString& Display() const { return display_; }

    // Starts the window manager on the running display, as one that starts after the programs on it;
    // false when there is no display or no openbox, or it runs already.
    bool StartWindowManager() {
        const QString openbox = QStandardPaths::findExecutable("openbox");
        if (display_.isEmpty() || openbox.isEmpty() || wm_.state() != QProcess::NotRunning)
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        wm_.setProcessEnvironment(env);
        wm_.start(openbox, {});
        return wm_.waitForStarted();
    }

private:
    QProcess server_;
    QProcess wm_;
    QString display_;
};

} // namespace testsupport
