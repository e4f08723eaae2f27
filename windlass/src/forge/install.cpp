/*
 * Installs a game version with its loader in up to two passes. The loader version is settled
 * first, then mojang is pointed at the resulting version id and installed. If that pass fails for
 * want of something the loader's installer provides, or succeeds with a processed file missing,
 * the installer is run once and the install repeated. Other errors go straight back to the caller,
 * as does any error of the second pass, so there is no loop.
 */
#include "base/error.hpp"
#include "forge/error.hpp"
#include "forge/handler.hpp"
#include "forge/loader.hpp"
#include "forge/loader_install.hpp"
#include "forge/loader_versions.hpp"
#include "forge/processed_files.hpp"
#include "forge/settings.hpp"
#include "forge/work_dir.hpp"

namespace windlass::forge {

namespace {

// Why the loader installer must run after this first install's error; none for an error
// that is returned as it is.
std::optional<base::LoaderInstallReason> reason_of(const moj::MojangError& error,
                                                   std::string_view version_id) {
    // Null means the failure did not come from the base layer, which running the installer is not
    // taken to cure.
    const base::BaseError* base = error.base();
    if (base == nullptr) return std::nullopt;
    if (auto* missing = base->get_if<base::BaseError::VersionNotFound>()) {
        // Only the loader's own version counts; if another version is missing, such as a parent of
        // it, the error is returned.
        if (missing->version == version_id) return base::LoaderInstallReason::VersionAbsent;
    }
    if (auto* library = base->get_if<base::BaseError::LibraryNotFound>()) {
        if (library->name.group() == "net.minecraftforge" && library->name.artifact() == "forge") {
            return base::LoaderInstallReason::LoaderLibraryAbsent;
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<base::LaunchSpec, ForgeError> ForgeInstaller::install(base::InstallHandler& handler) {
    std::string version_text;
    if (auto* name = loader_version.get_if<LoaderVersion::Name>()) {
        version_text = name->version;
    } else {
        // A version that is neither Name nor Stable is taken as Unstable, so a further form would
        // need its own branch here.
        const bool stable = loader_version.get_if<LoaderVersion::Stable>() != nullptr;
        const std::string& game =
            stable ? loader_version.get_if<LoaderVersion::Stable>()->game_version
                   : loader_version.get_if<LoaderVersion::Unstable>()->game_version;
        auto metadata = request_loader_versions(loader_kind, repositories);
        if (!metadata) return std::unexpected(std::move(metadata.error()));
        auto latest = latest_loader_version(*metadata, game, stable);
        if (!latest) return std::unexpected(ForgeError::LatestVersionNotFound{game, stable});
        // metadata ends with this block, so the chosen version is copied into a string that
        // outlives it.
        version_text = std::string(*latest);
    }

    auto description = describe_loader(loader_kind, version_text, repositories);
    if (!description) return std::unexpected(std::move(description.error()));
    const std::string& version_id = description->version_id;

    // The pattern stays in mojang after this call, so a repeated install with the same version
    // must not add it again.
    bool listed = false;
    for (const moj::VersionPattern& pattern : mojang.unfetched_versions) {
        if (auto* id = pattern.get_if<moj::VersionPattern::Id>(); id && id->id == version_id) {
            listed = true;
        }
    }
    if (!listed) mojang.unfetched_versions.emplace_back(moj::VersionPattern::Id{version_id});
    mojang.game_version = moj::MojangVersion::Name{version_id};

    ForgeHandler forge_handler(handler);
    std::optional<base::LoaderInstallReason> reason;
    {
        auto first = mojang.install(forge_handler);
        if (!first) {
            reason = reason_of(first.error(), version_id);
            if (!reason) return std::unexpected(ForgeError(std::move(first.error())));
        } else {
            // A first pass without error is not enough: the files made by the installer's
            // processors are checked too, and no reason means the result stands.
            reason = missing_processed_file(description->check, description->context.loader,
                                            description->context.minecraft_version,
                                            mojang.libraries_root, first->game_args);
            if (!reason) return std::move(*first);
        }
    }

    LoaderRunOptions options{work_root.empty() ? default_loader_work_root() : work_root,
                             processor_time_limit};
    auto ran =
        run_loader_installer(mojang, handler, description->context, version_id, *reason, options);
    if (!ran) return std::unexpected(std::move(ran.error()));
    // run_loader_installer was handed mojang, so the name is set again and the second pass asks
    // for the loader's version.
    mojang.game_version = moj::MojangVersion::Name{version_id};
    auto second = mojang.install(forge_handler);
    if (!second) return std::unexpected(ForgeError(std::move(second.error())));
    return std::move(*second);
}

}  // namespace windlass::forge
