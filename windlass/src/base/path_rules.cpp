#include "base/path_rules.hpp"

namespace windlass::base {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_drive_prefix(std::string_view path) {
    if (path.size() < 2 || path[1] != ':') return false;
    const char letter = path[0];
    return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
}

}  // namespace

bool is_plain_relative_path(std::string_view path) {
    // Two leading separators start a share, "\\?\" or "\\.\" (either slash, as
    // Windows reads them); one starts at the root; a letter and ':' name a drive.
    if (!path.empty() && is_separator(path[0])) return false;
    if (is_drive_prefix(path)) return false;

    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end]))
            ++end;
        if (path.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace windlass::base
