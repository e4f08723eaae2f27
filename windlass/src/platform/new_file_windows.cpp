#include <windows.h>

#include "platform/new_file.hpp"
#include "platform/windows_text.hpp"

namespace windlass::platform {

namespace {

constexpr DWORD full_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::expected<File, std::error_code> create_new_file(const std::filesystem::path& path, bool) {
    // CREATE_NEW fails on any existing name, a link included, and follows none.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, full_sharing, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
    return File::adopt(handle);
}

namespace detail {

// The open handle is the mark: a file open anywhere cannot be opened without sharing.
std::expected<bool, std::error_code> hold_as_written(File&, const std::filesystem::path&) {
    return true;
}

}  // namespace detail

bool remove_unused_file(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    // Opened with no sharing, which fails while any other handle is open, its writer's
    // included; a link is opened as itself.
    HANDLE handle = CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                                    sizeof disposition) != 0;
    CloseHandle(handle);
    return removed;
}

std::error_code rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    const std::error_code error = windows::last_error();
    // Windows renames over no file that is open, even one opened with full sharing as every
    // file of ours is (a handle of an earlier download, a reader elsewhere); an open file
    // may itself be renamed, though. So the old file is first moved aside under a name of
    // its own and removed once the new one is in place: it goes when its last handle closes.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        return error;
    }
    auto aside = create_file_beside(to, ".old");
    if (!aside) return error;
    aside->file.close();
    if (!MoveFileExW(to.c_str(), aside->path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(aside->path.c_str());
        return error;
    }
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const std::error_code again = windows::last_error();
        MoveFileExW(aside->path.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
        return again;
    }
    DeleteFileW(aside->path.c_str());
    return {};
}

std::expected<File, std::error_code> open_regular_file(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return std::unexpected(windows::last_error());
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return std::unexpected(make_error_code(FileError::NotRegularFile));
    }
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, full_sharing, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
    File file = File::adopt(handle);
    // A device name or a pipe opens as something other than a disk file.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return std::unexpected(make_error_code(FileError::NotRegularFile));
    }
    return file;
}

}  // namespace windlass::platform
