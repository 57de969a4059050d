#pragma once

#include "core/model/PathRec.h"
#include "platform/system/ScopedEnv.h"
#include "platform/system/Version.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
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

// Gives the program folder a list folder of its own, a copy of the lists the program found (the build's or
// the installation's), and points the program at it as its start would: a test that changes a list changes
// its own copy, never the files the build ships.
inline void UseOwnListFolder() {
    const QString own = PathRec.ProgDir + "LIST/";
    const QDir found(PathRec.ListDir);
    QDir().mkpath(own);
    if (QDir(own).canonicalPath() != found.canonicalPath())
        for (const QString& name : found.entryList(QDir::Files))
            QFile::copy(found.filePath(name), own + name);
    PathRec.ListDir = own;
}

// The same installation for a fixture that derives from another one: construct it first, it calls
// InitPathRec at once, so the program's settings files go into its folder.
struct InstalledProgram {
    testsupport::TempFolder tmp;
    ScopedEnv home{"AZU_HOME", tmp.path() + "home"};
    ScopedEnv config{"AZU_CONFIG_HOME", tmp.path() + "config"};
    InstalledProgram() { InitPathRec(tmp.path() + "bin/AZUw"); }
};
