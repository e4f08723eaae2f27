#pragma once
// The loader installer's settings: which loader build, for which loader, over the
// settings of the two lower layers.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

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

    template <base::detail::AlternativeOf<Value> V>
    LoaderVersion(V&& v) : value(std::forward<V>(v)) {}

    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&value);
    }

    Value value;
};

struct ForgeInstaller {
    // The named loader version; every other setting at its default, the roots below
    // default_main_dir().
    ForgeInstaller(LoaderKind kind, std::string loader_version)
        : loader_version(LoaderVersion::Name{std::move(loader_version)}), loader_kind(kind) {}
    static ForgeInstaller make(LoaderKind kind, std::string loader_version) {
        return ForgeInstaller(kind, std::move(loader_version));
    }

    LoaderVersion loader_version;
    moj::MojangInstaller mojang;
    LoaderKind loader_kind;
};

}  // namespace windlass::forge
