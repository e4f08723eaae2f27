#pragma once
// The launcher's window: opens it and runs its loop on the calling thread until the player
// closes it.

#include <expected>
#include <memory>
#include <string>

#include "gui/services.hpp"

namespace quorvale::gui {

// Fails with "cannot open the Quorvale window: {error}" when the window or its renderer
// cannot be set up.
std::expected<void, std::string> run_gui(std::shared_ptr<const WindowServices> services);

}  // namespace quorvale::gui
