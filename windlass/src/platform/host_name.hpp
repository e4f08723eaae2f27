#pragma once
// The machine's DNS host name (Windows: the physical DNS host name, without domain).

#include <optional>
#include <string>

namespace windlass::platform {

// None when the system does not tell or the name is empty.
std::optional<std::string> dns_host_name();

}  // namespace windlass::platform
