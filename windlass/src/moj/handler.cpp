/*
 * Steps in on the base installer's events before the caller's handler sees them. on_event picks a
 * step by payload type; a step may edit what the payload refers to, send extra events to the
 * caller, or record an error, which keeps the event from being passed on. The version steps share
 * manifest_: version_opening fetches it when absent and deletes a file that does not match it, and
 * version_missing downloads from it. on_event returns nothing, so the owner must read failure()
 * once the install is over.
 */
#include "moj/handler.hpp"

#include <system_error>

#include "base/check_file.hpp"
#include "base/hierarchy.hpp"
#include "base/resolved_library.hpp"
#include "download/entry.hpp"
#include "moj/launch_fixes.hpp"
#include "platform/path_text.hpp"

namespace windlass::moj {

namespace {

using base::InstallEvent;

base::BaseError download_error(download::EntryError error) {
    return base::BaseError::Download{download::BatchResult::from_entry_error(std::move(error))};
}

const MojangManifestVersion* find_version(const MojangManifest& manifest, std::string_view id) {
    for (const MojangManifestVersion& version : manifest.versions) {
        if (version.id == id) return &version;
    }
    return nullptr;
}

}  // namespace

std::expected<MojangManifest, base::BaseError> request_mojang_manifest(
    std::string_view meta_base_url, download::DownloadHandler& progress) {
    auto entry = download::Entry::new_cached(
        fmt::format("{}/mc/game/version_manifest_v2.json", meta_base_url));
    // The manifest is read below through the handle that the download leaves open, not by opening
    // the path again; without a handle the request ends in a bad_file_descriptor error.
    entry.keep_open = true;
    auto result = entry.download(progress);
    if (auto* error = std::get_if<download::EntryError>(&result)) {
        return std::unexpected(download_error(std::move(*error)));
    }
    auto& success = std::get<download::EntrySuccess>(result);
    const std::string origin = platform::path_text(success.core.file);
    if (!success.inner.handle) {
        return std::unexpected(base::BaseError::internal(
            base::IoError{std::make_error_code(std::errc::bad_file_descriptor), {}}, origin));
    }
    json::FileStream stream(*success.inner.handle);
    auto manifest = read_mojang_manifest(stream);
    if (!manifest)
        return std::unexpected(base::BaseError::internal(std::move(manifest.error()), origin));
    return std::move(*manifest);
}

void MojangHandler::on_event(const InstallEvent& event) {
    bool pass_on = true;
    std::visit(
        [&](const auto& payload) {
            using P = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<P, InstallEvent::FeaturesFiltering>) {
                pass_on = features(payload.features);
            } else if constexpr (std::is_same_v<P, InstallEvent::HierarchyDone>) {
                // The last entry of the hierarchy is the root, whose id later selects the fixes
                // for old versions. An empty hierarchy leaves the id as it was.
                if (!payload.hierarchy.empty()) root_version_id_ = payload.hierarchy.back().id;
            } else if constexpr (std::is_same_v<P, InstallEvent::VersionOpening>) {
                pass_on = version_opening(payload.version, payload.file);
            } else if constexpr (std::is_same_v<P, InstallEvent::VersionMissing>) {
                pass_on = version_missing(payload.version, payload.file, payload.reopen);
            } else if constexpr (std::is_same_v<P, InstallEvent::LibrariesFiltering>) {
                pass_on = libraries(payload.libraries);
            }
        },
        event.value);
    // Runs after the step, so the step's own events, such as StaleVersionRemoved, reach the caller
    // before the event that caused them. Payloads with no branch above go straight through.
    if (pass_on) caller_.on_event(event);
}

bool MojangHandler::features(base::Features& features) {
    if (settings_.demo_mode) features.emplace("is_demo_user");
    if (settings_.window_size) features.emplace("has_custom_resolution");
    if (settings_.quick_play_target) {
        features.emplace(std::string(settings_.quick_play_target->feature()));
    }
    return true;
}

