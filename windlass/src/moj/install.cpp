/*
 * Settles the user and the version id, runs the base install with a MojangHandler in between, then
 * finishes the launch arguments. The order matters: the handler refers to this installer's
 * settings, and finish_launch_arguments needs the root version id that the handler learns during
 * the base install.
 */
#include "base/error.hpp"
#include "download/handler.hpp"
#include "moj/handler.hpp"
#include "moj/launch_fixes.hpp"
#include "moj/settings.hpp"
#include "platform/host_name.hpp"

namespace windlass::moj {

std::expected<base::LaunchSpec, MojangError> MojangInstaller::install(
    base::InstallHandler& handler) {
    ensure_user(*this, platform::dns_host_name());

    std::optional<MojangManifest> manifest;
    // A version given by name needs no manifest yet; the handler fetches one later if it must.
    if (auto* name = game_version.get_if<MojangVersion::Name>()) {
        version_id = name->id;
    } else {
        download::DownloadProgressAdapter progress(handler);
        auto fetched = request_mojang_manifest(meta_base_url, progress);
        if (!fetched) return std::unexpected(MojangError(std::move(fetched.error())));
        version_id = game_version.get_if<MojangVersion::Release>() ? fetched->latest.release
                                                                   : fetched->latest.snapshot;
        manifest = std::move(*fetched);
    }

    MojangHandler mojang(handler, *this, meta_base_url, libraries_base_url, std::move(manifest));
    auto spec = base::BaseInstaller::install(mojang);
    // Tested before spec, so an error recorded by the handler is returned even when the base
    // install succeeded.
    if (mojang.failure()) return std::unexpected(std::move(*mojang.failure()));
    if (!spec) return std::unexpected(MojangError(std::move(spec.error())));
    finish_launch_arguments(*spec, *this, mojang.root_version_id(), handler);
    return std::move(*spec);
}

}  // namespace windlass::moj
