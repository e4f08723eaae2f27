#pragma once
// What a download that was cut off left beside its target.

#include <filesystem>

namespace quorvale {

// Removes the temporary download files of `target` that an earlier run left behind: the
// old fixed name ".<name>.part" and the ".<name>.<12 hex>.part" names of
// create_file_beside. The names themselves go (a link, never what it points to); folders
// and failures are passed over.
void remove_stale_parts(const std::filesystem::path& target);

}  // namespace quorvale
