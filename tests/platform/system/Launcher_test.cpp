#include "platform/system/Launcher.h"
#include "platform/system/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A folder of programs that is the whole search path, and an empty data home without desktop entries.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousStarter_ = sys::SetProgramStarter([this](const sys::LaunchRequest& r) {
            started_.push_back(r);
            return true;
        });
        previousOpener_ = sys::SetUrlOpener([this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        sys::SetProgramStarter(previousStarter_);
        sys::SetUrlOpener(previousOpener_);
    }
    // An executable script in the search path; answers its path.
    QString Program(const QString& name, const QByteArray& script = "#!/bin/sh\n") {
        const QString path = tmp_.file("bin/" + name);
        testsupport::WriteFile(path, script);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

    testsupport::TempFolder tmp_;
    ScopedEnv path_{"PATH", tmp_.path() + "bin"};
    ScopedEnv dataHome_{"XDG_DATA_HOME", tmp_.path() + "share"};
    ScopedEnv dataDirs_{"XDG_DATA_DIRS", tmp_.path() + "none"};
    ScopedEnv browser_{"BROWSER", std::nullopt};
    std::vector<sys::LaunchRequest> started_;
    std::vector<QUrl> opened_;

private:
    sys::ProgramStarter previousStarter_;
    sys::UrlOpener previousOpener_;
};

const QUrl kPage = QUrl::fromLocalFile("/opt/Hilfe mit Leerzeichen/AZUw.html");

QUrl WithSection(QUrl url, const QString& section) {
    url.setFragment(section);
    return url;
}

TEST_F(LauncherTest, TheBrowserVariableNamesTheBrowser) {
    const QString program = Program("surfer");
    ScopedEnv browser("BROWSER", QString("surfer --new-window %s:other"));
    const sys::LaunchRequest found = sys::DesktopBrowser();
    EXPECT_EQ(found.program, program);
    EXPECT_EQ(found.arguments, QStringList{"--new-window"}) << "the address takes the place of %s";
    ASSERT_TRUE(sys::OpenInBrowser(WithSection(kPage, "h2015")));
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, program);
    ASSERT_EQ(started_[0].arguments.size(), 2);
    const QUrl asked(started_[0].arguments[1]);
    EXPECT_EQ(asked.toLocalFile(), kPage.toLocalFile()) << "the address is one argument, spaces and all";
    EXPECT_EQ(asked.fragment(), "h2015") << "the section reaches the browser";
    EXPECT_TRUE(opened_.empty());
}

TEST_F(LauncherTest, TheDesktopsDefaultBrowserComesFromItsDesktopEntry) {
    Program("xdg-mime", "#!/bin/sh\necho surfer.desktop\n");
    const QString program = Program("surfer");
    testsupport::WriteFile(tmp_.file("share/applications/surfer.desktop"),
                           "[Desktop Entry]\nName=Surfer\nExec=surfer --private %U\n\n[Desktop Action new]\n"
                           "Exec=surfer --other\n");
    const sys::LaunchRequest found = sys::DesktopBrowser();
    EXPECT_EQ(found.program, program);
    EXPECT_EQ(found.arguments, QStringList{"--private"}) << "field codes dropped";
}

TEST_F(LauncherTest, WithoutABrowserTheDesktopOpensTheAddress) {
    ScopedEnv browser("BROWSER", QString("missing-browser"));
    EXPECT_TRUE(sys::DesktopBrowser().program.isEmpty());
    EXPECT_TRUE(sys::OpenInBrowser(kPage));
    EXPECT_TRUE(started_.empty());
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], kPage);
    // A fallback the system has: x-www-browser.
    const QString program = Program("x-www-browser");
    EXPECT_EQ(sys::DesktopBrowser().program, program);
}

} // namespace
