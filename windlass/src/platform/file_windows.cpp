#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/file.hpp"
#include "platform/windows_text.hpp"

namespace windlass::platform {
namespace {

// Lets others read, write, rename or delete the file while it is open here, much as POSIX does.
constexpr DWORD full_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take 32-bit sizes.
constexpr std::size_t max_chunk = 1u << 30;

std::error_code not_open() {
    return std::make_error_code(std::errc::bad_file_descriptor);
}

}  // namespace

// Null in the source marks it closed, so the handle is closed once only.
File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
    // A self-move would otherwise close the handle and lose it.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

File::~File() {
    close();
}

std::expected<File, std::error_code> File::open(const std::filesystem::path& path, OpenMode mode) {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case OpenMode::Read:
            break;
        case OpenMode::ReadWrite:
            access = GENERIC_READ | GENERIC_WRITE;
            break;
        case OpenMode::WriteTruncate:
            access = GENERIC_WRITE;
            // Creates a missing file and empties an existing one, like O_CREAT with O_TRUNC.
            disposition = CREATE_ALWAYS;
            break;
        case OpenMode::ReadWriteTruncate:
            access = GENERIC_READ | GENERIC_WRITE;
            disposition = CREATE_ALWAYS;
            break;
    }
    // Without backup semantics a folder is refused here, so no separate directory check follows.
    HANDLE handle = CreateFileW(path.c_str(), access, full_sharing, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // Failure is INVALID_HANDLE_VALUE, not null; stored in the object, it would pass for an open
    // file.
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_error());
    File file;
    file.handle_ = handle;
    return file;
}

bool File::is_open() const {
    return handle_ != nullptr;
}

std::expected<std::size_t, std::error_code> File::read(void* buffer, std::size_t size) {
    if (handle_ == nullptr) return std::unexpected(not_open());
    DWORD done = 0;
    // The size is limited before the cast: 4 GiB cast directly would become 0 and look like end of
    // file. A read thus delivers at most 1 GiB, and callers must go by the returned count.
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(std::min(size, max_chunk)), &done, nullptr)) {
        return std::unexpected(windows::last_error());
    }
    return done;
}

std::expected<void, std::error_code> File::write_all(const void* data, std::size_t size) {
    if (handle_ == nullptr) return std::unexpected(not_open());
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD done = 0;
        // 2.5 GiB goes out as 1, 1 and 0.5 GiB when each call takes all it is given. A failure
        // leaves the earlier chunks written.
        if (!WriteFile(handle_, bytes, static_cast<DWORD>(std::min(size, max_chunk)), &done,
                       nullptr)) {
            return std::unexpected(windows::last_error());
        }
        bytes += done;
        size -= done;
    }
    return {};
}

std::expected<std::uint64_t, std::error_code> File::seek(std::uint64_t offset) {
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(handle_, distance, &at, FILE_BEGIN)) {
        return std::unexpected(windows::last_error());
    }
    return static_cast<std::uint64_t>(at.QuadPart);
}

std::expected<std::uint64_t, std::error_code> File::seek_end() {
    LARGE_INTEGER at{};
    // Moving by zero from the end returns the file's length, and leaves the pointer there.
    if (!SetFilePointerEx(handle_, LARGE_INTEGER{}, &at, FILE_END)) {
        return std::unexpected(windows::last_error());
    }
    return static_cast<std::uint64_t>(at.QuadPart);
}

std::expected<void, std::error_code> File::set_length(std::uint64_t length) {
    // SetEndOfFile cuts at the file pointer, so the position is kept around it as on POSIX.
    LARGE_INTEGER here{};
    // A move by zero from the current place only reads the position.
    if (!SetFilePointerEx(handle_, LARGE_INTEGER{}, &here, FILE_CURRENT)) {
        return std::unexpected(windows::last_error());
    }
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
        // Saved first, because restoring the pointer may change the last error.
        const std::error_code error = windows::last_error();
        SetFilePointerEx(handle_, here, nullptr, FILE_BEGIN);
        return std::unexpected(error);
    }
    // With the position at 100 and a new length of 40, the pointer goes to 40, the file is cut,
    // and the pointer returns to 100, beyond the end.
    if (!SetFilePointerEx(handle_, here, nullptr, FILE_BEGIN)) {
        return std::unexpected(windows::last_error());
    }
    return {};
}

std::expected<void, std::error_code> File::flush() {
    // WriteFile has no buffer in the process; what is written is the system's already.
    if (handle_ == nullptr) return std::unexpected(not_open());
    return {};
}

std::expected<void, std::error_code> File::sync() {
    if (handle_ == nullptr) return std::unexpected(not_open());
    if (!FlushFileBuffers(handle_)) return std::unexpected(windows::last_error());
    return {};
}

void File::close() {
    // The member is null before CloseHandle runs, so closing again does nothing.
    if (handle_ != nullptr) CloseHandle(std::exchange(handle_, nullptr));
}

}  // namespace windlass::platform
