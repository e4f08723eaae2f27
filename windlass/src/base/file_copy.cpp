/*
 * Reads the source in pieces of up to 8192 bytes into a replacement for the target, which takes
 * the target's place only at the final commit.
 */
#include "base/file_copy.hpp"

#include <array>

#include "platform/new_file.hpp"

namespace windlass::base {

std::error_code replace_with_copy(const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
    auto source = platform::open_regular_file(from);
    if (!source) return source.error();
    auto replacement = platform::FileReplacement::begin(to, ".part");
    if (!replacement) return replacement.error();
    std::array<char, 8192> buffer;
    for (;;) {
        auto got = source->read(buffer.data(), buffer.size());
        if (!got) return got.error();
        if (*got == 0) break;
        if (auto written = replacement->file().write_all(buffer.data(), *got); !written) {
            return written.error();
        }
    }
    // Reached only once a read has given zero bytes, so no early return can commit a partial copy.
    return replacement->commit();
}

}  // namespace windlass::base
