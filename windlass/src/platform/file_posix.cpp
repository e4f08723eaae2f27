#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <utility>

namespace windlass::platform {
namespace {

// Call it straight after the failing call, since a later one may overwrite errno.
std::error_code last_error() {
    return {errno, std::system_category()};
}

}  // namespace

// The source is left at -1, so its destructor closes nothing.
File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-move would close the descriptor and leave the object empty.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() {
    close();
}

std::expected<File, std::error_code> File::open(const std::filesystem::path& path, OpenMode mode) {
    // Keeps the descriptor from being inherited by programs the process starts.
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::Read:
            flags |= O_RDONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case OpenMode::WriteTruncate:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
        case OpenMode::ReadWriteTruncate:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
    }
    int fd;
    do {
        // The mode counts only when the file is created, and the umask still removes bits from it.
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_error());
    // A directory opens for reading on POSIX but is no file: refuse it like Windows does.
    struct stat info {};
    // No File owns the descriptor yet, so it has to be closed by hand here.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    }
    File file;
    file.handle_ = fd;
    return file;
}

bool File::is_open() const {
    return handle_ >= 0;
}

std::expected<std::size_t, std::error_code> File::read(void* buffer, std::size_t size) {
    for (;;) {
        // One successful call is enough: it may deliver fewer bytes than asked, and 0 means end of
        // file when size is not zero.
        ssize_t n = ::read(handle_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(last_error());
    }
}

std::expected<void, std::error_code> File::write_all(const void* data, std::size_t size) {
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(handle_, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        // A write may take only part: if 4 of 10 bytes go out, the next round starts at byte 4
        // with 6 left. After an error the bytes already written stay in the file.
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<std::uint64_t, std::error_code> File::seek(std::uint64_t offset) {
    off_t at = ::lseek(handle_, static_cast<off_t>(offset), SEEK_SET);
    if (at < 0) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(at);
}

std::expected<std::uint64_t, std::error_code> File::seek_end() {
    off_t at = ::lseek(handle_, 0, SEEK_END);
    if (at < 0) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(at);
}

std::expected<void, std::error_code> File::set_length(std::uint64_t length) {
    int rc;
    do {
        // Growing fills with zeros, and the file position does not move either way.
        rc = ::ftruncate(handle_, static_cast<off_t>(length));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> File::flush() {
    // Writes go straight to the kernel; there is nothing buffered here.
    if (handle_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    return {};
}

std::expected<void, std::error_code> File::sync() {
    if (::fsync(handle_) != 0) return std::unexpected(last_error());
    return {};
}

void File::close() {
    if (handle_ >= 0) {
        ::close(handle_);
        // Makes a second close harmless; the kernel may already have given the same number to
        // another file.
        handle_ = -1;
    }
}

}  // namespace windlass::platform
