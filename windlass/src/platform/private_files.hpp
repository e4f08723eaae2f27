#pragma once
// Files that hold secrets.
//
// POSIX: private folders are made 0700 and private files 0600. Windows: the folders
// under the user's profile already belong to the user alone, so the system's
// defaults stand.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace windlass::platform {

// Creates `folder` and every missing ancestor; the folder itself, when made here, is
// private. An existing folder is fine and left as it is.
std::error_code create_private_folder(const std::filesystem::path& folder);

// Replaces `path` with `bytes` whole: written to a new private file beside it, pushed to
// the disk, then renamed over `path`. A failure leaves `path` as it was and removes the
// new file.
std::error_code replace_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace windlass::platform
