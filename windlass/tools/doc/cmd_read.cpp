/*
 * Opens a file, wraps it in a byte stream and hands it to the reader that the kind selects. The
 * value read is dropped: just success or the error's text reaches the output. A file that cannot
 * be opened gives 1, the same status as a document that fails to read.
 */
#include <fmt/format.h>

#include <expected>

#include "base/asset_index.hpp"
#include "base/jvm_manifest.hpp"
#include "base/version_read.hpp"
#include "commands.hpp"
#include "forge/install_profile.hpp"
#include "json/stream.hpp"
#include "moj/manifest.hpp"
#include "platform/file.hpp"

namespace windlass::tools {
namespace {

template <class T>
int report(const std::expected<T, json::JsonPathError>& result) {
    if (!result) {
        fmt::print("{}\n", result.error().text());
        return 1;
    }
    fmt::print("ok\n");
    return 0;
}

// The readers return different value types but share one error type, which is why report is a
// template. The names here must match the list that main accepts for KIND.
int read_kind(const std::string& kind, json::ByteStream& in) {
    if (kind == "version") return report(base::read_version_metadata(in));
    if (kind == "asset-index") return report(base::read_asset_index(in));
    if (kind == "version-manifest") return report(moj::read_mojang_manifest(in));
    if (kind == "jvm-index") return report(base::read_jvm_meta_manifest(in));
    if (kind == "jvm-manifest") return report(base::read_jvm_manifest(in));
    if (kind == "modern-profile") return report(forge::read_modern_install_profile(in));
    if (kind == "legacy-profile") return report(forge::read_legacy_install_profile(in));
    fmt::print(stderr, "unknown kind: {}\n", kind);
    return 2;
}

}  // namespace

int run_read(const std::string& kind, const std::string& file) {
    auto opened = platform::File::open(file, platform::OpenMode::Read);
    if (!opened) {
        fmt::print("{}\n", opened.error().message());
        return 1;
    }
    json::FileStream stream(*opened);
    return read_kind(kind, stream);
}

}  // namespace windlass::tools
