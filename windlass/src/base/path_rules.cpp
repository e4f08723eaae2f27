#include "base/path_rules.hpp"

#include <cstddef>

#include "platform/files.hpp"

namespace windlass::base {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// One component of a path that is not "..": the rules that hold for every name.
bool is_acceptable_component(std::string_view component) {
    if (component.empty() || component == ".") return true;
    if (component == "..") return false;
    // A drive ("C:"), a stream ("x::$DATA") or a device suffix ("CON:").
    if (component.find(':') != std::string_view::npos) return false;
    const char last = component.back();
    if (last == '.' || last == ' ') return false;
    return !platform::is_reserved_device_name(component);
}

}  // namespace

bool is_plain_relative_path(std::string_view path) {
    // Two leading separators start a share, "\\?\" or "\\.\" (either slash, as
    // Windows reads them); one starts at the root.
    if (!path.empty() && is_separator(path[0])) return false;
    // The system reads a path only up to a NUL: "..\0" would be checked as a name
    // and opened as "..".
    if (path.find('\0') != std::string_view::npos) return false;

    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !is_separator(path[end]))
            ++end;
        if (!is_acceptable_component(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

bool is_plain_name(std::string_view name) {
    if (name.empty() || name == ".") return false;
    for (char c : name) {
        if (is_separator(c)) return false;
    }
    return is_plain_relative_path(name);
}

}  // namespace windlass::base
