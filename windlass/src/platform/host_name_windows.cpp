#include <windows.h>

#include <string>

#include "platform/host_name.hpp"
#include "platform/windows_text.hpp"

namespace windlass::platform {

std::optional<std::string> dns_host_name() {
    DWORD size = 0;
    // The first call only asks for the size, including the terminating zero.
    GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
    if (GetLastError() != ERROR_MORE_DATA || size == 0) return std::nullopt;
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size)) {
        return std::nullopt;
    }
    name.resize(size);
    if (name.empty()) return std::nullopt;
    return windows::narrow(name);
}

}  // namespace windlass::platform
