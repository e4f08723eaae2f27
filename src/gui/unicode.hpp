#pragma once
// Small UTF-8 helpers of the window.

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvale::gui {

// The text without Unicode white space at either end. Bytes that are not valid UTF-8 are
// kept as they are.
std::string_view trim_unicode_space(std::string_view text);

// The code points of a UTF-8 text; an invalid byte gives U+FFFD.
std::vector<char32_t> code_points(std::string_view text);

}  // namespace quorvale::gui
