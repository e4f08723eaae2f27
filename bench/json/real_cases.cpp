// The real documents through the typed readers: the 1.20.1 asset index and version
// document of the game vendor, and its version manifest.

#include <fstream>
#include <sstream>

#include "base/asset_index.hpp"
#include "base/version_read.hpp"
#include "bench_cases.hpp"
#include "moj/manifest.hpp"

namespace windlass::bench {
namespace {

// On failure the text is empty and `reason` holds the full path, which the benchmark prints as the
// missing file. On success `reason` is left alone.
std::string load(const std::string& relative, std::string& reason) {
    std::string path = std::string(WINDLASS_REAL_FIXTURES) + "/" + relative;
    // Binary mode keeps the bytes as they are on disk, with no line ends translated, so the size
    // used for MB/s is the file's own.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = path;
        return {};
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

template <auto Reader>
Case real_case(std::string name, const std::string& relative) {
    Case c{std::move(name), {}, {}, nullptr};
    // The file is read once, here, so no disk time enters the measurement. The reader is set even
    // when loading failed; the benchmark tests for empty bytes before it calls it.
    c.bytes = load(relative, c.missing_reason);
    c.read = [](const std::string& bytes) {
        json::MemoryStream stream(bytes);
        return Reader(stream).has_value();
    };
    return c;
}

}  // namespace

std::vector<Case> real_cases() {
    std::vector<Case> all;
    all.push_back(
        real_case<base::read_asset_index>("asset index 5.json", "mojang/assets/indexes/5.json"));
    all.push_back(real_case<base::read_version_metadata>("version 1.20.1.json",
                                                         "mojang/versions/1.20.1.json"));
    all.push_back(real_case<moj::read_mojang_manifest>("version_manifest_v2.json",
                                                       "mojang/version_manifest_v2.json"));
    return all;
}

}  // namespace windlass::bench
