#pragma once
// What a download that was cut off left beside its target.

#include <filesystem>

namespace quorvale {

// Removes the temporary download file of `target` under the fixed name ".<name>.part" that
// earlier builds wrote in place, unless a live process is writing it. The names of
// create_file_beside go when the next one is made. A link goes as a name, never what it
// points to; folders and failures are passed over.
void remove_stale_parts(const std::filesystem::path& target);

}  // namespace quorvale
