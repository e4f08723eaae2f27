/*
 * Decides from the presence of files alone whether the loader's installer has to run again;
 * nothing is opened or hashed. The jars are tested in a fixed order, and the first absent one
 * gives the reason. Their paths come from the loader's own coordinate with a classifier, from the
 * loader version, or from the game version joined to the mapping version found in the game
 * arguments.
 */
#include "forge/processed_files.hpp"

#include <fmt/format.h>

namespace windlass::forge {

namespace fs = std::filesystem;
using base::LoaderInstallReason;

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error) && !error;
}

std::optional<std::string> mapping_version(const std::vector<std::string>& game_args) {
    std::optional<std::string> out;
    // Adding to i rather than subtracting from size() keeps the bound right for an empty list, and
    // a flag in last place is passed over because no value follows it.
    for (std::size_t i = 0; i + 1 < game_args.size(); ++i) {
        if (game_args[i] == "--fml.mcpVersion" || game_args[i] == "--fml.neoFormVersion") {
            out = game_args[i + 1];
        }
    }
    return out;
}

std::optional<LoaderInstallReason> missing_processed_file(
    ProcessedFilesCheck check, const maven::Gav& loader, const std::string& game_version,
    const fs::path& libraries_root, const std::vector<std::string>& game_args) {
    if (check == ProcessedFilesCheck::None) return std::nullopt;
    auto classified_missing = [&](std::string_view classifier) {
        auto gav = loader.with_classifier(classifier);
        // If no coordinate can be made with the classifier, the file does not count as missing.
        return gav && !path_exists(libraries_root / gav->file_path());
    };
    if (check != ProcessedFilesCheck::PatchedClient && classified_missing("client")) {
        return LoaderInstallReason::PatchedJarAbsent;
    }
    if (classified_missing("universal")) return LoaderInstallReason::UniversalJarAbsent;
    if (check == ProcessedFilesCheck::PatchedClient) {
        const std::string version(loader.version());
        const fs::path patched = libraries_root / "net" / "neoforged" / "minecraft-client-patched" /
                                 version / fmt::format("minecraft-client-patched-{}.jar", version);
        if (!path_exists(patched)) return LoaderInstallReason::PatchedJarAbsent;
        return std::nullopt;
    }
    const auto mapping = mapping_version(game_args);
    // Without a mapping version the names below cannot be built, so nothing is reported missing.
    if (!mapping) return std::nullopt;
    const fs::path client_dir = libraries_root / "net" / "minecraft" / "client";
    // Game version 1.20.1 with mapping M gives the folder "1.20.1-M" and in it
    // "client-1.20.1-M-srg.jar".
    const fs::path srg_dir = client_dir / fmt::format("{}-{}", game_version, *mapping);
    if (!path_exists(srg_dir / fmt::format("client-{}-{}-srg.jar", game_version, *mapping))) {
        return LoaderInstallReason::SrgJarAbsent;
    }
    if (check == ProcessedFilesCheck::McpFolderExtra) {
        if (!path_exists(srg_dir / fmt::format("client-{}-{}-extra.jar", game_version, *mapping))) {
            return LoaderInstallReason::ExtraJarAbsent;
        }
    } else {
        const fs::path game_dir = client_dir / game_version;
        // Either name is enough, and neither holds the mapping version.
        if (!path_exists(game_dir / fmt::format("client-{}-extra.jar", game_version)) &&
            !path_exists(game_dir / fmt::format("client-{}-extra-stable.jar", game_version))) {
            return LoaderInstallReason::ExtraJarAbsent;
        }
    }
    return std::nullopt;
}

}  // namespace windlass::forge
