#include "platform/private_files.hpp"

#include "platform/new_file.hpp"

namespace windlass::platform {

std::error_code replace_private_file(const std::filesystem::path& path, std::string_view bytes) {
    auto made = create_file_beside(path, ".tmp", true);
    if (!made) return made.error();
    std::error_code error;
    if (auto written = made->file.write_all(bytes.data(), bytes.size()); !written) {
        error = written.error();
    } else if (auto synced = made->file.sync(); !synced) {
        error = synced.error();
    }
    made->file.close();
    if (!error) error = rename_replacing(made->path, path);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(made->path, ignored);
    }
    return error;
}

}  // namespace windlass::platform
