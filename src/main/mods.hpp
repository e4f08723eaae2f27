#pragma once
// The mods-folder sync: makes an instance's mods folder agree with the mod lock. Mods an
// earlier sync installed and the lock no longer selects are removed, selected mods that
// are already byte-identical kept, every other selected mod downloaded through a
// temporary file beside it, and the names it manages recorded in ".quorvale-managed.json".
// A file the player put there is left alone unless it carries a selected mod's name.

#include <expected>
#include <filesystem>
#include <string_view>

#include "main/error.hpp"
#include "main/instance_config.hpp"

namespace quorvale {

inline constexpr std::string_view kManagedModsFile = ".quorvale-managed.json";

// Prints its progress lines on standard output. The lock is the configuration's.
std::expected<void, Error> sync_mods(const InstanceConfig& config,
                                     const std::filesystem::path& mods_dir);

}  // namespace quorvale
