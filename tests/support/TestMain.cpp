#include "support/TestSupport.h"

#include "core/dialogs/GermanQtTexts.h"
#include "platform/system/AppTitle.h"
#include "platform/ui/ButtonKeys.h"
#include "platform/ui/FileDialogList.h"
#include "platform/ui/PopupKeys.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTranslator>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

// Every test executable gets a QApplication on the offscreen platform, so widget tests need no screen.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The user's settings, data and lock files stay untouched, and test executables running side by side
    // share none of them: each runs in a home of its own before anything reads the environment.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/azu-test-home-XXXXXX"));
    if (!home.isValid() || !testsupport::UseHomeForTests(home.path())) {
        std::fputs("cannot make a home folder for the tests\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    // The tests run under the program's own name, as Qt sees it where it names something after it.
    QApplication::setApplicationName(sys::ApplicationTitle());
    // Tests see Qt's texts and locale as the program sets them up.
    const std::unique_ptr<QTranslator> germanQtTexts = InstallGermanQtTexts();
    // Enter on a focused button presses it, as in the program.
    ui::InstallButtonKeys(&app);
    ui::InstallFileDialogListGuard(&app);
    ui::InstallPopupEscapeKey(&app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
