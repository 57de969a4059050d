#include "platform/system/Launcher.h"
#include "platform/system/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QDir>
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

// The desktop's opener answers "started" also where it finds nothing to show the address with: without a
// browser found here nothing is started or opened, and the caller can say so.
TEST_F(LauncherTest, WithoutABrowserNothingIsOpened) {
    ScopedEnv browser("BROWSER", QString("missing-browser"));
    Program("xdg-open");
    Program("xdg-mime", "#!/bin/sh\necho gone.desktop\n");
    Program("xdg-settings", "#!/bin/sh\nexit 1\n");
    testsupport::WriteFile(tmp_.file("share/applications/gone.desktop"),
                           "[Desktop Entry]\nName=Gone\nExec=gone-browser %u\n");
    EXPECT_TRUE(sys::DesktopBrowser().program.isEmpty());
    EXPECT_FALSE(sys::OpenInBrowser(kPage));
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(opened_.empty());
}

// Where the desktop finds its browser: each way alone in an otherwise empty search path.
TEST_F(LauncherTest, TheBrowserIsFoundWhereverTheDesktopNamesIt) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, QByteArray>> programs; // name, script
        const char* entry;                                        // desktop entry "surfer.desktop", or none
        const char* expected;                                     // program found, or none
    };
    const QByteArray answers = "#!/bin/sh\n[ \"$3\" = \"%1\" ] && echo surfer.desktop\nexit 0\n";
    const Case cases[] = {
        {"default web browser of the desktop",
         {{"xdg-settings", "#!/bin/sh\n[ \"$2\" = default-web-browser ] && echo surfer.desktop\n"}},
         "Exec=surfer %u",
         "surfer"},
        {"handler of https addresses",
         {{"xdg-mime", QByteArray(answers).replace("%1", "x-scheme-handler/https")}},
         "Exec=surfer %u",
         "surfer"},
        {"handler of http addresses",
         {{"xdg-mime", QByteArray(answers).replace("%1", "x-scheme-handler/http")}},
         "Exec=surfer %u",
         "surfer"},
        {"program of web pages",
         {{"xdg-mime", QByteArray(answers).replace("%1", "text/html")}},
         "Exec=surfer %u",
         "surfer"},
        {"the system's browser", {{"x-www-browser", "#!/bin/sh\n"}}, nullptr, "x-www-browser"},
        {"a known browser", {{"firefox", "#!/bin/sh\n"}}, nullptr, "firefox"},
        {"an entry whose program is missing",
         {{"xdg-settings", "#!/bin/sh\necho surfer.desktop\n"}},
         "Exec=missing-surfer %u",
         nullptr},
        {"a tool that answers no entry",
         {{"xdg-mime", "#!/bin/sh\necho ../../bin/surfer\n"}},
         nullptr,
         nullptr},
        {"only the desktop's opener", {{"xdg-open", "#!/bin/sh\n"}}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(tmp_.file("bin")).removeRecursively();
        QDir(tmp_.file("share")).removeRecursively();
        for (const auto& [name, script] : c.programs)
            Program(name, script);
        if (c.entry) {
            Program("surfer");
            testsupport::WriteFile(tmp_.file("share/applications/surfer.desktop"),
                                   QByteArray("[Desktop Entry]\nName=Surfer\n") + c.entry + "\n");
        }
        started_.clear();
        const sys::LaunchRequest found = sys::DesktopBrowser();
        EXPECT_EQ(found.program, c.expected ? tmp_.file(QString("bin/") + c.expected) : QString());
        EXPECT_EQ(sys::OpenInBrowser(kPage), c.expected != nullptr);
        EXPECT_EQ(started_.size(), c.expected ? 1u : 0u);
        EXPECT_TRUE(opened_.empty());
    }
}

} // namespace
