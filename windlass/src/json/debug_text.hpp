#pragma once
// Texts as debug forms and messages quote them: in double quotes, with escapes for
// the characters that would make the text ambiguous or unprintable.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace windlass::json {

// How much of a value from a document an error text quotes. A server may send megabytes
// where a short value belongs, and the error ends up on one line of the window.
inline constexpr std::size_t kQuotedValueLimit = 256;
inline constexpr std::string_view kCutMark = "\xe2\x80\xa6";  // "…" in UTF-8

// `text` as an error text quotes it: whole while it has at most kQuotedValueLimit bytes,
// else its longest start of at most that many bytes that ends on a UTF-8 character
// boundary, followed by "…". The one place where quoted values are cut.
std::string quoted_value(std::string_view text);

void append_debug_string(std::string& out, std::string_view text);
// The path's UTF-8 text, quoted the same way.
void append_debug_path(std::string& out, const std::filesystem::path& path);

}  // namespace windlass::json
