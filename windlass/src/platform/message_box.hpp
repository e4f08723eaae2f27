#pragma once
// A message for the user of a program that may have nowhere to print it.
//
// A windowed Windows program started from the desktop or a shortcut has no standard error:
// what it writes there is lost. Such a program shows its last word in a message box instead.

#include <string_view>

namespace windlass::platform {

// Whether the process was given a standard error to write to: a file, a pipe, the null
// device or a console. POSIX: always (ensure_standard_streams gives it the null device at
// worst).
bool has_standard_error();

// Shows `text` in the system's modal message box, titled `title`, with an error icon and
// one button, owned by no window; returns once the user has closed it. POSIX: does nothing,
// since the text always has a standard error to go to.
void show_error_message(std::string_view title, std::string_view text);

}  // namespace windlass::platform
