/*
 * Runs the Win32 open dialog for one existing file, blocking until the user answers. The filter is
 * turned into one string with embedded NULs, which must stay alive during the call, and the chosen
 * path comes back in a caller-owned buffer.
 */
#include "platform/file_dialog.hpp"

// clang-format off
#include <windows.h>
#include <commdlg.h>
// clang-format on

#include "platform/windows_text.hpp"

namespace windlass::platform {

std::expected<std::optional<std::filesystem::path>, std::error_code> choose_file_to_open(
    const FileFilter& filter, void* owner) {
    // The filter list: the name, a NUL, the patterns joined by ';', a NUL, and a final NUL.
    std::wstring patterns;
    for (const std::string& extension : filter.extensions) {
        if (!patterns.empty()) {
            patterns += L';';
        }
        patterns += L"*.";
        patterns += windows::widen(extension);
    }
    std::wstring filters = windows::widen(filter.name);
    // The NULs are pushed one by one because a literal would be cut at its first. Name "Images"
    // with png and jpg gives "Images", NUL, "*.png;*.jpg", NUL, NUL.
    filters.push_back(L'\0');
    filters += patterns;
    filters.push_back(L'\0');
    filters.push_back(L'\0');

    // A zero first unit means no file name is preselected.
    std::wstring buffer(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = static_cast<HWND>(owner);
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (GetOpenFileNameW(&dialog)) {
        // Drops the unused zeros, which would otherwise become part of the path.
        buffer.resize(wcslen(buffer.c_str()));
        return std::optional<std::filesystem::path>(std::filesystem::path(buffer));
    }
    // GetOpenFileNameW returns zero for both cancelling and failing; only this code separates
    // them.
    DWORD failure = CommDlgExtendedError();
    if (failure == 0) {
        return std::optional<std::filesystem::path>();  // cancelled
    }
    return std::unexpected(std::error_code(static_cast<int>(failure), std::system_category()));
}

}  // namespace windlass::platform
