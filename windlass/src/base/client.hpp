#pragma once
// The client jar of an install: always named after the requested version and kept in
// its folder, downloaded from the first version of the hierarchy that names one.

#include <expected>
#include <filesystem>
#include <vector>

#include "base/error.hpp"
#include "base/hierarchy.hpp"
#include "base/install_event.hpp"
#include "base/settings.hpp"
#include "download/entry.hpp"

namespace windlass::base {

// With its events (ClientStart, ClientReady); queues the jar when missing or damaged.
// Without any client download the file must already be there (ClientNotFound).
std::expected<std::filesystem::path, BaseError> install_client(
    const std::vector<HierarchyEntry>& hierarchy, const BaseInstaller& settings,
    InstallHandler& handler, download::Batch& batch);

}  // namespace windlass::base
