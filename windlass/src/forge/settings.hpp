#pragma once
// The loader installer's settings: which loader build, for which loader, over the
// settings of the two lower layers.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "forge/error.hpp"
#include "moj/settings.hpp"

namespace windlass::forge {

enum class LoaderKind : std::uint8_t {
    Forge = 0,
    NeoForge = 1,
};

// Which loader build to install.
struct LoaderVersion {
    // The latest stable build for this game version.
    struct Stable {
        std::string game_version;
    };
    // The latest build for this game version, stable or not.
    struct Unstable {
        std::string game_version;
    };
    // A loader version as the loader's repository names it.
    struct Name {
        std::string version;
    };

    using Value = std::variant<Stable, Unstable, Name>;

    template <class V>
    requires std::is_constructible_v<Value, V&&> &&
        (!std::is_same_v<std::remove_cvref_t<V>, LoaderVersion>)LoaderVersion(V&& v)
        : value(std::forward<V>(v)) {}

    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&value);
    }

    Value value;
};

// Where the loaders' maven repositories are (base URLs, no trailing "/").
struct LoaderRepositories {
    std::string forge = "https://maven.minecraftforge.net";
    // The releases live below "/releases".
    std::string neoforge = "https://maven.neoforged.net";
};

struct ForgeInstaller {
    // The named loader version; every other setting at its default, the roots below
    // default_main_dir().
    ForgeInstaller(LoaderKind kind, std::string loader_version)
        : loader_version(LoaderVersion::Name{std::move(loader_version)}), loader_kind(kind) {}
    static ForgeInstaller make(LoaderKind kind, std::string loader_version) {
        return ForgeInstaller(kind, std::move(loader_version));
    }

    // Resolves the loader version, installs its version id through the Mojang layer and,
    // when the loader is not (completely) installed, runs its installer and installs
    // again (install.cpp). Adds the id to mojang.unfetched_versions.
    std::expected<base::LaunchSpec, ForgeError> install(base::InstallHandler& handler);

    LoaderVersion loader_version;
    moj::MojangInstaller mojang;
    LoaderKind loader_kind;
    LoaderRepositories repositories;
    // A processor still running after this long is ended and the install fails.
    std::chrono::milliseconds processor_time_limit = std::chrono::minutes(10);
    // Where the loader's installer works (its jar, the processors' data files); empty: a
    // folder of the current user (see loader_work_root()).
    std::filesystem::path work_root;
};

}  // namespace windlass::forge
