#pragma once
// Text from outside (a server, a file anyone can write) on its way to a terminal or a
// window: a control character in it could retitle or clear the terminal, or move the
// cursor over what the program printed.

#include <string>
#include <string_view>

namespace quorvale {

// Whether `text` holds a C0 control character, DEL, or a C1 control (U+0080 to U+009F,
// as UTF-8).
bool holds_control_character(std::string_view text);

// `text` with every control character of holds_control_character made "?", line breaks
// ("\n") kept; every other byte as it was.
std::string printable(std::string_view text);

// The same for text printed within one line (a name): the line break made "?" too.
std::string printable_line(std::string_view text);

}  // namespace quorvale
