/*
 * Converts between UTF-8 and UTF-16 by calling the system twice, first for the length and then for
 * the text, and wraps the thread's last error. Empty input, input longer than INT_MAX units and a
 * failed length query yield an empty string.
 */
#include <windows.h>

#include <climits>

#include "platform/windows_text.hpp"

namespace windlass::platform::windows {

std::wstring widen(std::string_view utf8) {
    // The system call takes its length as an int and fails on zero, so both cases end here.
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), units);
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty() || utf16.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf16.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), bytes, nullptr, nullptr);
    }
    return text;
}

std::error_code last_error() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace windlass::platform::windows
