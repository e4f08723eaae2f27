/*
 * Reads the kernel release with uname and leaves the parsing to version_from_release.
 */
#include <sys/utsname.h>

#include "platform/os_version.hpp"

namespace windlass::platform {

std::optional<std::string> os_version_text() {
    struct utsname names {};
    if (::uname(&names) != 0) return std::nullopt;
    return version_from_release(names.release);
}

}  // namespace windlass::platform
