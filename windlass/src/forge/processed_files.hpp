#pragma once
// Whether the files that the loader's processors make are all in place.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/install_event.hpp"
#include "forge/loader.hpp"

namespace windlass::forge {

// True when the file system answers that the path exists; an unanswered question is false.
bool path_exists(const std::filesystem::path& path);

// The mapping version: the argument after the last "--fml.mcpVersion" or
// "--fml.neoFormVersion".
std::optional<std::string> mapping_version(const std::vector<std::string>& game_args);

// Why the loader installer must run again: the first processed file missing, in the
// check's order; none when every tested file exists.
std::optional<base::LoaderInstallReason> missing_processed_file(
    ProcessedFilesCheck check, const maven::Gav& loader, const std::string& game_version,
    const std::filesystem::path& libraries_root, const std::vector<std::string>& game_args);

}  // namespace windlass::forge
