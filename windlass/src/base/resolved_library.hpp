#pragma once
// One library of an install after its rules, natives and downloads were resolved.

#include <optional>
#include <string>

#include "json/download.hpp"
#include "maven/gav.hpp"

namespace windlass::base {

struct ResolvedLibrary {
    // For a natives library, the coordinate carries the natives classifier.
    maven::Gav gav;
    // Below libraries_root, from the chosen download's "path"; none: the coordinate's path.
    std::optional<std::string> relative_path;
    std::optional<json::Download> remote;
    // The library's document has a "natives" map.
    bool is_natives = false;

    friend bool operator==(const ResolvedLibrary&, const ResolvedLibrary&) = default;
};

}  // namespace windlass::base
