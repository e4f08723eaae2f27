/*
 * Creates folders and files with tight permissions and replaces file contents in one step.
 * Replacement goes through a randomly named file in the same folder, and the first error met on
 * the way is the one returned. Opening without following links hands the checked descriptor over
 * to a File, which owns it from then on.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/private_files.hpp"
#include "platform/random.hpp"

namespace windlass::platform {

namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

std::error_code write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

std::error_code create_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return {};
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) return error;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // Something appeared at this path since the check above: a folder is accepted, while
        // anything else remains an error.
        if (errno == EEXIST && std::filesystem::is_directory(folder, error)) return {};
        return last_error();
    }
    return {};
}

std::error_code replace_private_file(const std::filesystem::path& path, std::string_view bytes) {
    std::uint8_t random[6];
    if (auto error = random_bytes(random)) return error;
    std::string suffix;
    // Each byte gives two hex digits, high half first: 0x3f becomes "3f", so six bytes make twelve
    // characters.
    for (std::uint8_t byte : random) {
        suffix += "0123456789abcdef"[byte >> 4];
        suffix += "0123456789abcdef"[byte & 15];
    }
    std::filesystem::path temporary = path;
    temporary.replace_filename("." + path.filename().string() + "." + suffix + ".tmp");
    // O_EXCL makes a name already taken an error instead of writing into that file. Staying in the
    // target's folder keeps the rename within one file system.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return last_error();
    std::error_code error = write_all(fd, bytes);
    // Without the sync before the rename, a crash could leave the final name on a file whose data
    // never reached the disk.
    if (!error && ::fsync(fd) != 0) error = last_error();
    // The descriptor is closed after a failed write too, but a close error does not hide an
    // earlier one.
    if (::close(fd) != 0 && !error) error = last_error();
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = last_error();
    if (error) ::unlink(temporary.c_str());
    return error;
}

std::expected<File, std::error_code> create_no_follow(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(last_error());
    struct stat info {};
    std::error_code error;
    // An existing device or pipe can also be opened by name, so the type is checked on the open
    // descriptor, which no later rename can change.
    if (::fstat(fd, &info) != 0) {
        error = last_error();
    } else if (!S_ISREG(info.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
    }
    if (error) {
        ::close(fd);
        return std::unexpected(error);
    }
    return File::adopt(fd);
}

}  // namespace windlass::platform
