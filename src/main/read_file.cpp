#include "main/read_file.hpp"

#include "platform/new_file.hpp"

namespace quorvale {

namespace fs = std::filesystem;

std::expected<std::string, std::error_code> read_whole_file(const fs::path& path,
                                                            std::size_t limit) {
    return windlass::platform::read_regular_file(path, limit);
}

}  // namespace quorvale
