#pragma once
// Files from outside the program: read whole only when they are regular files, up to a
// limit; and what a download that was cut off left beside its target.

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

// Removes the temporary download files of `target` that an earlier run left behind: the
// old fixed name ".<name>.part" and the ".<name>.<12 hex>.part" names of
// create_file_beside. The names themselves go (a link, never what it points to); folders
// and failures are passed over.
void remove_stale_parts(const std::filesystem::path& target);

}  // namespace quorvale
