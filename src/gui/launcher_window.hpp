#pragma once
// The window on the launcher's real services.

#include <expected>
#include <memory>

#include "gui/services.hpp"
#include "main/error.hpp"
#include "main/instance_config.hpp"

namespace quorvale::gui {

// The window's operations, each calling the services with `config`.
std::shared_ptr<const WindowServices> make_window_services(const InstanceConfig& config);

// Opens the window and runs it until it closes.
std::expected<void, Error> open_launcher_window(const InstanceConfig& config);

}  // namespace quorvale::gui
