/*
 * Looks up a variable through the wide Windows API, asking for the size first and then reading
 * into a buffer of that size.
 */
#include <windows.h>

#include "platform/environment.hpp"
#include "platform/windows_text.hpp"

namespace windlass::platform {

std::optional<std::string> environment_variable(std::string_view name) {
    const std::wstring wide_name = windows::widen(name);
    // The value may grow between asking its size and reading it: try again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Clears any older error, so that a size of 0 is not mistaken for a missing variable.
        SetLastError(ERROR_SUCCESS);
        const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (size == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        std::wstring value(size, L'\0');
        const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
        if (got == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        // The size counts the terminating null but a successful read does not: "abc" gives 4, then
        // 3. A result not below size means the value grew.
        if (got < size) {
            value.resize(got);
            return windows::narrow(value);
        }
    }
    return std::nullopt;
}

}  // namespace windlass::platform
