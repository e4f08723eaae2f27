#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "platform/host_name.hpp"

namespace windlass::platform {

std::optional<std::string> dns_host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name) != 0) return std::nullopt;
    // A truncated name need not be terminated.
    name[HOST_NAME_MAX] = '\0';
    if (name[0] == '\0') return std::nullopt;
    return std::string(name, std::strlen(name));
}

}  // namespace windlass::platform
