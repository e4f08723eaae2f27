/*
 * Forwards to the JSON module's debug escaping; a path goes the same way, as its native string.
 */
#include "download/debug.hpp"

#include "json/debug_text.hpp"

#include <fmt/format.h>

namespace windlass::download {

void append_debug_string(std::string& out, std::string_view text) {
    json::append_debug_string(out, text);
}

void append_debug_path(std::string& out, const std::filesystem::path& path) {
    append_debug_string(out, path.native());
}

}  // namespace windlass::download
