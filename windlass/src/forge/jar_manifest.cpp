#include "base/error.hpp"
#include "forge/error.hpp"
#include "forge/processors.hpp"
#include "platform/path_text.hpp"
#include "zip/archive.hpp"

namespace windlass::forge {

namespace {

// A manifest is a few lines; more than this is no manifest worth reading.
constexpr std::uint64_t kMaxManifestSize = 1 << 20;

}  // namespace

std::expected<std::optional<std::string>, ForgeError> read_manifest_main_class(
    const std::filesystem::path& jar) {
    auto archive = zip::Archive::open(jar);
    if (!archive) {
        return std::unexpected(ForgeError(
            base::BaseError::internal(std::move(archive.error()), platform::path_text(jar))));
    }
    auto index = archive->find("META-INF/MANIFEST.MF");
    if (!index) return std::nullopt;
    auto manifest = archive->read_entry(*index, kMaxManifestSize);
    if (!manifest) return std::nullopt;
    return main_class_from_manifest(*manifest);
}

}  // namespace windlass::forge
