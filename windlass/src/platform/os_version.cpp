/*
 * Cuts a kernel release string down to exactly three dotted numbers, scanning once from the left.
 */
#include "platform/os_version.hpp"

#include <cstddef>

namespace windlass::platform {

std::optional<std::string> version_from_release(std::string_view release) {
    std::size_t i = 0;
    // Takes the digits at i and moves i past them; the result is empty when there are none.
    auto number = [&] {
        const std::size_t start = i;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9')
            ++i;
        return release.substr(start, i - start);
    };
    const std::string_view major = number();
    if (major.empty()) return std::nullopt;
    std::string version(major);
    for (int part = 1; part < 3; ++part) {
        std::string_view digits;
        // Once the dotted numbers end, every later part is missing as well.
        if (i < release.size() && release[i] == '.') {
            const std::size_t dot = i++;
            digits = number();
            // Going back to the dot makes the next part fail there too: "6..5" gives "6.0.0", not
            // "6.0.5".
            if (digits.empty()) i = dot;
        }
        version += '.';
        version += digits.empty() ? std::string_view("0") : digits;
    }
    return version;
}

}  // namespace windlass::platform
