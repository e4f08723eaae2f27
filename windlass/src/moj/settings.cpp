/*
 * Resolves the variant-based settings and fills in offline users. Matching a version pattern and
 * describing a quick-play target both go through std::visit, with one overload per alternative, so
 * a new alternative does not compile until it is handled. The two offline setters overwrite the
 * name and UUID together, so whichever runs last decides both.
 */
#include "moj/settings.hpp"

#include <algorithm>

#include "base/error.hpp"
#include "digest/digest.hpp"

namespace windlass::moj {

bool VersionPattern::matches(std::string_view version_id) const {
    struct Visitor {
        std::string_view id;
        bool operator()(const All&) const { return true; }
        bool operator()(const Id& pattern) const { return pattern.id == id; }
        // Uses search, not a full match: an unanchored "1.8" pattern also accepts "1.8.9".
        bool operator()(const Pattern& pattern) const { return pattern.regex.search(id); }
    };
    return std::visit(Visitor{version_id}, value);
}

std::string_view QuickPlay::placeholder() const {
    struct Visitor {
        std::string_view operator()(const Path&) const { return "quickPlayPath"; }
        std::string_view operator()(const Singleplayer&) const { return "quickPlaySingleplayer"; }
        std::string_view operator()(const Multiplayer&) const { return "quickPlayMultiplayer"; }
        std::string_view operator()(const Realms&) const { return "quickPlayRealms"; }
    };
    return std::visit(Visitor{}, value);
}

std::string QuickPlay::placeholder_value() const {
    struct Visitor {
        std::string operator()(const Path& target) const {
            return platform::path_text(target.file);
        }
        std::string operator()(const Singleplayer& target) const { return target.world; }
        std::string operator()(const Multiplayer& target) const {
            return fmt::format("{}:{}", target.host, target.port);
        }
        std::string operator()(const Realms& target) const { return target.realm_id; }
    };
    return std::visit(Visitor{}, value);
}

// Path asks for the general support feature, while the other targets have a feature of their own.
// Keep these cases in step with placeholder().
std::string_view QuickPlay::feature() const {
    struct Visitor {
        std::string_view operator()(const Path&) const { return "has_quick_plays_support"; }
        std::string_view operator()(const Singleplayer&) const {
            return "is_quick_play_singleplayer";
        }
        std::string_view operator()(const Multiplayer&) const {
            return "is_quick_play_multiplayer";
        }
        std::string_view operator()(const Realms&) const { return "is_quick_play_realms"; }
    };
    return std::visit(Visitor{}, value);
}

void MojangInstaller::set_offline_username(std::string_view name) {
    // With 15 ASCII letters and then a two-byte character, byte 16 is a continuation byte, so the
    // cut backs off and keeps 15 bytes.
    player_name = std::string(cut_utf8(name, 16));
    // Hashes the shortened name, not the argument, so that the UUID agrees with the stored
    // player_name.
    player_uuid = offline_player_uuid(player_name);
    user_type.clear();
    access_token.clear();
    xuid.clear();
}

void MojangInstaller::set_offline_uuid(const Uuid& uuid) {
    player_uuid = uuid;
    // The first hyphen is at index 8, so the name is hex digits alone. The given UUID is kept as
    // it is and not derived from this name.
    player_name = uuid.hyphenated().substr(0, 8);
    user_type.clear();
    access_token.clear();
    xuid.clear();
}

}  // namespace windlass::moj
