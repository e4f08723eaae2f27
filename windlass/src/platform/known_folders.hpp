#pragma once
// The user's application-data folders.
//
// Windows: the LocalAppData and RoamingAppData known folders.
// POSIX: local is $XDG_DATA_HOME, else $HOME/.local/share; roaming is
// $XDG_CONFIG_HOME, else $HOME/.config.

#include <filesystem>
#include <optional>

namespace windlass::platform {

// None when the system cannot tell (no known folder, no usable environment).
std::optional<std::filesystem::path> local_app_data();
std::optional<std::filesystem::path> roaming_app_data();

}  // namespace windlass::platform
