#pragma once
// Files from outside the program, read whole only when they are regular files, up to a
// limit.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace quorvale {

// The regular file `path`, links followed, whole. Anything else (a folder, a FIFO, a
// device) is "not a regular file" and never opened; past `limit` bytes "file too large".
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path,
                                                            std::size_t limit);

}  // namespace quorvale
