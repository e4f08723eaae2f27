#pragma once
// The system's file-open dialog, modal on the calling thread.
//
// Windows: the common file-open dialog. POSIX: GTK 3's file chooser.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace windlass::platform {

// One named file type: "PNG" for {"png"}. Extensions without the dot, matched in any case.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// The chosen file, or none when the player cancelled. An error when the dialog cannot be
// shown (no display, no desktop session). `owner`: the native window the dialog belongs
// to, or null.
std::expected<std::optional<std::filesystem::path>, std::error_code> choose_file_to_open(
    const FileFilter& filter, void* owner = nullptr);

}  // namespace windlass::platform
