#include "app/ScriptedInput.h"
#include "core/dialogs/AboutSplash.h"
#include "core/dialogs/GermanQtTexts.h"
#include "core/dialogs/Help.h"
#include "core/model/DmAZU.h"
#include "core/model/PathRec.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/base/ScopeGuard.h"
#include "platform/system/AppTitle.h"
#include "platform/system/InstanceLock.h"
#include "platform/system/ProgramFolders.h"
#include "platform/ui/Activation.h"
#include "platform/ui/ButtonKeys.h"
#include "platform/ui/FileDialogList.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/PopupKeys.h"
#include "shell/FmMainAZU.h"

#include <QApplication>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <memory>

namespace {

// An exception that leaves an event handler ends in the default error box; the message loop keeps running.
class TAzuApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const AppException& e) {
            ui::ShowErrorBox(e.message());
        } catch (const std::exception& e) {
            ui::ShowErrorBox(QString::fromLocal8Bit(e.what()));
        }
        return false;
    }
};

// Writes "ready" to standard output once `window` has opened its data folder: after its first activation
// or its first showing, whichever comes first (a display without a window manager activates nothing).
class ReadySignal : public QObject {
public:
    explicit ReadySignal(QWidget& window) : window_(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_ || watched != &window_)
            return false;
        if (event->type() == QEvent::ActivationChange) {
            done_ = true;
            // Queued, so the window's own handling of the activation comes first.
            QTimer::singleShot(0, this, [] { Say(); });
        } else if (event->type() == QEvent::Show) {
            done_ = true;
            // The window queues its opening when it handles the showing, after this filter: queued twice,
            // the line comes after that.
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [] { Say(); }); });
        }
        return false;
    }

private:
    static void Say() {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
    }

    QWidget& window_;
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv) {
    TAzuApplication app(argc, argv);
    // Qt's own buttons and dialogs speak German like the rest of the program, from the first message on.
    const std::unique_ptr<QTranslator> germanQtTexts = InstallGermanQtTexts();
    // Enter on a focused button presses it, in every window.
    ui::InstallButtonKeys(&app);
    // The completion list of a file dialog closes with its dialog.
    ui::InstallFileDialogListGuard(&app);
    // Escape on an open drop-down closes its list, nothing else.
    ui::InstallPopupEscapeKey(&app);
    // A window that closes hands the keyboard back to its opener, also without a window manager.
    ui::InstallKeyboardBackToOpener(&app);

    // The program's folders and kind come first: everything after reads them.
    InitPathRec(sys::ExecutablePath());
    // The data module DmAZU and, after it, the tax context YContext are created here, before the instance
    // guard, so a second instance runs their start-up work as well. A failure of their start-up work is
    // shown; the instances exist anyway, without data folder or with the built-in rates.
    const ScopeGuard freeSingleInstances([] {
        FreeYContext();
        FreeDmAZU();
    });
    try {
        CreateDmAZU();
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
    try {
        CreateYContext();
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }

    // One instance per user session.
    sys::InstanceLock mutex(QStringLiteral("zarnWERK_AZU"));
    if (!mutex.Acquired()) {
        ui::ShowMessage({ui::MsgType::Error, QStringLiteral("Programm \"AZUw\" läuft bereits"),
                         QStringLiteral("AZUw"), ui::BtnOk, ui::BtnOk, std::nullopt});
        return 0;
    }

    // The splash's first showing runs the new-version check.
    auto splash = std::make_unique<TAboutSplash>();
    splash->SetLabelText(QStringLiteral("  AZUw.EXE"));
    splash->show();
    QApplication::processEvents();
    if (!splash->Shown())
        return 0;

    QApplication::setApplicationName(sys::ApplicationTitle());
    InstallHelpKey(&app);
    TFmMainAZU fmMainAZU;
    splash.reset();
    // Tests that start the program wait for this line instead of guessing how long a start takes: it comes
    // once the main window is up and has opened the data folder. Such a test also works the program through
    // its standard input. Made before the window shows, so its showing is seen.
    std::unique_ptr<ReadySignal> readySignal;
    std::unique_ptr<ScriptedInput> scriptedInput;
    if (qEnvironmentVariableIsSet("AZU_READY_SIGNAL")) {
        readySignal = std::make_unique<ReadySignal>(fmMainAZU);
        scriptedInput = std::make_unique<ScriptedInput>();
    }
    fmMainAZU.show();
    return app.exec();
}
