/*
 * Checks how a release string is cut down to three dotted numbers, first on fixed strings, then on
 * the version of the running system, which goes back through the same parser to prove its form.
 */
#include "platform/os_version.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace windlass::platform {
namespace {

TEST(OsVersion, TakesLeadingDottedNumbersOfRelease) {
    // Parsing stops at the first part that is not a number, and absent parts become 0: "6..1"
    // stops at the empty second part and gives 6.0.0. Without a leading digit there is no version.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"6.1.0-18-amd64", "6.1.0"},
        {"5.15.153.1-microsoft-standard-WSL2", "5.15.153"},
        {"10.0.19045", "10.0.19045"},
        {"6.1", "6.1.0"},
        {"6", "6.0.0"},
        {"6.1-rc2", "6.1.0"},
        {"4.", "4.0.0"},
        {"6..1", "6.0.0"},
        {"", std::nullopt},
        {"v6.1.0", std::nullopt},
        {"-6.1", std::nullopt},
    };
    for (const auto& [release, expected] : cases) {
        EXPECT_EQ(version_from_release(release), expected) << "release: " << release;
    }
}

TEST(OsVersion, RunningSystemGivesThreeNumbers) {
    const std::optional<std::string> version = os_version_text();
    ASSERT_TRUE(version.has_value());
    const std::optional<std::string> again = version_from_release(*version);
    EXPECT_EQ(again, version) << "not of the form major.minor.build: " << *version;
#ifdef _WIN32
    // The real version, not the 6.2 that a manifest-less program is told.
    EXPECT_NE(version->rfind("6.2.", 0), 0u) << *version;
#endif
}

}  // namespace
}  // namespace windlass::platform
