#pragma once
// Small pieces of compact JSON output shared by every writer of the core.

#include <cstdint>
#include <string>
#include <string_view>

namespace windlass::json {

// Appends `text` as a JSON string: quote and backslash escaped, \b \f \n \r \t,
// other control characters as \u00XX (lower-case hex), everything else as is.
void append_json_string(std::string& out, std::string_view text);

void append_u64(std::string& out, std::uint64_t value);

}  // namespace windlass::json
