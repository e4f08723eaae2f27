#include "platform/private_files.hpp"

namespace windlass::platform {

std::error_code create_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error;
}

}  // namespace windlass::platform
