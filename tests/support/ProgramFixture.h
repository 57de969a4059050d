#pragma once

#include "core/model/PathRec.h"
#include "platform/system/ScopedEnv.h"
#include "platform/system/Version.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// A program installed in a temporary folder: AZU_HOME is <tmp>/home, the registry store lives in
// <tmp>/config, the executable is <tmp>/bin/<name>.
class ProgramFixture : public ::testing::Test {
protected:
    testsupport::TempFolder tmp_;
    ScopedEnv home_{"AZU_HOME", tmp_.path() + "home"};
    ScopedEnv config_{"AZU_CONFIG_HOME", tmp_.path() + "config"};

    void StartAs(const QString& exeName) { InitPathRec(tmp_.path() + "bin/" + exeName); }
    QString Home(const QString& rel = {}) const { return tmp_.path() + "home/" + rel; }
    QString StoreFile() const { return tmp_.path() + "config/registry.ini"; }

    void SetUp() override { StartAs("AZUw"); }
    void TearDown() override { sys::ResetExeVersionForTest(); }
};

// The same installation for a fixture that derives from another one: construct it first, it calls
// InitPathRec at once, so the program's settings files go into its folder.
struct InstalledProgram {
    testsupport::TempFolder tmp;
    ScopedEnv home{"AZU_HOME", tmp.path() + "home"};
    ScopedEnv config{"AZU_CONFIG_HOME", tmp.path() + "config"};
    InstalledProgram() { InitPathRec(tmp.path() + "bin/AZUw"); }
};
