#pragma once
// Opening a web address in the user's default browser, without waiting for it.
//
// Windows: the shell's "open" verb. POSIX: xdg-open, started without a shell.

#include <expected>
#include <string_view>
#include <system_error>

namespace windlass::platform {

// Only "https://" and "http://" addresses are opened; anything else is refused, so that a
// text can never name a local program or file.
std::expected<void, std::error_code> open_url(std::string_view url);

// Whether `url` is one that `open_url` accepts.
bool is_web_url(std::string_view url);

}  // namespace windlass::platform
