#pragma once
// One loaded version of an install's version hierarchy. The hierarchy is a list
// of them, child first: each following entry is the version that the previous one
// inherits from, and the last inherits from none.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/install_event.hpp"
#include "base/version.hpp"

namespace windlass::base {

struct BaseInstaller;

struct HierarchyEntry {
    std::string id;
    // versions_root joined with the id.
    std::filesystem::path dir;
    VersionMetadata metadata;
};

// Reads the version `settings.version_id` and every version it inherits from, with
// their events (HierarchyStart to HierarchyDone). Every id must be one plain name, as
// it becomes a folder and a file name: any other is VersionNotFound naming it.
std::expected<std::vector<HierarchyEntry>, BaseError> load_hierarchy(const BaseInstaller& settings,
                                                                     InstallHandler& handler);

}  // namespace windlass::base
