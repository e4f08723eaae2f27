#pragma once
// Whether bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF. For texts from outside that are shown or compared as text.

#include <string_view>

namespace windlass::json {

bool is_valid_utf8(std::string_view text);

}  // namespace windlass::json
