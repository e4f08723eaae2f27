#pragma once
// Texts as debug forms and messages quote them: in double quotes, with escapes for
// the characters that would make the text ambiguous or unprintable.

#include <filesystem>
#include <string>
#include <string_view>

namespace windlass::json {

void append_debug_string(std::string& out, std::string_view text);
// The path's UTF-8 text, quoted the same way.
void append_debug_path(std::string& out, const std::filesystem::path& path);

}  // namespace windlass::json
