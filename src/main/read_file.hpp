#pragma once
// Whole files into memory, with the operating system's error.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace quorvale {

// Fails with "file too large" beyond `limit` bytes (the file is not read further).
std::expected<std::string, std::error_code> read_whole_file(
    const std::filesystem::path& path, std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace quorvale
