#pragma once

#include "support/TestSupport.h"
#include "support/XDisplay.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/prctl.h>

namespace testsupport {

// Keys typed as a user types them: a virtual X display with a window manager, a program started on it, and
// keys sent through the X server (xdotool), so they take the road a real key takes: to the window that has
// the keyboard, through the window manager's focus and the program's popups and grabs. The offscreen
// platform hands a key straight to a widget and hides every fault of focus.
//
// Waits are on conditions (a window active, an answer given), each with a generous limit, since a loaded
// machine is slow; the limit is a failure, never a result.
class XTyping {
public:
    static constexpr int kWaitMs = 60000;  // for a window, a focus, an answer
    static constexpr int kKeyDelayMs = 40; // between two keys of one group
    static constexpr int kSettleMs = 150;  // after a group of keys, before the next look

    // Without a window manager (`withWindowManager` false) until StartWindowManager starts one.
    explicit XTyping(bool withWindowManager = true)
        : display_(withWindowManager), xdotool_(QStandardPaths::findExecutable("xdotool")) {
        program_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A window shown before the window manager runs is never activated: wait until it answers.
        if (Ok() && withWindowManager)
            WaitUntil([this] { return Xdotool({"get_num_desktops"}).has_value(); });
    }
    ~XTyping() { Stop(); }
    XTyping(const XTyping&) = delete;
    XTyping& operator=(const XTyping&) = delete;

    // Xvfb, openbox and xdotool are there and the display runs: a test skips only when this is false.
    bool Ok() const { return !display_.Display().isEmpty() && !xdotool_.isEmpty(); }
    // What is missing, for the skip message.
    QString Missing() const {
        if (xdotool_.isEmpty())
            return QStringLiteral("no xdotool here");
        return display_.Display().isEmpty() ? QStringLiteral("no Xvfb or openbox here") : QString();
    }
    const QString& Display() const { return display_.Display(); }

    // Starts a window manager now, as one that starts after the programs on the display, and waits until
    // it answers; false when there is none to start.
    bool StartWindowManager() {
        return display_.StartWindowManager() &&
               WaitUntil([this] { return Xdotool({"get_num_desktops"}).has_value(); });
    }

    // The environment of a program on the display: `base` with DISPLAY and the X platform of Qt.
    QProcessEnvironment
    Environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const {
        base.insert("DISPLAY", Display());
        base.insert("QT_QPA_PLATFORM", "xcb");
        return base;
    }

    // Starts `program` on the display with `extra` on top of the test's environment (AZU_HOME,
    // AZU_CONFIG_HOME of the test's own folders, and the like). False when it does not start.
    bool Start(const QString& program, const QStringList& arguments,
               const QMap<QString, QString>& extra = {}) {
        QProcessEnvironment env = Environment();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        program_.setProcessEnvironment(env);
        program_.start(program, arguments);
        return program_.waitForStarted(kWaitMs);
    }
    // The program started by Start (its standard input and output are the test's to use).
    QProcess& Program() { return program_; }

    // Ends the program: it is asked to, then killed when it does not. True when it had ended by itself
    // or ends when asked.
    bool Stop(int waitMs = 10000) {
        if (program_.state() == QProcess::NotRunning)
            return true;
        program_.terminate();
        if (program_.waitForFinished(waitMs))
            return true;
        program_.kill();
        program_.waitForFinished(-1);
        return false;
    }
    // Waits until the program has ended by itself; true when it did within the time.
    bool WaitForEnd(int waitMs = kWaitMs) {
        return program_.state() == QProcess::NotRunning || program_.waitForFinished(waitMs);
    }

