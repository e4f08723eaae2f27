#pragma once
// Copying a file into place the way every file here is written: through a new file.

#include <filesystem>
#include <system_error>

namespace windlass::base {

// Copies the regular file `from` to `to` through a new file beside `to` (exclusive
// create, no link followed) that then replaces it, so a link planted at `to` or at a
// temporary name is never written through, and a failed copy leaves `to` as it was and
// no temporary file. Gives no error on success.
std::error_code replace_with_copy(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

}  // namespace windlass::base
