/*
 * Asks the platform's open dialog for one PNG file and passes on the chosen path, or none when it
 * gives none.
 */
#include "gui/file_choice.hpp"

#include "platform/file_dialog.hpp"

namespace quorvale::gui {

std::optional<std::filesystem::path> choose_png_file() {
    auto chosen = windlass::platform::choose_file_to_open({"PNG", {"png"}});
    if (!chosen) {
        return std::nullopt;
    }
    return *chosen;
}

}  // namespace quorvale::gui
