#include "main/stale_parts.hpp"

#include <string>

#include "platform/new_file.hpp"
#include "platform/path_text.hpp"

namespace quorvale {

namespace fs = std::filesystem;

void remove_stale_parts(const fs::path& target) {
    using windlass::platform::path_text;
    const std::string name = path_text(target.filename());
    const std::string fixed = "." + name + ".part";
    std::error_code error;
    for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = path_text(it->path().filename());
        if (entry != fixed && !windlass::platform::is_file_beside_name(entry, name, ".part")) {
            continue;
        }
        std::error_code ignored;
        // Not followed: a link in its place is removed as a name.
        if (fs::is_directory(it->symlink_status(ignored))) continue;
        fs::remove(it->path(), ignored);
    }
}

}  // namespace quorvale
