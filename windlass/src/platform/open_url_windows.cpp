/*
 * Hands a web address to the Windows shell, which picks the program that opens it.
 */
#include "platform/open_url.hpp"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdint>

#include "platform/windows_text.hpp"

namespace windlass::platform {

std::expected<void, std::error_code> open_url(std::string_view url) {
    // Has to come before the shell call, since the "open" verb would also start a program or open
    // a document.
    if (!is_web_url(url)) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    std::wstring address = windows::widen(url);
    HINSTANCE result =
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success.
    auto code = reinterpret_cast<std::intptr_t>(result);
    // The returned HINSTANCE is no real handle, only a number to compare.
    if (code <= 32) {
        return std::unexpected(std::error_code(static_cast<int>(code), std::system_category()));
    }
    return {};
}

}  // namespace windlass::platform
