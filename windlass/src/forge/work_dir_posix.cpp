/*
 * Picks the loader installer's working folder and makes it private in a fixed order: create,
 * inspect, then tighten. The inspection runs whether or not the folder was just made, so new and
 * existing folders pass the same tests.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "forge/work_dir.hpp"
#include "platform/known_folders.hpp"

namespace windlass::forge {

std::filesystem::path default_loader_work_root() {
    if (auto local = platform::local_app_data()) return *local / "windlass-loader-installers";
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) temp = "/tmp";
    return temp / ("windlass-loader-installers-" + std::to_string(::getuid()));
}

std::expected<void, std::error_code> create_private_dir(const std::filesystem::path& dir) {
    std::error_code error;
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), error);
        if (error) return std::unexpected(error);
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    struct stat info {};
    // lstat describes a link itself rather than its target, so a link to a folder fails the
    // S_ISDIR test below.
    if (::lstat(dir.c_str(), &info) != 0) {
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    if (info.st_uid != ::geteuid()) {
        return std::unexpected(std::make_error_code(std::errc::permission_denied));
    }
    // The mask keeps the set-id and sticky bits in the comparison, so a mode of 01700 is reset
    // too.
    if ((info.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    return {};
}

}  // namespace windlass::forge
