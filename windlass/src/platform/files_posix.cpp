#include <unistd.h>

#include <cerrno>

#include "platform/files.hpp"

namespace windlass::platform {

std::error_code hard_link(const std::filesystem::path& existing,
                          const std::filesystem::path& link) {
    if (::link(existing.c_str(), link.c_str()) != 0) return {errno, std::system_category()};
    return {};
}

std::error_code copy_file_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return error;
}

std::expected<std::filesystem::path, std::error_code> final_path(
    const std::filesystem::path& path) {
    std::error_code error;
    // Every part of the path must exist; the error_code overload reports a missing one instead of
    // throwing.
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) return std::unexpected(error);
    return resolved;
}

}  // namespace windlass::platform
