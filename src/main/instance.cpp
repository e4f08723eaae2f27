#include "main/instance.hpp"

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/install_event.hpp"
#include "forge/settings.hpp"
#include "main/auth.hpp"
#include "main/launch.hpp"
#include "main/mods.hpp"
#include "main/printable.hpp"
#include "platform/path_text.hpp"

namespace quorvale {
namespace {

namespace fs = std::filesystem;

// The installer's error with each of its causes as one sentence of the chain.
Error chain_of(const windlass::base::ErrorChain& error) {
    auto texts = windlass::base::chain_texts(error);
    if (texts.empty()) return Error(error.display());
    Error out(texts.back());
    for (auto text = texts.rbegin() + 1; text != texts.rend(); ++text) {
        out = Error::with_cause(std::move(*text), std::move(out));
    }
    return out;
}

// One line per failed download, in batch order, printed on standard error; also given back,
// for the error to carry them to the window, which has no console.
std::vector<std::string> list_failed_downloads(const windlass::forge::ForgeError& error) {
    std::vector<std::string> lines;
    const windlass::base::BaseError* base = error.base();
    if (base == nullptr) return lines;
    const auto* failed = std::get_if<windlass::base::BaseError::Download>(&base->value);
    if (failed == nullptr) return lines;
    for (const auto& entry : failed->batch.iter_errors()) {
        // The URL and the path come from documents of the game vendor's and the loader's.
        lines.push_back(printable_line(fmt::format("Download failed: {} -> {} ({})", entry.core.url,
                                                   windlass::platform::path_text(entry.core.file),
                                                   entry.kind.display())));
        fmt::print(stderr, "{}\n", lines.back());
    }
    std::fflush(stderr);
    return lines;
}

}  // namespace

std::string server_host(std::string_view base_url) {
    std::string_view rest = base_url;
    if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
    }
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (rest.starts_with('[')) return std::string(rest.substr(0, rest.find(']') + 1));
    return std::string(rest.substr(0, rest.find(':')));
}

std::expected<windlass::base::LaunchSpec, Error> install_instance(const InstanceConfig& config) {
    auto data = data_dir(config.services);
    if (!data) return std::unexpected(data.error());
    const fs::path instance = *data / "minecraft";
    std::error_code error;
    fs::create_directories(instance, error);
    if (error) return std::unexpected(Error::io(error));

    if (auto synced = sync_mods(config, instance / "mods"); !synced) {
        return std::unexpected(synced.error());
    }
    fmt::print("Checking Minecraft 1.20.1 and Forge 47.4.28...\n");
    std::fflush(stdout);

    windlass::forge::ForgeInstaller installer(windlass::forge::LoaderKind::Forge,
                                              std::string(kForgeVersion));
    auto& game = installer.mojang;
    game.main_root = instance;
    game.versions_root = instance / "versions";
    game.assets_root = instance / "assets";
    game.libraries_root = instance / "libraries";
    game.jvm_root = instance / "jvm";
    game.bin_root = instance / "bin";
    game.launcher_name = "Quorvale";
    game.launcher_version = "0.3.1";
    game.quick_play_target = windlass::moj::QuickPlay::Multiplayer{
        server_host(config.services.server_url), kGameServerPort};
    game.set_offline_username("Quorvale");
    game.meta_base_url = config.vendor_meta_url;
    game.assets_base_url = config.vendor_assets_url;
    game.libraries_base_url = config.vendor_libraries_url;
    game.maven_central_url = config.maven_central_url;
    installer.repositories.forge = config.forge_maven_url;
    installer.work_root = config.loader_work_root;
    if (config.jvm_selection) game.jvm_selection = *config.jvm_selection;

    windlass::base::NullInstallHandler handler;
    auto spec = installer.install(handler);
    if (!spec) {
        std::vector<std::string> failed = list_failed_downloads(spec.error());
        return std::unexpected(
            Error::with_cause("Minecraft/Forge installation failed", chain_of(spec.error()))
                .with_details(std::move(failed)));
    }
    return std::move(*spec);
}

std::expected<void, Error> start_game(const InstanceConfig& config) {
    auto saved = load_session(config.services);
    if (!saved) return std::unexpected(saved.error());
    auto session = refresh_session(config.services, std::move(*saved));
    if (!session) return std::unexpected(session.error());
    auto spec = install_instance(config);
    if (!spec) return std::unexpected(spec.error());
    if (auto prepared = prepare_launch(config.services, *spec, *session); !prepared)
        return prepared;
    auto game = spec->spawn();
    if (!game) {
        return std::unexpected(Error::with_cause("cannot start Minecraft", io_text(game.error())));
    }
    game->close();
    return {};
}

}  // namespace quorvale
