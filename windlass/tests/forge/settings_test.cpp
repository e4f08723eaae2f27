/*
 * Checks that an installer made from a loader kind and a version text keeps both and takes its
 * folders from the default settings.
 */
#include <gtest/gtest.h>

#include "forge/settings.hpp"

namespace windlass::forge {
namespace {

TEST(ForgeInstaller, NamesTheLoaderVersionOverDefaultSettings) {
    const ForgeInstaller installer = ForgeInstaller::make(LoaderKind::NeoForge, "47.4.28");
    const auto* name = installer.loader_version.get_if<LoaderVersion::Name>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->version, "47.4.28");
    EXPECT_EQ(installer.loader_kind, LoaderKind::NeoForge);
    // The numbers are fixed as well as the names, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(LoaderKind::Forge), 0);
    EXPECT_EQ(static_cast<int>(LoaderKind::NeoForge), 1);

    // Every root below the default main directory, or bare relative names without one.
    const std::filesystem::path main = base::default_main_dir().value_or(std::filesystem::path());
    // The expected roots are built from the same default folder, so the test passes on machines
    // with and without one.
    EXPECT_EQ(installer.mojang.main_root, main);
    EXPECT_EQ(installer.mojang.versions_root, main / "versions");
    EXPECT_EQ(installer.mojang.libraries_root, main / "libraries");
    EXPECT_EQ(installer.mojang.assets_root, main / "assets");
    EXPECT_EQ(installer.mojang.jvm_root, main / "jvm");
    EXPECT_EQ(installer.mojang.bin_root, main / "bin");
    EXPECT_TRUE(installer.mojang.authlib_upgrade);
}

}  // namespace
}  // namespace windlass::forge
