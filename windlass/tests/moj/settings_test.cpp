/*
 * Checks the installer's settings and the small value types they use: offline identities, UUID
 * text, version patterns and quick play targets. The offline setters change several fields of one
 * installer together, so their test runs them in sequence on the same object and looks at what
 * each call changed and what it left alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "moj/settings.hpp"

namespace windlass::moj {
namespace {

TEST(OfflineUser, ClearsTheTokensButKeepsTheClientId) {
    MojangInstaller installer{std::filesystem::path()};
    installer.user_type = "msa";
    installer.access_token = "token";
    installer.xuid = "123";
    installer.client_id = "client";
    installer.set_offline_username("Notch");
    EXPECT_EQ(installer.player_name, "Notch");
    // The UUID is derived from the name alone, so the same name gives this value on every run.
    EXPECT_EQ(installer.player_uuid.hyphenated(), "b50ad385-829d-3141-a216-7e7d7539ba7f");
    // The euro sign takes three bytes in UTF-8, which makes 17 in all. Shortening must drop it
    // whole, since a cut inside it would leave invalid UTF-8.
    installer.set_offline_username(std::string(14, 'a') + "€");
    EXPECT_EQ(installer.player_name, std::string(14, 'a'));
    // The UUID comes from the shortened name, not from the longer one passed in.
    EXPECT_EQ(installer.player_uuid, offline_player_uuid(std::string(14, 'a')));
    EXPECT_EQ(installer.user_type, "");
    EXPECT_EQ(installer.access_token, "");
    EXPECT_EQ(installer.xuid, "");
    EXPECT_EQ(installer.client_id, "client");

    // The earlier calls emptied the token, so it is set again to show that this setter clears it
    // too. With no name given, the first eight hex digits of the UUID become the player name.
    installer.access_token = "token";
    installer.set_offline_uuid(*Uuid::parse("b50ad385-829d-3141-a216-7e7d7539ba7f"));
    EXPECT_EQ(installer.player_name, "b50ad385");
    EXPECT_EQ(installer.access_token, "");
    EXPECT_EQ(installer.client_id, "client");

    installer.set_offline_uuid(Uuid());
    EXPECT_EQ(installer.player_name, "00000000");
    EXPECT_TRUE(installer.player_uuid.is_nil());
}

// Parsing takes upper case without hyphens; formatting gives lower case in groups of 8, 4, 4, 4
// and 12 digits.
TEST(Uuid, FormatsHyphenated) {
    EXPECT_EQ(fmt::format("{}", *Uuid::parse("B50AD385829D3141A2167E7D7539BA7F")),
              "b50ad385-829d-3141-a216-7e7d7539ba7f");
}

TEST(MojangInstaller, HoldsTheBaseSettingsAndItsOwnDefaults) {
    MojangInstaller installer{std::filesystem::path("/game")};
    EXPECT_EQ(installer.versions_root, std::filesystem::path("/game/versions"));
    base::BaseInstaller& base = installer;  // the base layer's view, no copy
    base.version_id = "1.20.1";
    EXPECT_EQ(installer.version_id, "1.20.1");

    // The default version is the `Name` alternative with an empty id; `get_if` gives null for
    // another alternative, hence the check before the pointer is used.
    const auto* name = installer.game_version.get_if<MojangVersion::Name>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->id, "");
    EXPECT_TRUE(installer.unfetched_versions.empty());
    EXPECT_TRUE(installer.player_uuid.is_nil());
    EXPECT_FALSE(installer.lwjgl_override || installer.quick_play_target || installer.window_size);
    EXPECT_FALSE(installer.demo_mode || installer.no_multiplayer || installer.no_chat);
    EXPECT_TRUE(installer.legacy_quick_play_args && installer.legacy_proxy_args &&
                installer.legacy_merge_sort_arg && installer.legacy_window_size_args &&
                installer.authlib_upgrade);
}

// An id must be equal as a whole, so `1.20.1` does not match `1.20.10`. An expression may match
// anywhere in the text unless it carries its own anchors.
TEST(VersionPattern, MatchesAllAnIdOrAnUnanchoredExpression) {
    const VersionPattern all = VersionPattern::All{};
    const VersionPattern id = VersionPattern::Id{"1.20.1"};
    const VersionPattern pattern = VersionPattern::Pattern{*json::Regex::compile("forge")};
    const VersionPattern anchored = VersionPattern::Pattern{*json::Regex::compile("^1\\.20$")};
    EXPECT_TRUE(all.matches(""));
    EXPECT_TRUE(id.matches("1.20.1"));
    EXPECT_FALSE(id.matches("1.20.10"));
    EXPECT_TRUE(pattern.matches("1.20.1-forge-47.4.28"));
    EXPECT_FALSE(pattern.matches("1.20.1"));
    EXPECT_TRUE(anchored.matches("1.20"));
    EXPECT_FALSE(anchored.matches("1.20.1"));
}

// A server's value is host and port joined by a colon, while a path is passed on unchanged. The
// feature name depends on the alternative held.
TEST(QuickPlay, NamesItsPlaceholderValueAndFeature) {
    const QuickPlay server = QuickPlay::Multiplayer{"mc.example.org", 25565};
    EXPECT_EQ(server.placeholder(), "quickPlayMultiplayer");
    EXPECT_EQ(server.placeholder_value(), "mc.example.org:25565");
    EXPECT_EQ(server.feature(), "is_quick_play_multiplayer");
    const QuickPlay path = QuickPlay::Path{"saves/quick.json"};
    EXPECT_EQ(path.placeholder_value(), "saves/quick.json");
    EXPECT_EQ(path.feature(), "has_quick_plays_support");
}

}  // namespace
}  // namespace windlass::moj
