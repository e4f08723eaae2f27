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
#include "platform/file.hpp"

namespace windlass {
namespace {

const std::filesystem::path kData = WINDLASS_TEST_DATA;

// Reads the file `name` of the test data with `reader`, as the installers read files.
template <class Reader>
auto read_data(const char* name, Reader reader)
    -> decltype(reader(std::declval<json::ByteStream&>())) {
    auto file = platform::File::open(kData / name, platform::OpenMode::Read);
    if (!file) {
        ADD_FAILURE() << name << ": " << file.error().message();
        return std::unexpected(json::JsonPathError{{}, json::Error(file.error().message())});
    }
    json::FileStream stream(*file);
    return reader(stream);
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
