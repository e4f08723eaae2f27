#include <array>

#include "base/error.hpp"
#include "forge/error.hpp"
#include "forge/processors.hpp"
#include "platform/path_text.hpp"
#include "zip/archive.hpp"

namespace windlass::forge {

std::expected<std::optional<std::string>, ForgeError> read_manifest_main_class(
    const std::filesystem::path& jar) {
    auto archive = zip::Archive::open(jar);
    if (!archive) {
        return std::unexpected(ForgeError(
            base::BaseError::internal(std::move(archive.error()), platform::path_text(jar))));
    }
    auto index = archive->find("META-INF/MANIFEST.MF");
    if (!index) return std::nullopt;
    auto reader = archive->open_entry(*index);
    if (!reader) return std::nullopt;
    // Read line by line: a signed jar's manifest lists a digest for every entry and can
    // be far larger than its first lines.
    ManifestSearch search;
    std::array<char, 8192> buffer;
    for (;;) {
        auto got = reader->read_bytes(buffer.data(), buffer.size());
        if (!got) return std::nullopt;
        if (*got == 0) return search.finish();
        if (!search.push(std::string_view(buffer.data(), *got))) return search.finish();
    }
}

}  // namespace windlass::forge
