#pragma once
// Helpers for the debug forms of the records: quoted, escaped texts.

#include <filesystem>
#include <string>
#include <string_view>

namespace windlass::download {

// Appends `text` in double quotes; quote, backslash and control characters escaped.
void append_debug_string(std::string& out, std::string_view text);
void append_debug_path(std::string& out, const std::filesystem::path& path);

}  // namespace windlass::download
