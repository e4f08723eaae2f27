#include "base/file_copy.hpp"

#include <array>

#include "platform/new_file.hpp"

namespace windlass::base {

std::error_code replace_with_copy(const std::filesystem::path& from,
                                  const std::filesystem::path& to) {
    auto source = platform::open_regular_file(from);
    if (!source) return source.error();
    auto made = platform::create_file_beside(to, ".part");
    if (!made) return made.error();
    auto fail = [&](std::error_code error) {
        made->file.close();
        std::error_code ignored;
        std::filesystem::remove(made->path, ignored);
        return error;
    };
    std::array<char, 8192> buffer;
    for (;;) {
        auto got = source->read(buffer.data(), buffer.size());
        if (!got) return fail(got.error());
        if (*got == 0) break;
        if (auto written = made->file.write_all(buffer.data(), *got); !written) {
            return fail(written.error());
        }
    }
    made->file.close();
    if (std::error_code renamed = platform::rename_replacing(made->path, to)) return fail(renamed);
    return {};
}

}  // namespace windlass::base
