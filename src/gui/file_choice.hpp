#pragma once
// The choose-file buttons' dialog: the system's file-open dialog with one filter, "PNG".

#include <filesystem>
#include <optional>

namespace quorvale::gui {

// None when the player cancelled or the dialog could not be shown.
std::optional<std::filesystem::path> choose_png_file();

}  // namespace quorvale::gui
