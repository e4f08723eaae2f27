#pragma once
// The launcher's own environment variables.

#include <optional>
#include <string>
#include <string_view>

namespace windlass::platform {

// The variable's value as UTF-8 (Windows: read in UTF-16, so any name survives); none
// when it is not set.
std::optional<std::string> environment_variable(std::string_view name);

}  // namespace windlass::platform
