#include "platform/settings/RegistryStore.h"
#include "platform/system/InstanceLock.h"
#include "platform/system/ProgramFolders.h"
#include "platform/system/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The home folder of the account, whatever HOME says.
QString AccountHome() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? QDir::cleanPath(QFile::decodeName(pw->pw_dir)) : QString();
}

} // namespace

// Every test executable runs in a home of its own (tests/support/TestMain.cpp): the registry store, the
// data and runtime folders and whatever else the program finds through HOME or the XDG variables lie in
// it, never in the user's folders, even when a test drops the program's own variable.
TEST(TestHome, NoFolderOfTheProgramLiesInTheUsersHome) {
    const QString home = testsupport::TestHome();
    ASSERT_FALSE(home.isEmpty());
    ASSERT_NE(home, AccountHome());
    std::vector<std::pair<const char*, QString>> paths = {
        {"registry store", settings::RegistryStore::DefaultFilePath()},
        {"data home", sys::UserDataHome()},
        {"menu entries", sys::ProgramsFolder()},
        {"desktop", sys::DesktopFolder()},
        {"lock folder", sys::InstanceLock::RuntimeFolder()},
        {"home", QDir::homePath()},
    };
    {
        ScopedEnv azu("AZU_CONFIG_HOME", std::nullopt);
        paths.push_back({"registry store by XDG_CONFIG_HOME", settings::RegistryStore::DefaultFilePath()});
        ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
        paths.push_back({"registry store by HOME", settings::RegistryStore::DefaultFilePath()});
    }
    const QStringList forbidden = {AccountHome() + "/.config/zarnWERK",
                                   AccountHome() + "/.local/share/zarnWERK"};
    for (const auto& [what, path] : paths) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(QDir::cleanPath(path).startsWith(home)) << path.toStdString();
        for (const QString& folder : forbidden)
            EXPECT_FALSE(QDir::cleanPath(path).startsWith(folder)) << path.toStdString();
    }
}