    // xdotool with `arguments` on the display: its output, trimmed; nothing when it fails.
    std::optional<QString> Xdotool(const QStringList& arguments, int waitMs = 20000) const {
        if (!Ok())
            return std::nullopt;
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(xdotool_, arguments);
        if (!p.waitForFinished(waitMs)) {
            p.kill();
            p.waitForFinished(-1);
            return std::nullopt;
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The title of the active window; empty when none is active.
    QString ActiveTitle() const { return Xdotool({"getactivewindow", "getwindowname"}).value_or(QString()); }
    // The title of the window that has the keyboard as the X server has it, with or without a window
    // manager (which alone names an active window); empty when no window has it.
    QString KeyboardTitle() const { return Xdotool({"getwindowfocus", "getwindowname"}).value_or(QString()); }

    // Waits until the active window's title matches `titlePattern` (a regular expression, anchored by the
    // caller where it must be); true when it does.
    bool WaitActive(const QString& titlePattern, int waitMs = kWaitMs) const {
        const QRegularExpression title(titlePattern);
        return WaitUntil([&] { return title.match(ActiveTitle()).hasMatch(); }, waitMs);
    }
    // Asks the window manager to activate the window on the screen whose title matches `titlePattern`, as a
    // click on it does; true when one was found.
    bool Activate(const QString& titlePattern) const {
        return Xdotool({"search", "--onlyvisible", "--name", titlePattern, "windowactivate", "--sync"})
            .has_value();
    }
    // Waits until a window whose title matches `titlePattern` is on the screen; true when one is.
    bool WaitVisible(const QString& titlePattern, int waitMs = kWaitMs) const {
        return WaitUntil(
            [&] {
                const auto found = Xdotool({"search", "--onlyvisible", "--name", titlePattern});
                return found && !found->isEmpty();
            },
            waitMs);
    }
    // Waits until no window whose title matches `titlePattern` is on the screen; true when none is.
    bool WaitGone(const QString& titlePattern, int waitMs = kWaitMs) const {
        return WaitUntil(
            [&] {
                const auto found = Xdotool({"search", "--onlyvisible", "--name", titlePattern});
                return !found || found->isEmpty(); // xdotool fails when it finds nothing
            },
            waitMs);
    }

    // Asks `condition` again and again until it holds or the time is up; answers whether it holds.
    static bool WaitUntil(const std::function<bool()>& condition, int waitMs = kWaitMs) {
        const QDeadlineTimer deadline(waitMs);
        for (;;) {
            if (condition())
                return true;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
    }

    // Presses keys one after another, as xdotool names them ("Down", "Return", "Escape", "Page_Down",
    // "space", "ctrl+a", "alt+Return"), into the window that has the keyboard; then lets them settle.
    bool Keys(const QStringList& keys) const {
        QStringList arguments{"key", "--clearmodifiers", "--delay", QString::number(kKeyDelayMs)};
        arguments << keys;
        const bool sent = Xdotool(arguments).has_value();
        Settle();
        return sent;
    }
    // The same with the keys in one text, separated by blanks: Keys("Down Down Return").
    bool Keys(const QString& keys) const { return Keys(keys.split(u' ', Qt::SkipEmptyParts)); }
    // Types `text` character by character into the window that has the keyboard; then lets it settle.
    bool Type(const QString& text) const {
        const bool sent =
            Xdotool({"type", "--clearmodifiers", "--delay", QString::number(kKeyDelayMs), "--", text})
                .has_value();
        Settle();
        return sent;
    }
    // A short pause after a group of keys, so the program has them before the next look. Never the only
    // wait: what must have happened is waited for as a condition.
    static void Settle(int ms = kSettleMs) { QThread::msleep(ulong(ms)); }

private:
    XDisplay display_;
    QString xdotool_;
    QProcess program_;
};

// Asks the program started with StartedProgram (on Display()) `command` until it answers `expected` or the
// time is up; the last answer. The program's commands: see app/ScriptedInput.h ("modal", "state <name>",
// "click <name>", "focus", "text <name>").
inline QString AwaitAnswer(StartedProgram& program, const QString& command, const QString& expected,
                           int waitMs = XTyping::kWaitMs) {
    QString answer;
    XTyping::WaitUntil(
        [&] {
            answer = program.Command(command);
            return answer == expected || answer.isEmpty();
        },
        waitMs);
    return answer;
}

} // namespace testsupport
