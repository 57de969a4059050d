#include "platform/system/Version.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

QString Text(const std::optional<sys::ProductVersion>& v) {
    return v ? QString("%1.%2.%3.%4").arg(v->major).arg(v->minor).arg(v->release).arg(v->build) : "none";
}

} // namespace

TEST(Version, TheExecutableCarriesTheProjectVersion) {
    EXPECT_EQ(Text(sys::ExeProductVersion()), AZU_PROJECT_VERSION);
}

TEST(Version, TestsCanReplaceTheVersionAndGetTheBuiltOneBack) {
    sys::SetExeVersionForTest(sys::ProductVersion{2, 19, 10, 3});
    EXPECT_EQ(Text(sys::ExeProductVersion()), "2.19.10.3");
    sys::SetExeVersionForTest(std::nullopt);
    EXPECT_EQ(Text(sys::ExeProductVersion()), "none") << "an executable without version";
    sys::ResetExeVersionForTest();
    EXPECT_EQ(Text(sys::ExeProductVersion()), AZU_PROJECT_VERSION);
}
