// The documents' own readers over small files that put a string where a buffered value
// (an untagged value, a tagged runtime entry, the members kept for a flattened download)
// expects another kind: the error quotes the string it found, and only that.

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <string>

#include "../support/json_test.hpp"
#include "base/jvm_manifest.hpp"
#include "base/version_read.hpp"
#include "forge/install_profile.hpp"
#include "moj/manifest.hpp"

namespace windlass {
namespace {

const std::filesystem::path kData = WINDLASS_TEST_DATA;

template <class Reader>
auto read_data(const char* name, Reader reader) {
    return test_support::read_file_with(kData / name, reader);
}

TEST(DocumentErrors, QuoteTheStringFoundInABufferedValue) {
    using test_support::outcome;
    EXPECT_EQ(
        outcome(read_data("install-profile-data-string.json", forge::read_modern_install_profile)),
        "data: data did not match any variant of untagged enum SomeOrSeq");
    EXPECT_EQ(outcome(read_data("runtime-manifest-downloads-string.json", base::read_jvm_manifest)),
              "files.bin/java: invalid type: string \"a string where the downloads stand\", "
              "expected struct JvmManifestFileDownloads");
    EXPECT_EQ(
        outcome(read_data("version-asset-index-size-string.json", base::read_version_metadata)),
        "assetIndex: invalid type: string \"a string where a size stands\", expected u32");
    EXPECT_EQ(outcome(read_data("version-library-size-string.json", base::read_version_metadata)),
              "libraries[0].downloads.artifact: invalid type: string \"a string where a size "
              "stands\", expected u32");
    EXPECT_EQ(outcome(read_data("version-manifest-size-string.json", moj::read_mojang_manifest)),
              "versions[0]: invalid type: string \"a string where a size stands\", expected u32");
}

}  // namespace
}  // namespace windlass
