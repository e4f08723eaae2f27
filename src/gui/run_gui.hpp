#pragma once
// The launcher's window: opens it and runs its loop on the calling thread until the player
// closes it.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "gui/services.hpp"

namespace quorvale::gui {

// What only the window's tests ask of it; the program itself sets none of it.
struct WindowTestHooks {
    // Where the layout report of the frames goes (gui/layout_report.hpp), rewritten whenever
    // a frame's report differs from the last one; empty: no report.
    std::filesystem::path layout_report;
};

// Fails with "cannot open the Quorvale window: {error}" when the window or its renderer
// cannot be set up.
std::expected<void, std::string> run_gui(std::shared_ptr<const WindowServices> services,
                                         const WindowTestHooks& hooks = {});

}  // namespace quorvale::gui
