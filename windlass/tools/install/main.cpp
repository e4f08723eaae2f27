// windlass-install: runs the base install of one version below a main folder and prints
// each event and then the launch record, or the error with its causes.

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <array>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/install.hpp"
#include "base/install_event.hpp"
#include "platform/path_text.hpp"

namespace {

using namespace windlass;

constexpr std::array<std::string_view, 49> kEventNames = {
    "FeaturesFiltering",
    "FeaturesReady",
    "HierarchyStart",
    "HierarchyDone",
    "VersionOpening",
    "VersionMissing",
    "VersionParsed",
    "ClientStart",
    "ClientReady",
    "LibrariesStart",
    "LibrariesFiltering",
    "LibrariesReady",
    "LibraryFilesFiltering",
    "LibraryFilesReady",
    "LoggerAbsent",
    "LoggerStart",
    "LoggerReady",
    "AssetsAbsent",
    "AssetsStart",
    "AssetsIndexReady",
    "AssetsChecked",
    "JvmStart",
    "JvmCandidate",
    "Unused23",
    "JvmPlatformMissing",
    "JvmComponentMissing",
    "JvmReady",
    "ResourcesDownloading",
    "ResourcesDownloaded",
    "TransferProgress",
    "NativesExtracted",
    "StaleVersionRemoved",
    "VersionDownloadStart",
    "VersionDownloadDone",
    "QuickPlayArgsAdded",
    "ProxyArgsAdded",
    "MergeSortArgAdded",
    "WindowSizeArgsAdded",
    "AuthlibFixed",
    "QuickPlayUnsupported",
    "WindowSizeUnsupported",
    "LoaderInstallStart",
    "LoaderInstallerFetching",
    "LoaderInstallerReady",
    "LoaderGameInstalling",
    "LoaderLibrariesStart",
    "LoaderLibrariesReady",
    "LoaderProcessorRunning",
    "LoaderInstallDone",
};

class PrintingHandler final : public base::InstallHandler {
  public:
    explicit PrintingHandler(bool quiet) : quiet_(quiet) {}
    void on_event(const base::InstallEvent& event) override {
        if (!quiet_) fmt::print("{} {}\n", event.number(), kEventNames[event.number()]);
    }

  private:
    bool quiet_;
};

std::optional<base::JvmSelection> selection_of(const std::string& text) {
    if (text == "system") return base::JvmSelection(base::JvmSelection::System{});
    if (text == "mojang") return base::JvmSelection(base::JvmSelection::Mojang{});
    if (text == "system-first") return base::JvmSelection(base::JvmSelection::SystemFirst{});
    if (text == "mojang-first") return base::JvmSelection(base::JvmSelection::MojangFirst{});
    if (text.empty()) return std::nullopt;
    const std::u8string path(text.begin(), text.end());
    return base::JvmSelection(base::JvmSelection::Fixed{std::filesystem::path(path)});
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Installs a game version below a main folder and prints its launch record.");
    std::string version, main_dir, meta, assets, libraries, jvm = "system-first";
    bool check_digests = false, quiet = false;
    app.add_option("VERSION", version, "the version id to install")->required();
    app.add_option("--main", main_dir, "the main folder; the others lie below it")->required();
    app.add_option("--meta", meta, "the game vendor's metadata service base URL");
    app.add_option("--assets", assets, "the asset objects base URL");
    app.add_option("--libraries", libraries, "the library repository base URL");
    app.add_option("--jvm", jvm,
                   "system, mojang, system-first, mojang-first, or a Java executable");
    app.add_flag("--check-digests", check_digests, "check the SHA-1 of every file already present");
    app.add_flag("--quiet", quiet, "print no events");
    CLI11_PARSE(app, argc, argv);

    base::BaseInstaller installer{
        std::filesystem::path(std::u8string(main_dir.begin(), main_dir.end()))};
    installer.version_id = version;
    if (!meta.empty()) installer.meta_base_url = meta;
    if (!assets.empty()) installer.assets_base_url = assets;
    if (!libraries.empty()) installer.libraries_base_url = libraries;
    if (auto selection = selection_of(jvm)) installer.jvm_selection = std::move(*selection);
    installer.check_asset_digests = check_digests;
    installer.check_library_digests = check_digests;
    installer.check_jvm_digests = check_digests;

    PrintingHandler handler(quiet);
    auto spec = installer.install(handler);
    if (!spec) {
        const std::vector<std::string> texts = base::chain_texts(spec.error());
        fmt::print("error: {}\n", texts.empty() ? std::string() : texts.front());
        for (std::size_t i = 1; i < texts.size(); ++i)
            fmt::print("caused by: {}\n", texts[i]);
        return 1;
    }
    fmt::print("program {}\n", platform::path_text(spec->jvm_file));
    fmt::print("dir {}\n", platform::path_text(spec->main_dir));
    fmt::print("main {}\n", spec->main_class);
    for (const std::string& arg : spec->jvm_args)
        fmt::print("jvm {}\n", arg);
    for (const std::string& arg : spec->game_args)
        fmt::print("game {}\n", arg);
    return 0;
}
