#include "forge/work_dir.hpp"

namespace windlass::forge {

std::filesystem::path default_loader_work_root() {
    // %TEMP% lies in the user's own profile, which other users cannot write.
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    return temp / "windlass-loader-installers";
}

std::expected<void, std::error_code> create_private_dir(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected(error);
    return {};
}

}  // namespace windlass::forge
