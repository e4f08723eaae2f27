#include <fcntl.h>
#include <sys/file.h>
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

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the open file `fd`, links not followed.
bool names_open_file(int fd, const std::filesystem::path& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(held, named);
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

namespace detail {

std::expected<bool, std::error_code> hold_as_written(File& file,
                                                     const std::filesystem::path& path) {
    // flock, not fcntl locks: those of one process do not exclude each other, and any close
    // of the file in the process would drop them.
    int result;
    do {
        result = ::flock(file.native(), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    // A file system without locks marks nothing; the cleanup there removes nothing either.
    if (result != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS) {
        return std::unexpected(last_error());
    }
    // A cleanup that took the file in the moment before the lock removed its name.
    return names_open_file(file.native(), path);
}

}  // namespace detail

bool remove_unused_file(const std::filesystem::path& path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || S_ISDIR(named.st_mode)) return false;
    // Only a regular file is ever written as ours: any other name is nobody's work.
    if (!S_ISREG(named.st_mode)) return ::unlink(path.c_str()) == 0;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    File file = File::adopt(fd);
    // Its writer holds the lock until the file has its final name.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    return names_open_file(fd, path) && ::unlink(path.c_str()) == 0;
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
