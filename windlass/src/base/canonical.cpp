#include "base/canonical.hpp"

#include "platform/files.hpp"
#include "platform/path_text.hpp"

namespace windlass::base {

BaseError canonicalize_error(const std::filesystem::path& path, std::error_code code) {
    return BaseError::internal(IoError{code, {}}, "canonicalize: " + platform::path_text(path));
}

std::expected<std::filesystem::path, BaseError> canonicalize_path(
    const std::filesystem::path& path) {
    // The platform answers with the shortened form already where it is the same file.
    auto canonical = platform::final_path(path);
    if (!canonical) return std::unexpected(canonicalize_error(path, canonical.error()));
    return std::move(*canonical);
}

}  // namespace windlass::base
