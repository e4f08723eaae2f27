#pragma once
// The game's assets: the asset index of the version, every object it lists (stored
// under its SHA-1), and for old versions the objects laid out under their own names.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/hierarchy.hpp"
#include "base/install_event.hpp"
#include "base/settings.hpp"
#include "download/entry.hpp"

namespace windlass::base {

// One object under its own name.
struct AssetMapping {
    // The object's name, a relative path.
    std::filesystem::path name;
    // assets_root/objects/<first two hex digits>/<40 hex digits>.
    std::filesystem::path file;
    std::uint32_t size = 0;
};

struct ResolvedAssets {
    std::string index_id;
    // Every named object, present when the index is virtual or maps to resources.
    std::optional<std::vector<AssetMapping>> mapping;
    // assets_root/virtual/<index id>; meaningful only with a mapping.
    std::filesystem::path virtual_dir;
    // Copies of the objects under main_root/resources too.
    bool map_to_resources = false;
};

// Reads the version's asset index (downloading it at once when it is missing or
// damaged), checks each distinct object once and queues the missing or damaged ones on
// the batch. Sends AssetsAbsent (and yields none), or AssetsStart, AssetsIndexReady and
// AssetsChecked.
std::expected<std::optional<ResolvedAssets>, BaseError> install_assets(
    const BaseInstaller& installer, InstallHandler& handler,
    const std::vector<HierarchyEntry>& hierarchy, download::Batch& batch);

// After the download: hard links under the virtual folder for every named object, and
// copies under main_root/resources when the index maps to resources. Links already
// there are kept, whatever they hold; copies of the right size too.
std::expected<void, BaseError> link_and_copy_assets(const std::filesystem::path& main_root,
                                                    const ResolvedAssets& assets);

}  // namespace windlass::base
