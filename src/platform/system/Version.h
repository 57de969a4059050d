#pragma once

#include <QtGlobal>
#include <optional>

// The product version of the executable, as the build sets it (AZU_VERSION_MAJOR ... AZU_VERSION_BUILD).
namespace sys {

struct ProductVersion {
    quint16 major = 0;
    quint16 minor = 0;
    quint16 release = 0;
    quint16 build = 0;
};

// Nothing when the executable carries no version.
std::optional<ProductVersion> ExeProductVersion();

// Tests replace the built version; std::nullopt stands for an executable without version.
void SetExeVersionForTest(std::optional<ProductVersion> version);
// Back to the built version.
void ResetExeVersionForTest();

} // namespace sys
