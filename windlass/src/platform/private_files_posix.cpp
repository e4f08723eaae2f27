#include <sys/stat.h>

#include <cerrno>

#include "platform/private_files.hpp"

namespace windlass::platform {

std::error_code create_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return {};
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) return error;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno == EEXIST && std::filesystem::is_directory(folder, error)) return {};
        return {errno, std::system_category()};
    }
    return {};
}

}  // namespace windlass::platform
