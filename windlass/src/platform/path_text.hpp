#pragma once
// A path as UTF-8 text, for messages and for texts that cross the platform layer.
// (path::string() gives the system's narrow code page on Windows, not UTF-8.)

#include <filesystem>
#include <string>

namespace windlass::platform {

inline std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace windlass::platform
