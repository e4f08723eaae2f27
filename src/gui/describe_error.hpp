#pragma once
// The window's Russian wording of a failure, from case-sensitive substrings of the error
// chain's one-line form.

#include <string>
#include <string_view>

namespace quorvale::gui {

std::string describe_error(std::string_view text);

}  // namespace quorvale::gui
