#pragma once
// The loader installer run: the client side of a Forge or NeoForge installer jar, done
// here. The jar is only read as an archive; of its contents only the processors that
// its profile names are run.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/install_event.hpp"
#include "forge/loader.hpp"
#include "moj/settings.hpp"
#include "zip/archive.hpp"

namespace windlass::forge {

class ForgeError;

struct LoaderRunOptions {
    // The working folders of the runs lie below it, one per installed version id.
    std::filesystem::path work_root;
    std::chrono::milliseconds processor_time_limit = std::chrono::minutes(10);
};

// Fetches the installer, installs the game version, puts the loader's libraries in
// place, runs the client processors and writes the loader's version document last.
std::expected<void, ForgeError> run_loader_installer(moj::MojangInstaller& installer,
                                                     base::InstallHandler& handler,
                                                     const LoaderInstallContext& context,
                                                     const std::string& version_id,
                                                     base::LoaderInstallReason reason,
                                                     const LoaderRunOptions& options);

// Copies one entry of the installer archive to `destination`, creating its folder;
// `archive_path` names the archive in errors.
std::expected<void, ForgeError> extract_installer_file(const std::filesystem::path& archive_path,
                                                       zip::Archive& archive,
                                                       std::string_view entry_name,
                                                       const std::filesystem::path& destination);

// The same for the library the archive carries under "maven/".
std::expected<void, ForgeError> extract_installer_library(const std::filesystem::path& archive_path,
                                                          zip::Archive& archive,
                                                          const maven::Gav& gav,
                                                          const std::filesystem::path& destination);

}  // namespace windlass::forge
