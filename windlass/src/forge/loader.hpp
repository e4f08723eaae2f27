#pragma once
// What a loader version stands for: its game version, its maven coordinate and
// repository, the id it is installed under, and which files prove its processors ran.

#include <expected>
#include <string>
#include <string_view>

#include "forge/settings.hpp"
#include "maven/gav.hpp"

namespace windlass::forge {

class ForgeError;

// Handed to the loader installer run.
struct LoaderInstallContext {
    std::string minecraft_version;
    maven::Gav loader;
    // Base URL, no trailing "/".
    std::string repository;
    bool legacy_profile = false;
    bool check_processor_outputs = false;
};

// Which files, after a successful install, show that the processors have run.
enum class ProcessedFilesCheck {
    None,
    // Client, universal and srg jars, and an extra jar in the game version's folder.
    GameFolderExtra,
    // The same with the extra jar in the folder of the game and mapping versions.
    McpFolderExtra,
    // The universal jar and the patched client jar.
    PatchedClient,
};

struct LoaderDescription {
    LoaderInstallContext context;
    ProcessedFilesCheck check = ProcessedFilesCheck::None;
    // "forge-1.20.1-47.4.28", "neoforge-21.1.77".
    std::string version_id;
};

// InstallerNotFound with the text when it names no loader build of the kind.
std::expected<LoaderDescription, ForgeError> describe_loader(
    LoaderKind kind, std::string_view loader_version, const LoaderRepositories& repositories);

}  // namespace windlass::forge
