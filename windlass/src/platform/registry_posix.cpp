#include "platform/registry.hpp"

namespace windlass::platform {

std::vector<std::string> registry_subkeys(std::string_view) {
    return {};
}

std::optional<std::string> registry_string(std::string_view, std::string_view) {
    return std::nullopt;
}

}  // namespace windlass::platform
