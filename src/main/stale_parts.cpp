#include "main/stale_parts.hpp"

#include "platform/new_file.hpp"

namespace quorvale {

void remove_stale_parts(const std::filesystem::path& target) {
    std::filesystem::path fixed = ".";
    fixed += target.filename();
    fixed += ".part";
    windlass::platform::remove_unused_file(target.parent_path() / fixed);
}

}  // namespace quorvale
