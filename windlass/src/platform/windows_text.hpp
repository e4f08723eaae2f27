#pragma once
// Windows only: UTF-8 and UTF-16 conversions and the calling thread's last error.

#include <string>
#include <string_view>
#include <system_error>

namespace windlass::platform::windows {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// GetLastError() in the system category (which maps to the generic conditions).
std::error_code last_error();

}  // namespace windlass::platform::windows
