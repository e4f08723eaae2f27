// windlass-install: runs the base install of one version below a main folder (or, with
// --mojang, --forge or --neoforge, the install of that outer layer) and prints each event
// and then the launch record, or the error with its causes.

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <array>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/install.hpp"
#include "base/install_event.hpp"
#include "forge/settings.hpp"
#include "moj/settings.hpp"
#include "platform/path_text.hpp"

namespace {

using namespace windlass;

// Indexed by the event number, so the order is part of the meaning: FeaturesFiltering is 0 and
// LoaderInstallDone is 48. "Unused23" holds place 23 so that JvmPlatformMissing stays at 24.
// Adding an event means extending the list and its size together.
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
        // The array access is unchecked, so an event number must be below 49. Quiet mode skips the
        // lookup as well as the printing.
        if (!quiet_) fmt::print("{} {}\n", event.number(), kEventNames[event.number()]);
    }

  private:
    bool quiet_;
};

// Four words select a policy and any other non-empty text is taken as the path of an executable,
// without a check that it exists. A file that is itself called "system" has to be written with a
// folder, such as "./system".
std::optional<base::JvmSelection> selection_of(const std::string& text) {
    if (text == "system") return base::JvmSelection(base::JvmSelection::System{});
    if (text == "mojang") return base::JvmSelection(base::JvmSelection::Mojang{});
    if (text == "system-first") return base::JvmSelection(base::JvmSelection::SystemFirst{});
    if (text == "mojang-first") return base::JvmSelection(base::JvmSelection::MojangFirst{});
    // Reached when --jvm is given an empty value; main then leaves the installer's own selection
    // in place.
    if (text.empty()) return std::nullopt;
    // Going through u8string makes the path read the bytes as UTF-8, whatever narrow encoding the
    // platform uses.
    const std::u8string path(text.begin(), text.end());
    return base::JvmSelection(base::JvmSelection::Fixed{std::filesystem::path(path)});
}

