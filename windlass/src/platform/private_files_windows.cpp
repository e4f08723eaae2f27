/*
 * Replaces files whole through a temporary neighbour, and opens files for writing without going
 * through a link. Both work on raw handles and must close them on each failing path; on success
 * the opened handle passes to a File. System failures are turned into error codes right after the
 * failing call, before a clean-up call can change the last error.
 */
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/private_files.hpp"
#include "platform/random.hpp"
#include "platform/windows_text.hpp"

namespace windlass::platform {

std::error_code create_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error;
}

std::error_code replace_private_file(const std::filesystem::path& path, std::string_view bytes) {
    std::uint8_t random[6];
    if (auto error = random_bytes(random)) return error;
    std::wstring suffix;
    for (std::uint8_t byte : random) {
        suffix += L"0123456789abcdef"[byte >> 4];
        suffix += L"0123456789abcdef"[byte & 15];
    }
    std::filesystem::path temporary = path;
    temporary.replace_filename(L"." + path.filename().wstring() + L"." + suffix + L".tmp");
    // CREATE_NEW fails if the name is taken, and a share mode of 0 keeps others from opening the
    // file while it is half written.
    HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return windows::last_error();
    std::error_code error;
    while (!bytes.empty() && !error) {
        // WriteFile counts in 32 bits, so large contents go in pieces of at most 1 GiB: 2.5 GiB
        // takes writes of 1, 1 and 0.5 when each completes in full.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
            error = windows::last_error();
        } else {
            bytes.remove_prefix(written);
        }
    }
    if (!error && !FlushFileBuffers(handle)) error = windows::last_error();
    // The handle must be closed before the move: it shares nothing, so the rename would fail while
    // it is open.
    if (!CloseHandle(handle) && !error) error = windows::last_error();
    if (!error && !MoveFileExW(temporary.c_str(), path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = windows::last_error();
    }
    if (error) DeleteFileW(temporary.c_str());
    return error;
}

std::expected<File, std::error_code> create_no_follow(const std::filesystem::path& path) {
    // OPEN_ALWAYS leaves an existing file's contents alone until the checks below have passed;
    // CREATE_ALWAYS would empty it first. The reparse flag opens a link itself, so the attributes
    // read next describe the link and not its target.
    HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
        std::error_code error = windows::last_error();
        CloseHandle(handle);
        return std::unexpected(error);
    }
    if (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    // A zeroed end position cuts the file to length 0, now that it is known to be neither a link
    // nor a folder.
    FILE_END_OF_FILE_INFO end{};
    if (!SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) {
        std::error_code error = windows::last_error();
        CloseHandle(handle);
        return std::unexpected(error);
    }
    return File::adopt(handle);
}

}  // namespace windlass::platform
