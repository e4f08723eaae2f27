/*
 * Decides by text alone, without touching the disk, whether an extended Windows path can lose its
 * prefix and still name the same file. The path must pass three tests in turn: a drive root after
 * the prefix, components that Win32 would not rewrite, and a short enough length. Failing one of
 * them returns the input unchanged.
 */
#include <array>
#include <cstddef>

#include "platform/files.hpp"

namespace windlass::platform {
namespace {

// Counted in UTF-16 units over the whole extended form; it keeps every name below 255.
constexpr std::size_t max_path = 260;

// Expects valid UTF-8. A two-byte "é" counts 1; a four-byte character counts 2, both added at its
// lead byte, and its continuation bytes add nothing.
std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a character
        if (c >= 0xF0) ++units;           // beyond the BMP: a surrogate pair
    }
    return units;
}

// Independent of the locale, and bytes of multi-byte characters pass through untouched.
char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

// True when Win32 path normalisation would leave every component as it is.
bool survives_normalisation(std::string_view rest) {
    // The extended form takes '/' literally, while the plain form would treat it as a separator.
    if (rest.find('/') != std::string_view::npos) return false;
    // Nothing after the root, as in "C:\", is fine.
    if (rest.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = rest.find('\\', start);
        const std::string_view component = rest.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A trailing backslash ends in an empty component, so "a\" is refused too.
        if (component.empty() || component == "." || component == "..") return false;
        if (component.back() == '.' || component.back() == ' ') return false;
        for (unsigned char c : component) {
            if (c < 0x20 ||
                std::string_view("\"*:<>?|").find(static_cast<char>(c)) != std::string_view::npos) {
                return false;
            }
        }
        if (is_reserved_device_name(component)) return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

bool is_drive_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool is_reserved_device_name(std::string_view component) {
    // Without a dot, find gives npos and the whole component is the base. "NUL .x" leaves "NUL ",
    // then "NUL".
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    static constexpr std::array<std::string_view, 6> plain = {"CON", "PRN",    "AUX",
                                                              "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view name : plain) {
        if (equals_ignoring_case(base, name)) return true;
    }
    if (base.size() < 4) return false;
    const std::string_view stem = base.substr(0, 3);
    if (!equals_ignoring_case(stem, "COM") && !equals_ignoring_case(stem, "LPT")) return false;
    const std::string_view digit = base.substr(3);
    // "COM1" to "COM9" match; "COM0" fails the range and "COM10" has two digits, so neither is
    // reserved.
    if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
    // Superscript one, two and three count as digits too.
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

std::string shorten_extended_path(std::string_view path) {
    constexpr std::string_view prefix = "\\\\?\\";
    if (!path.starts_with(prefix)) return std::string(path);
    const std::string_view body = path.substr(prefix.size());

    // Only a drive letter: a share keeps its extended form.
    if (body.size() < 3 || !is_drive_letter(body[0]) || body[1] != ':' || body[2] != '\\') {
        return std::string(path);
    }
    std::string plain(body.substr(0, 3));
    const std::string_view rest = body.substr(3);
    if (!survives_normalisation(rest)) return std::string(path);
    plain += rest;
    // The length includes the four-unit prefix: a plain form of 256 units gives 260 and is
    // shortened, one of 257 is not.
    if (utf16_length(path) > max_path) return std::string(path);
    return plain;
}

}  // namespace windlass::platform
