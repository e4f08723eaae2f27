/*
 * Reads a file to its end in pieces of up to 64 KiB, growing the string as it goes, so no size is
 * asked for beforehand.
 */
#include "main/read_file.hpp"

#include "platform/file.hpp"

namespace quorvale {

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path,
                                                            std::size_t limit) {
    auto file = windlass::platform::File::open(path, windlass::platform::OpenMode::Read);
    if (!file) return std::unexpected(file.error());
    std::string out;
    char buffer[65536];
    for (;;) {
        auto got = file->read(buffer, sizeof buffer);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return out;
        // Checked before appending: exactly `limit` bytes pass, one more fails.
        if (out.size() + *got > limit) {
            return std::unexpected(std::make_error_code(std::errc::file_too_large));
        }
        out.append(buffer, *got);
    }
}

}  // namespace quorvale
