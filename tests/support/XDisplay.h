#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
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
        const QString openbox = QStandardPaths::findExecutable("openbox");
        if (xvfb.isEmpty() || (withWindowManager && openbox.isEmpty()))
            return;
        // both end with the test also when it is killed
        for (QProcess* p : {&server_, &wm_})
            p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        for (int n = 100 + int(QCoreApplication::applicationPid() % 400); n < 1000; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            server_.start(xvfb,
                          {QStringLiteral(":%1").arg(n), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
            if (!server_.waitForStarted())
                return;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            for (int i = 0; i < 100 && server_.state() == QProcess::Running && !QFileInfo::exists(socket);
                 ++i)
                QThread::msleep(50);
            if (server_.state() != QProcess::Running) // the number was taken after all
                continue;
            display_ = QStringLiteral(":%1").arg(n);
            if (!withWindowManager)
                return;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DISPLAY", display_);
            wm_.setProcessEnvironment(env);
            wm_.start(openbox, {});
            wm_.waitForStarted();
            return;
        }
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

private:
    QProcess server_;
    QProcess wm_;
    QString display_;
};

} // namespace testsupport
