/*
 * Looks up RtlGetVersion at run time and joins its three numbers with dots.
 */
#include <windows.h>

#include "platform/os_version.hpp"

namespace windlass::platform {

std::optional<std::string> os_version_text() {
    // RtlGetVersion tells the truth; GetVersionEx answers what the manifest asks for.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    // ntdll is loaded in every Windows process; this call adds no reference, so there is nothing
    // to release.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return std::nullopt;
    auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (rtl_get_version == nullptr) return std::nullopt;
    OSVERSIONINFOW info{};
    // The size must be set before the call, as it tells which structure is being passed.
    info.dwOSVersionInfoSize = sizeof info;
    if (rtl_get_version(&info) != 0) return std::nullopt;
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
           std::to_string(info.dwBuildNumber);
}

}  // namespace windlass::platform
