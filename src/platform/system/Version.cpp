#include "platform/system/Version.h"

namespace sys {
namespace {

struct Override {
    bool active = false;
    std::optional<ProductVersion> version;
};

Override& TestVersion() {
    static Override v;
    return v;
}

} // namespace

std::optional<ProductVersion> ExeProductVersion() {
    if (TestVersion().active)
        return TestVersion().version;
    return ProductVersion{AZU_VERSION_MAJOR, AZU_VERSION_MINOR, AZU_VERSION_PATCH, AZU_VERSION_BUILD};
}

void SetExeVersionForTest(std::optional<ProductVersion> version) {
    TestVersion() = {true, version};
}

void ResetExeVersionForTest() {
    TestVersion() = {};
}

} // namespace sys
