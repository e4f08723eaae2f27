#pragma once
// The Mojang layer's event handler, between the base installer and the caller's
// handler: features, the root version id, stale and missing version documents checked
// against the vendor's manifest, and the library fixes.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/install_event.hpp"
#include "download/handler.hpp"
#include "moj/error.hpp"
#include "moj/manifest.hpp"
#include "moj/settings.hpp"

namespace windlass::moj {

// The vendor's version manifest ("<meta_base_url>/mc/game/version_manifest_v2.json"),
// through the download cache.
std::expected<MojangManifest, base::BaseError> request_mojang_manifest(
    std::string_view meta_base_url, download::DownloadHandler& progress);

class MojangHandler final : public base::InstallHandler {
  public:
    // `meta_base_url` and `library_repository` are the vendor's metadata service (no
    // trailing "/") and library repository (ending with "/").
    MojangHandler(base::InstallHandler& caller, const MojangInstaller& settings,
                  std::string meta_base_url, std::string library_repository,
                  std::optional<MojangManifest> manifest = std::nullopt)
        : caller_(caller),
          settings_(settings),
          meta_base_url_(std::move(meta_base_url)),
          library_repository_(std::move(library_repository)),
          manifest_(std::move(manifest)) {}

    void on_event(const base::InstallEvent& event) override;

    // The last error recorded during an event; it wins over the base install's result.
    std::optional<MojangError>& failure() { return failure_; }
    // The id of the version that inherits from none.
    const std::string& root_version_id() const { return root_version_id_; }

  private:
    // Each returns false when it recorded an error (the event is then not passed on).
    bool features(base::Features& features);
    bool version_opening(std::string_view version, const std::filesystem::path& file);
    bool version_missing(std::string_view version, const std::filesystem::path& file, bool& reopen);
    bool libraries(std::vector<base::ResolvedLibrary>& libraries);
    bool ensure_manifest();
    void record(MojangError error) { failure_.emplace(std::move(error)); }

    base::InstallHandler& caller_;
    const MojangInstaller& settings_;
    std::string meta_base_url_;
    std::string library_repository_;
    std::optional<MojangManifest> manifest_;
    std::optional<MojangError> failure_;
    std::string root_version_id_;
};

}  // namespace windlass::moj