// Splits at the first colon only, so a world name may contain colons: "singleplayer:a:b" gives the
// world "a:b". A missing colon, an unknown kind or a bad port gives nullopt, which main reports as
// a usage error.
std::optional<moj::QuickPlay> quick_play_of(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string kind = text.substr(0, colon), rest = text.substr(colon + 1);
    if (kind == "singleplayer") return moj::QuickPlay(moj::QuickPlay::Singleplayer{rest});
    if (kind == "realms") return moj::QuickPlay(moj::QuickPlay::Realms{rest});
    if (kind == "path") {
        return moj::QuickPlay(
            moj::QuickPlay::Path{std::filesystem::path(std::u8string(rest.begin(), rest.end()))});
    }
    if (kind == "multiplayer") {
        // The last colon separates the port, which leaves colons inside the host intact:
        // "[::1]:25565" splits into "[::1]" and "25565". A colon at position 0 would mean an empty
        // host and is refused.
        const auto port_at = rest.rfind(':');
        if (port_at == std::string::npos || port_at == 0) return std::nullopt;
        unsigned long port = 0;
        try {
            std::size_t used = 0;
            port = std::stoul(rest.substr(port_at + 1), &used);
            // The conversion stops at the first character that is not a digit, so the used length
            // must cover the whole port text. For "localhost:25565" that is 15 - 9 - 1 = 5
            // characters; "80a" uses 2 of 3 and is refused. The upper limit keeps the cast to 16
            // bits below from losing bits.
            if (used != rest.size() - port_at - 1 || port > 65535) return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
        return moj::QuickPlay(
            moj::QuickPlay::Multiplayer{rest.substr(0, port_at), static_cast<std::uint16_t>(port)});
    }
    return std::nullopt;
}

// Parses both sides of the first "x" and gives nullopt unless each side is used up entirely. For
// "800x600" the "x" is at 3, so the width must use 3 characters and the height 7 - 3 - 1 = 3. Zero
// is accepted, and 65535 is the largest value for either side.
std::optional<std::pair<std::uint16_t, std::uint16_t>> resolution_of(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    try {
        std::size_t w_used = 0, h_used = 0;
        const unsigned long w = std::stoul(text.substr(0, x), &w_used);
        const unsigned long h = std::stoul(text.substr(x + 1), &h_used);
        if (w_used != x || h_used != text.size() - x - 1 || w > 65535 || h > 65535) {
            return std::nullopt;
        }
        return std::pair{static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "stable:GAME", "unstable:GAME" or a loader version.
forge::LoaderVersion loader_version_of(const std::string& text) {
    // The offsets are the prefix lengths, 7 and 9: "stable:1.20.1" leaves "1.20.1". Text without
    // either prefix is passed on unchanged as a loader version, so a mistyped prefix is not
    // noticed here.
    if (text.starts_with("stable:")) return forge::LoaderVersion::Stable{text.substr(7)};
    if (text.starts_with("unstable:")) return forge::LoaderVersion::Unstable{text.substr(9)};
    return forge::LoaderVersion::Name{text};
}

// A template because the base, Mojang and loader installs need not share an error type;
// chain_texts turns each into a list of messages. The first is printed as the error and the rest
// as its causes. A failed install gives 1, while main uses 2 for option values that it refuses
// itself.
template <class Error>
int print_result(const std::expected<base::LaunchSpec, Error>& spec) {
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

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Installs a game version below a main folder and prints its launch record.");
    std::string version, main_dir, meta, assets, libraries, jvm = "system-first";
    std::string username, uuid_text, quick_play, resolution, forge_repo, neoforge_repo;
    bool check_digests = false, quiet = false, mojang = false, forge = false, neoforge = false;
    bool demo = false;
    app.add_option("VERSION", version,
                   "the version id to install; with --mojang \"release\", \"snapshot\" or an id; "
                   "with --forge or --neoforge a loader version, \"stable:GAME\" or "
                   "\"unstable:GAME\"")
        ->required();
    app.add_option("--main", main_dir, "the main folder; the others lie below it")->required();
    app.add_option("--meta", meta, "the game vendor's metadata service base URL");
    app.add_option("--assets", assets, "the asset objects base URL");
    app.add_option("--libraries", libraries, "the library repository base URL");
    app.add_option("--jvm", jvm,
                   "system, mojang, system-first, mojang-first, or a Java executable");
    app.add_flag("--check-digests", check_digests, "check the SHA-1 of every file already present");
    app.add_flag("--quiet", quiet, "print no events");
    auto* layer_mojang = app.add_flag("--mojang", mojang, "run the Mojang install");
    auto* layer_forge = app.add_flag("--forge", forge, "run the Forge install");
    auto* layer_neo = app.add_flag("--neoforge", neoforge, "run the NeoForge install");
    // These calls cover all three pairs, since an exclusion works in both directions. At most one
    // layer flag is therefore true after the parse, and the order in which they are tested below
    // does not matter.
    layer_mojang->excludes(layer_forge)->excludes(layer_neo);
    layer_forge->excludes(layer_neo);
    app.add_option("--username", username, "the offline player's name");
    app.add_option("--uuid", uuid_text, "the offline player's UUID (named by its first digits)");
    app.add_option("--quick-play", quick_play,
                   "multiplayer:HOST:PORT, singleplayer:WORLD, realms:ID or path:FILE");
    app.add_option("--resolution", resolution, "the window size, WxH");
    app.add_flag("--demo", demo, "start the game in demo mode");
    app.add_option("--forge-repo", forge_repo, "the Forge maven repository base URL");
    app.add_option("--neoforge-repo", neoforge_repo, "the NeoForge maven repository base URL");
    CLI11_PARSE(app, argc, argv);

    const std::filesystem::path main_path(std::u8string(main_dir.begin(), main_dir.end()));
    // The loader is built even for a base or Mojang run, because it owns the Mojang installer that
    // every run configures. Its kind is Forge unless --neoforge is set, which has no effect on the
    // runs that never call the loader's install.
    forge::ForgeInstaller loader(neoforge ? forge::LoaderKind::NeoForge : forge::LoaderKind::Forge,
                                 "");
    // A reference, not a copy: what is set through it is also what the loader holds when its own
    // install runs.
    moj::MojangInstaller& installer = loader.mojang;
    // Replaces the whole installer to give it the main folder, so it must come before the settings
    // below, which it would otherwise overwrite.
    installer = moj::MojangInstaller(main_path);
    installer.version_id = version;
    // An empty string stands for an option that was not given, and the installer's own default
    // address then stays.
    if (!meta.empty()) installer.meta_base_url = meta;
    if (!assets.empty()) installer.assets_base_url = assets;
    if (!libraries.empty()) installer.libraries_base_url = libraries;
    if (auto selection = selection_of(jvm)) installer.jvm_selection = std::move(*selection);
    // One flag drives the three separate digest checks for assets, libraries and the JVM.
    installer.check_asset_digests = check_digests;
    installer.check_library_digests = check_digests;
    installer.check_jvm_digests = check_digests;

    PrintingHandler handler(quiet);
    if (!mojang && !forge && !neoforge) {
        // The cast makes the call resolve to the base class's install instead of the Mojang one.
        // This run returns before the player, quick-play, window and demo options are looked at,
        // so they count only for the outer layers.
        return print_result(static_cast<const base::BaseInstaller&>(installer).install(handler));
    }

    if (!uuid_text.empty()) {
        auto uuid = uuid::Uuid::parse(uuid_text);
        if (!uuid) {
            fmt::print(stderr, "--uuid: not a UUID: {}\n", uuid_text);
            return 2;
        }
        installer.set_offline_uuid(*uuid);
    }
    // With both player options given, the UUID is applied first and the name second.
    if (!username.empty()) installer.set_offline_username(username);
    if (!quick_play.empty()) {
        installer.quick_play_target = quick_play_of(quick_play);
        // An empty optional is a valid setting meaning no target, so a text that failed to parse
        // has to be caught here or the game would start without the requested target. The window
        // size below follows the same pattern.
        if (!installer.quick_play_target) {
            fmt::print(stderr, "--quick-play: not a target: {}\n", quick_play);
            return 2;
        }
    }
    if (!resolution.empty()) {
        installer.window_size = resolution_of(resolution);
        if (!installer.window_size) {
            fmt::print(stderr, "--resolution: not WxH: {}\n", resolution);
            return 2;
        }
    }
    installer.demo_mode = demo;

    if (mojang) {
        // The two words are matched exactly; anything else, "Release" included, is taken as a
        // version id.
        if (version == "release") {
            installer.game_version = moj::MojangVersion::Release{};
        } else if (version == "snapshot") {
            installer.game_version = moj::MojangVersion::Snapshot{};
        } else {
            installer.game_version = moj::MojangVersion::Name{version};
        }
        return print_result(installer.install(handler));
    }
    // The forge and neoforge runs share this path and differ by the kind given to the constructor.
    // Either repository option is accepted with either kind.
    loader.loader_version = loader_version_of(version);
    if (!forge_repo.empty()) loader.repositories.forge = forge_repo;
    if (!neoforge_repo.empty()) loader.repositories.neoforge = neoforge_repo;
    return print_result(loader.install(handler));
}
