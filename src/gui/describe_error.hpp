#pragma once
// The window's Russian wording of a failure, from case-sensitive substrings of the error
// chain's one-line form.

#include <string>
#include <string_view>
#include <vector>

namespace quorvale::gui {

std::string describe_error(std::string_view text);

// What the window shows of an error's detail lines under its error line: the first three,
// then "… и ещё {}" with the number of the others.
std::vector<std::string> shown_details(const std::vector<std::string>& details);

}  // namespace quorvale::gui
