#pragma once
// One loaded version of an install's version hierarchy. The hierarchy is a list
// of them, child first: each following entry is the version that the previous one
// inherits from, and the last inherits from none.

#include <filesystem>
#include <string>

#include "base/version.hpp"

namespace windlass::base {

struct HierarchyEntry {
    std::string id;
    // versions_root joined with the id.
    std::filesystem::path dir;
    VersionMetadata metadata;
};

}  // namespace windlass::base
