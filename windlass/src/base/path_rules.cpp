#include "base/path_rules.hpp"

#include <cstddef>

namespace windlass::base {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Any one character before a ':' names a drive to Windows and to the path joining
// of the Windows build ("1:x" joined to a root gives "1:x"), not only a letter. The
// character's UTF-8 length comes from its lead byte; a stray byte counts as one.
bool is_drive_prefix(std::string_view path) {
    if (path.empty() || path[0] == ':') return false;
    const auto lead = static_cast<unsigned char>(path[0]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF7   ? 4
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC0 && lead <= 0xDF ? 2
                                                              : 1;
    return path.size() > length && path[length] == ':';
}

}  // namespace

bool is_plain_relative_path(std::string_view path) {
    // Two leading separators start a share, "\\?\" or "\\.\" (either slash, as
    // Windows reads them); one starts at the root; a character and ':' name a drive.
    if (!path.empty() && is_separator(path[0])) return false;
    if (is_drive_prefix(path)) return false;
    // The system reads a path only up to a NUL: "..\0" would be checked as a name
    // and opened as "..".
    if (path.find('\0') != std::string_view::npos) return false;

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
