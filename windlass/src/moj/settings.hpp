#pragma once
// The Mojang installer's settings: every base setting, then the version choice,
// the user, quick play, the window size and the argument fixes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/install_event.hpp"
#include "base/launch_record.hpp"
#include "base/settings.hpp"
#include "json/regex.hpp"
#include "json/sha1_hex.hpp"
#include "moj/error.hpp"
#include "moj/offline_user.hpp"

namespace windlass::moj {

// Which game version to install.
struct MojangVersion {
    // The vendor manifest's latest release.
    struct Release {};
    // The vendor manifest's latest snapshot.
    struct Snapshot {};
    // A version id, used unchanged.
    struct Name {
        std::string id;
    };

    using Value = std::variant<Release, Snapshot, Name>;

    MojangVersion() : value(Name{}) {}
    template <class V>
    requires std::is_constructible_v<Value, V&&> &&
        (!std::is_same_v<std::remove_cvref_t<V>, MojangVersion>)MojangVersion(V&& v)
        : value(std::forward<V>(v)) {}

    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&value);
    }

    Value value;
};

// Versions whose document is taken as it lies on disk.
struct VersionPattern {
    struct All {};
    // The id, byte for byte.
    struct Id {
        std::string id;
    };
    // An expression found anywhere in the id (it carries its own anchors).
    struct Pattern {
        json::Regex regex;
    };

    using Value = std::variant<All, Id, Pattern>;

    template <class V>
    requires std::is_constructible_v<Value, V&&> &&
        (!std::is_same_v<std::remove_cvref_t<V>, VersionPattern>)VersionPattern(V&& v)
        : value(std::forward<V>(v)) {}

    bool matches(std::string_view version_id) const;

    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&value);
    }

    Value value;
};

// What the game opens at start.
struct QuickPlay {
    struct Path {
        std::filesystem::path file;
    };
    struct Singleplayer {
        std::string world;
    };
    struct Multiplayer {
        std::string host;
        std::uint16_t port = 0;
    };
    struct Realms {
        std::string realm_id;
    };

    using Value = std::variant<Path, Singleplayer, Multiplayer, Realms>;

    template <class V>
    requires std::is_constructible_v<Value, V&&> &&
        (!std::is_same_v<std::remove_cvref_t<V>, QuickPlay>)QuickPlay(V&& v)
        : value(std::forward<V>(v)) {}

    // The argument placeholder that takes the target, e.g. "quickPlayMultiplayer".
    std::string_view placeholder() const;
    // What that placeholder is replaced with, e.g. "host:25565".
    std::string placeholder_value() const;
    // The feature that makes the version's quick-play arguments apply.
    std::string_view feature() const;

    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&value);
    }

    Value value;
};

// Derived from BaseInstaller, so that every base setting reads as a field of its
// own (installer.main_root) and the base layer takes this record by reference,
// without a copy.
struct MojangInstaller : base::BaseInstaller {
    MojangInstaller() = default;
    explicit MojangInstaller(std::filesystem::path main_root)
        : base::BaseInstaller(std::move(main_root)) {}

    // The player name cut to 16 bytes (back to the last whole UTF-8 character),
    // and the UUID the game gives an offline player of that name. The tokens are
    // cleared; client_id stays.
    void set_offline_username(std::string_view name);
    // The UUID, named by its first 8 digits; the tokens cleared, client_id kept.
    void set_offline_uuid(const Uuid& uuid);

    // Chooses the version id (writing version_id) and, when unset, the offline user of
    // this computer; runs the base install with the Mojang layer's handler around
    // `handler`, then finishes the launch arguments (install.cpp).
    std::expected<base::LaunchSpec, MojangError> install(base::InstallHandler& handler);

    MojangVersion game_version;
    // Documents not checked against the vendor manifest.
    std::vector<VersionPattern> unfetched_versions;
    // The user.
    std::string user_type;
    std::string player_name;
    std::string access_token;
    std::string xuid;
    std::string client_id;
    Uuid player_uuid;
    // Replaces the version's LWJGL libraries.
    std::optional<std::string> lwjgl_override;
    std::optional<QuickPlay> quick_play_target;
    // Width and height in pixels.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> window_size;
    bool demo_mode = false;
    bool no_multiplayer = false;
    bool no_chat = false;
    bool legacy_quick_play_args = true;
    bool legacy_proxy_args = true;
    bool legacy_merge_sort_arg = true;
    bool legacy_window_size_args = true;
    bool authlib_upgrade = true;
    // The authlib 2.2.30 jar that the upgrade brings; without both the upgrade is not
    // made, so that no library is fetched unverified.
    std::optional<std::uint32_t> authlib_upgrade_size;
    std::optional<json::Sha1Digest> authlib_upgrade_sha1;
    // Old versions reach their services through this proxy host.
    std::string legacy_proxy_host = "betacraft.uk";
    // Maven Central's base URL, without "/maven2".
    std::string maven_central_url = "https://repo1.maven.org";
};

}  // namespace windlass::moj

template <>
struct fmt::formatter<windlass::moj::Uuid> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const windlass::moj::Uuid& uuid, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(uuid.hyphenated(), ctx);
    }
};
