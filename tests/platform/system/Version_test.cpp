#include "platform/system/Version.h"

#include <gtest/gtest.h>

TEST(Version, TheBuildSetsTheVersionAndTestsCanReplaceIt) {
    auto built = sys::ExeProductVersion();
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->major, AZU_VERSION_MAJOR);
    EXPECT_EQ(built->minor, AZU_VERSION_MINOR);
    EXPECT_EQ(built->release, AZU_VERSION_PATCH);
    EXPECT_EQ(built->build, AZU_VERSION_BUILD);

    sys::SetExeVersionForTest(sys::ProductVersion{2, 19, 10, 3});
    auto replaced = sys::ExeProductVersion();
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->minor, 19);
    EXPECT_EQ(replaced->release, 10);

    sys::SetExeVersionForTest(std::nullopt);
    EXPECT_FALSE(sys::ExeProductVersion().has_value()) << "an executable without version";

    sys::ResetExeVersionForTest();
    EXPECT_EQ(sys::ExeProductVersion()->build, AZU_VERSION_BUILD);
}
