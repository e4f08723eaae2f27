#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/new_file.hpp"

namespace windlass::platform {

namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

}  // namespace

std::expected<File, std::error_code> create_new_file(const std::filesystem::path& path,
                                                     bool owner_only) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    owner_only ? 0600 : 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_error());
    return File::adopt(fd);
}

std::error_code rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
}

std::expected<File, std::error_code> open_regular_file(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
    if (!S_ISREG(info.st_mode)) return std::unexpected(make_error_code(FileError::NotRegularFile));
    // Non-blocking, in case the name was swapped for a FIFO after the check; the handle
    // is checked again below.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_error());
    File file = File::adopt(fd);
    if (::fstat(fd, &info) != 0) return std::unexpected(last_error());
    if (!S_ISREG(info.st_mode)) return std::unexpected(make_error_code(FileError::NotRegularFile));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(last_error());
    }
    return file;
}

}  // namespace windlass::platform
