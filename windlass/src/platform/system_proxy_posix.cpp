#include "platform/system_proxy.hpp"

namespace windlass::platform {

// The environment (http_proxy, https_proxy, no_proxy) is this system's setting; libcurl
// reads it on its own.
std::optional<ProxySettings> user_proxy_settings() {
    return std::nullopt;
}

}  // namespace windlass::platform
