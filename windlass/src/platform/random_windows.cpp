// windows.h first: bcrypt.h needs its types.
#include <windows.h>
//
#include <bcrypt.h>

#include <limits>

#include "platform/random.hpp"

namespace windlass::platform {

std::error_code random_bytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t left = out.size() - done;
        // BCryptGenRandom counts in a 32-bit ULONG, so a span longer than 4294967295 bytes is
        // filled in several calls; an empty span makes none.
        const ULONG chunk = left > std::numeric_limits<ULONG>::max()
                                ? std::numeric_limits<ULONG>::max()
                                : static_cast<ULONG>(left);
        const NTSTATUS status =
            ::BCryptGenRandom(nullptr, out.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        // Negative NTSTATUS values are failures; bytes written by earlier chunks stay in the span.
        if (status < 0) return {static_cast<int>(status), std::system_category()};
        done += chunk;
    }
    return {};
}

}  // namespace windlass::platform
