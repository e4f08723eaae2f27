#pragma once
// A path as UTF-8 text, for messages and for texts that cross the platform layer.
// (path::string() gives the system's narrow code page on Windows, not UTF-8.)

#include <filesystem>
#include <string>

#ifdef _WIN32
#include "platform/windows_text.hpp"
#endif

namespace windlass::platform {

inline std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    // A Windows name may hold a lone surrogate, which path::u8string() throws on; the
    // system's conversion writes U+FFFD for it.
    return windows::narrow(path.native());
#else
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
#endif
}

}  // namespace windlass::platform
