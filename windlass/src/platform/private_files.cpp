#include "platform/private_files.hpp"

#include "platform/new_file.hpp"

namespace windlass::platform {

std::error_code replace_private_file(const std::filesystem::path& path, std::string_view bytes) {
    auto replacement = FileReplacement::begin(path, ".tmp", true);
    if (!replacement) return replacement.error();
    if (auto written = replacement->file().write_all(bytes.data(), bytes.size()); !written) {
        return written.error();
    }
    if (auto synced = replacement->file().sync(); !synced) return synced.error();
    return replacement->commit();
}

}  // namespace windlass::platform
