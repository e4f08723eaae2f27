#pragma once
// Files that hold secrets, and files that must not be written through a link.
//
// POSIX: private folders are made 0700 and private files 0600. Windows: the folders
// under the user's profile already belong to the user alone, so the system's
// defaults stand.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/file.hpp"

namespace windlass::platform {

// Creates `folder` and every missing ancestor; the folder itself, when made here, is
// private. An existing folder is fine and left as it is.
std::error_code create_private_folder(const std::filesystem::path& folder);

// Replaces `path` with `bytes` whole: written to a new private file beside it, pushed to
// the disk, then renamed over `path`. A failure leaves `path` as it was and removes the
// new file.
std::error_code replace_private_file(const std::filesystem::path& path, std::string_view bytes);

// Opens `path` for writing, created when missing and emptied when present, refusing to
// follow a link at `path` itself (POSIX: O_NOFOLLOW; Windows: a reparse point is refused).
std::expected<File, std::error_code> create_no_follow(const std::filesystem::path& path);

}  // namespace windlass::platform
