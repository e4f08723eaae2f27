/*
 * Loops over getrandom, which may deliver fewer bytes than asked, until the span is full.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/random.hpp"

namespace windlass::platform {

std::error_code random_bytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            // Interrupted by a signal before any byte came; ask again.
            if (errno == EINTR) continue;
            return {errno, std::generic_category()};
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace windlass::platform
