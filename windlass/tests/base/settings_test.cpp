/*
 * Checks the default game folder and the roots that BaseInstaller derives from a main root. The
 * default may be absent when the platform gives no roaming folder, so the tests accept both
 * outcomes and compare against the platform's own answer.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/settings.hpp"
#include "platform/known_folders.hpp"

namespace windlass::base {
namespace {

namespace fs = std::filesystem;

TEST(DefaultMainDir, IsTheRoamingFolderJoinedWithDotMinecraftComputedOnce) {
    const auto roaming = platform::roaming_app_data();
    const auto& dir = default_main_dir();
    if (roaming) {
        ASSERT_TRUE(dir);
        EXPECT_EQ(*dir, *roaming / ".minecraft");
    } else {
        EXPECT_FALSE(dir);
    }
    // Concurrent first callers all see the one value.
    std::vector<const std::optional<fs::path>*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot and the vector does not grow, so no lock is needed. The
    // joins below must finish before the slots are read.
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = &default_main_dir(); });
    for (auto& thread : threads)
        thread.join();
    for (auto* value : seen)
        EXPECT_EQ(value, &dir);
}

TEST(BaseInstaller, PutsEveryRootBelowTheMainRoot) {
    const BaseInstaller installer(fs::path("/game"));
    EXPECT_EQ(installer.main_root, fs::path("/game"));
    EXPECT_EQ(installer.versions_root, fs::path("/game/versions"));
    EXPECT_EQ(installer.libraries_root, fs::path("/game/libraries"));
    EXPECT_EQ(installer.assets_root, fs::path("/game/assets"));
    EXPECT_EQ(installer.jvm_root, fs::path("/game/jvm"));
    EXPECT_EQ(installer.bin_root, fs::path("/game/bin"));
    EXPECT_EQ(installer.version_id, "");
    EXPECT_FALSE(installer.launcher_name || installer.launcher_version);
    // A non-null pointer means that SystemFirst is the alternative currently held.
    EXPECT_NE(installer.jvm_selection.get_if<JvmSelection::SystemFirst>(), nullptr);
    EXPECT_FALSE(installer.check_asset_digests || installer.check_library_digests ||
                 installer.check_jvm_digests);
}

TEST(BaseInstaller, WithoutAMainDirTheRootsAreBareRelativeNames) {
    // The braces matter: with parentheses this line would declare a function instead of an object.
    const BaseInstaller installer{fs::path()};
    EXPECT_TRUE(installer.main_root.empty());
    // Joining a name to an empty path adds no separator, so the root is relative to the working
    // directory.
    EXPECT_EQ(installer.versions_root, fs::path("versions"));
    EXPECT_EQ(installer.bin_root, fs::path("bin"));
}

TEST(BaseInstaller, DefaultsToTheDefaultMainDir) {
    EXPECT_EQ(BaseInstaller().main_root, default_main_dir().value_or(fs::path()));
}

}  // namespace
}  // namespace windlass::base
