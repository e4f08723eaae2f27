#include "base/path_rules.hpp"

#include <array>
#include <cstddef>

namespace windlass::base {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_case(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_upper(text[i]) != upper[i]) return false;
    }
    return true;
}

// One component of a path that is not "..": the rules that hold for every name.
bool is_acceptable_component(std::string_view component) {
    if (component.empty() || component == ".") return true;
    if (component == "..") return false;
    // A drive ("C:"), a stream ("x::$DATA") or a device suffix ("CON:").
    if (component.find(':') != std::string_view::npos) return false;
    const char last = component.back();
    if (last == '.' || last == ' ') return false;
    return !is_reserved_device_name(component);
}

}  // namespace

bool is_reserved_device_name(std::string_view component) {
    // Windows looks at the part before the first dot, with trailing spaces dropped.
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN",    "AUX",
                                                              "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view name : plain) {
        if (equals_ignoring_case(stem, name)) return true;
    }
    // COM1 to COM9 and LPT1 to LPT9, and the superscript digits ¹ ² ³ that Windows also
    // takes as a port number.
    if (stem.size() < 4) return false;
    const std::string_view prefix = stem.substr(0, 3);
    if (!equals_ignoring_case(prefix, "COM") && !equals_ignoring_case(prefix, "LPT")) return false;
    const std::string_view number = stem.substr(3);
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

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
