// The vendor's and the loader's real documents, read from files as the
// installers read them.

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <string>

#include "../support/json_test.hpp"
#include "base/asset_index.hpp"
#include "base/jvm_manifest.hpp"
#include "forge/install_profile.hpp"
#include "moj/manifest.hpp"

namespace windlass {
namespace {

// The build must define this macro as the folder that holds the documents.
const std::filesystem::path kReal = WINDLASS_REAL_FIXTURES;

// Reads `relative` below the real documents with `reader`.
template <class Reader>
auto read_real(const char* relative, Reader reader) {
    return test_support::read_file_with(kReal / relative, reader);
}

TEST(RealDocuments, VersionManifest) {
    auto manifest = read_real("mojang/version_manifest_v2.json", moj::read_mojang_manifest);
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->latest, (moj::MojangManifestLatest{"1.21.1", "24w34a"}));
    EXPECT_EQ(manifest->versions.size(), 766u);
    // Looked up by id, so the position in the list does not matter.
    auto found = std::find_if(manifest->versions.begin(), manifest->versions.end(),
                              [](const auto& v) { return v.id == "1.20.1"; });
    // Must stop the test, because the iterator is dereferenced below.
    ASSERT_NE(found, manifest->versions.end());
    EXPECT_EQ(found->type, base::VersionType::Release);
    EXPECT_EQ(found->download.sha1,
              json::parse_sha1_hex("71c8a461b96192d82002e2c448d648fad81897d0"));
    EXPECT_EQ(found->release_time, (json::DateTime{2023, 6, 12, 13, 25, 51, 0, 0}));
}

TEST(RealDocuments, AssetIndexes) {
    struct Case {
        const char* file;
        std::size_t objects;
        // True for just the pre-1.6 index, so a reader that always gave the default would fail one
        // of the rows.
        bool map_to_resources;
    } cases[] = {{"mojang/assets/indexes/5.json", 3586, false},
                 {"mojang/assets/indexes/pre-1.6.json", 749, true},
                 {"mojang/assets/indexes/1.7.10.json", 686, false}};
    for (const Case& c : cases) {
        auto index = read_real(c.file, base::read_asset_index);
        ASSERT_TRUE(index) << c.file << ": " << index.error().text();
        EXPECT_EQ(index->objects.size(), c.objects) << c.file;
        EXPECT_EQ(index->map_to_resources, c.map_to_resources) << c.file;
    }
}

TEST(RealDocuments, JavaRuntimeIndex) {
    auto index = read_real("mojang/java-runtime/all.json", base::read_jvm_meta_manifest);
    ASSERT_TRUE(index) << index.error().text();
    EXPECT_EQ(index->size(), 8u);
    // This platform lists its components with empty build lists. They must be kept as empty and
    // not cause an error.
    for (const auto& [component, builds] : index->at("gamecore"))
        EXPECT_TRUE(builds.empty()) << component;
    const auto& gamma = index->at("windows-x64").at("java-runtime-gamma").at(0);
    EXPECT_EQ(gamma.version.name, "17.0.15");
    EXPECT_EQ(gamma.manifest.size, 148571u);
    EXPECT_EQ(gamma.manifest.sha1,
              json::parse_sha1_hex("89ce85ccb518c62e18b4b58d63399ba2d9611426"));
}

TEST(RealDocuments, InstallProfiles) {
    auto modern =
        read_real("forge/1.20.1-47.4.23/install_profile.json", forge::read_modern_install_profile);
    ASSERT_TRUE(modern) << modern.error().text();
    EXPECT_EQ(modern->minecraft, "1.20.1");
    EXPECT_EQ(modern->json, "/version.json");
    EXPECT_FALSE(modern->path);
    EXPECT_EQ(modern->data.size(), 13u);
    EXPECT_EQ(modern->libraries.size(), 36u);
    // Asserted, not just expected, because entries 0 and 3 are read next.
    ASSERT_EQ(modern->processors.size(), 10u);
    EXPECT_EQ(modern->processors[0].sides, std::vector{forge::InstallSide::Server});
    // Sides missing from the document stay unset. Reading them as an empty list would make the
    // runner skip the processor.
    EXPECT_EQ(modern->processors[3].sides, std::nullopt);

    auto legacy = read_real("forge/1.7.10-10.13.4.1614-1.7.10/install_profile.json",
                            forge::read_legacy_install_profile);
    ASSERT_TRUE(legacy) << legacy.error().text();
    EXPECT_EQ(legacy->install.file_path, "forge-1.7.10-10.13.4.1614-1.7.10-universal.jar");
    EXPECT_EQ(legacy->version_info.id, "1.7.10-Forge10.13.4.1614-1.7.10");
    EXPECT_EQ(legacy->version_info.libraries.size(), 18u);

    // The document carries no marker of its form: the wrong reader misses a field.
    auto crossed =
        read_real("forge/1.20.1-47.4.23/install_profile.json", forge::read_legacy_install_profile);
    ASSERT_FALSE(crossed);
    EXPECT_EQ(crossed.error().cause.message(), "missing field `install`");
}

}  // namespace
}  // namespace windlass
