/*
 * Finds the user's data and configuration folders from environment variables, falling back to a
 * folder under HOME. The folders are not created or checked for existence.
 */
#include "platform/known_folders.hpp"

#include <cstdlib>
#include <string_view>

namespace windlass::platform {
namespace {

// An unset or relative variable does not count (as the XDG rules say).
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> xdg_folder(const char* variable, std::string_view fallback) {
    // With XDG_DATA_HOME set to "data", which is relative, and HOME to "/home/u", the result is
    // "/home/u/.local/share". HOME must be absolute as well.
    if (auto path = absolute_env(variable)) return path;
    if (auto home = absolute_env("HOME")) return *home / fallback;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> local_app_data() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> roaming_app_data() {
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

}  // namespace windlass::platform
