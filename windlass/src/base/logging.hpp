#pragma once
// The game's logging configuration: the file that the first version of the hierarchy
// naming a "client" configuration points to, kept under the assets root, and the JVM
// argument that names it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/hierarchy.hpp"
#include "base/install_event.hpp"
#include "base/settings.hpp"
#include "download/entry.hpp"

namespace windlass::base {

struct LoggingConfig {
    // The JVM argument, with "${path}" where the file's canonical path goes.
    std::string argument;
    // assets_root/log_configs/<id>.
    std::filesystem::path file;
};

// Checks the configuration file and queues it on the batch when it is missing or
// damaged. Sends LoggerAbsent (and yields none), or LoggerStart and LoggerReady.
std::expected<std::optional<LoggingConfig>, BaseError> install_logging_config(
    const BaseInstaller& installer, InstallHandler& handler,
    const std::vector<HierarchyEntry>& hierarchy, download::Batch& batch);

// Every "${path}" of the argument replaced by `path`, left to right; the inserted text is
// not scanned again.
std::string replace_path_placeholder(std::string_view argument, std::string_view path);

}  // namespace windlass::base
