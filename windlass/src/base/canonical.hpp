#pragma once
// Canonical paths: absolute, every link resolved, and in plain drive-letter form on
// Windows where that names the same file (the extended "\\?\" form otherwise).

#include <expected>
#include <filesystem>
#include <system_error>

#include "base/error.hpp"

namespace windlass::base {

// Internal with the I/O error and the origin "canonicalize: <path>".
BaseError canonicalize_error(const std::filesystem::path& path, std::error_code code);

// The path must exist.
std::expected<std::filesystem::path, BaseError> canonicalize_path(
    const std::filesystem::path& path);

}  // namespace windlass::base
