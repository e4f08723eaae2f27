#pragma once
// Texts as debug forms and messages quote them: in double quotes, with escapes for
// the characters that would make the text ambiguous or unprintable.

#include <string>
#include <string_view>

namespace windlass::json {

void append_debug_string(std::string& out, std::string_view text);

}  // namespace windlass::json
