#include <windows.h>

#include "platform/files.hpp"
#include "platform/windows_text.hpp"

namespace windlass::platform {

std::error_code hard_link(const std::filesystem::path& existing,
                          const std::filesystem::path& link) {
    // Win32 takes the new name first, the reverse of link().
    if (!CreateHardLinkW(link.c_str(), existing.c_str(), nullptr)) return windows::last_error();
    return {};
}

std::error_code copy_file_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return windows::last_error();
    return {};
}

std::expected<std::filesystem::path, std::error_code> final_path(
    const std::filesystem::path& path) {
    // Backup semantics let a folder open too; full sharing disturbs no other user.
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = 0;
    for (;;) {
        length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        // Too small a buffer gives the size needed, with the terminating zero.
        if (length < name.size()) break;
        name.resize(length);
    }
    // Read before CloseHandle, which could change the last error.
    const std::error_code error = length == 0 ? windows::last_error() : std::error_code();
    CloseHandle(file);
    if (error) return std::unexpected(error);
    name.resize(length);
    const std::string shortened = shorten_extended_path(windows::narrow(name));
    return std::filesystem::path(windows::widen(shortened));
}

}  // namespace windlass::platform