// Once a manifest is held there are no more requests; a failure leaves manifest_ empty, so a later
// call tries again.
bool MojangHandler::ensure_manifest() {
    if (manifest_) return true;
    download::DownloadProgressAdapter progress(caller_);
    auto manifest = request_mojang_manifest(meta_base_url_, progress);
    if (!manifest) {
        record(MojangError(std::move(manifest.error())));
        return false;
    }
    manifest_ = std::move(*manifest);
    return true;
}

bool MojangHandler::version_opening(std::string_view version, const std::filesystem::path& file) {
    // Tested before ensure_manifest(), so a version that matches a pattern causes no manifest
    // request here.
    for (const VersionPattern& pattern : settings_.unfetched_versions) {
        if (pattern.matches(version)) return true;
    }
    if (!ensure_manifest()) return false;
    const MojangManifestVersion* entry = find_version(*manifest_, version);
    // An unlisted version has no size or hash to check against, so its file is left as it is.
    if (entry == nullptr) return true;
    auto good = base::check_file(file, entry->download.size, entry->download.sha1, true);
    if (!good) {
        record(MojangError(std::move(good.error())));
        return false;
    }
    if (*good) return true;
    // A file that is already gone leaves error clear, since remove() reports that by its return
    // value; only a real failure to delete stops here.
    std::error_code error;
    std::filesystem::remove(file, error);
    if (error) {
        record(MojangError(
            base::BaseError::internal(base::IoError{error, {}}, platform::path_text(file))));
        return false;
    }
    caller_.on_event(InstallEvent(InstallEvent::StaleVersionRemoved{entry->id}));
    return true;
}

bool MojangHandler::version_missing(std::string_view version, const std::filesystem::path& file,
                                    bool& reopen) {
    // Nothing is fetched here: the manifest comes from the constructor or an earlier
    // version_opening(). Without it, or without an entry for the version, the event goes on to the
    // caller with reopen unchanged.
    if (!manifest_ || manifest_->versions.empty()) return true;
    const MojangManifestVersion* entry = find_version(*manifest_, version);
    if (entry == nullptr) return true;
    caller_.on_event(InstallEvent(InstallEvent::VersionDownloadStart{entry->id}));
    download::Entry download(entry->download.url, file);
    download.expected_size = entry->download.size;
    download.expected_sha1 = entry->download.sha1;
    download.use_cache = false;
    download.keep_open = false;
    download.max_retries = 2;
    download::DownloadProgressAdapter progress(caller_);
    auto result = download.download(progress);
    if (auto* failed = std::get_if<download::EntryError>(&result)) {
        record(MojangError(download_error(std::move(*failed))));
        return false;
    }
    caller_.on_event(InstallEvent(InstallEvent::VersionDownloadDone{entry->id}));
    // Set only after a successful download, so a failed one never asks for the file to be opened
    // again.
    reopen = true;
    return true;
}

bool MojangHandler::libraries(std::vector<base::ResolvedLibrary>& libraries) {
    // All three settings are needed; with the size or the hash absent, the upgrade is skipped
    // without an error.
    if (settings_.authlib_upgrade && settings_.authlib_upgrade_size &&
        settings_.authlib_upgrade_sha1) {
        if (upgrade_authlib(libraries, library_repository_, *settings_.authlib_upgrade_size,
                            *settings_.authlib_upgrade_sha1)) {
            caller_.on_event(InstallEvent(InstallEvent::AuthlibFixed{}));
        }
    }
    if (settings_.lwjgl_override) {
        // override_lwjgl() relies on a supported version and does not test it, so the check must
        // come first.
        if (!is_supported_lwjgl_override(*settings_.lwjgl_override)) {
            record(MojangError::LwjglFixNotFound{*settings_.lwjgl_override});
            return false;
        }
        override_lwjgl(libraries, *settings_.lwjgl_override, settings_.maven_central_url);
    }
    return true;
}

}  // namespace windlass::moj
