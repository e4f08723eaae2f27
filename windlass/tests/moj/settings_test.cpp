#include <gtest/gtest.h>

#include <string>

#include "moj/settings.hpp"

namespace windlass::moj {
namespace {

struct OfflineCase {
    std::string name;
    std::string player_name;
    std::string uuid;
};

class OfflineUsername : public ::testing::TestWithParam<OfflineCase> {};

TEST_P(OfflineUsername, CutsTheNameAndDerivesTheVersion3Uuid) {
    const OfflineCase& c = GetParam();
    MojangInstaller installer{std::filesystem::path()};
    installer.set_offline_username(c.name);
    EXPECT_EQ(installer.player_name, c.player_name);
    EXPECT_EQ(installer.player_uuid.hyphenated(), c.uuid);
    EXPECT_EQ(installer.player_uuid.bytes()[6] >> 4, 3);
    EXPECT_EQ(installer.player_uuid.bytes()[8] >> 6, 0b10);
}

// The expected UUIDs were computed apart from this code, from MD5 of
// "OfflinePlayer:" + the kept name.
INSTANTIATE_TEST_SUITE_P(
    Names, OfflineUsername,
    ::testing::Values(OfflineCase{"Notch", "Notch", "b50ad385-829d-3141-a216-7e7d7539ba7f"},
                      OfflineCase{"jeb_", "jeb_", "a762f560-4fce-3236-812a-b80efff0b62b"},
                      OfflineCase{"", "", "fc5bc365-aedf-30a8-8b89-04e462e29bde"},
                      // 16 bytes stay whole; the 17th is dropped before hashing.
                      OfflineCase{std::string(16, 'a'), std::string(16, 'a'),
                                  "7259babb-8b73-37de-88fc-86fa22252071"},
                      OfflineCase{std::string(16, 'a') + "b", std::string(16, 'a'),
                                  "7259babb-8b73-37de-88fc-86fa22252071"},
                      // Eight two-byte characters end exactly at byte 16.
                      OfflineCase{"ééééééééé", "éééééééé", "81f53a6a-eff2-3d8e-9a0e-7e2e5321047c"},
                      // Byte 16 falls inside a two-, three- or four-byte character: it goes whole.
                      OfflineCase{"aéééééééé", "aééééééé", "a1b38c58-e9d6-3dbd-b283-79c3b7c0ed35"},
                      OfflineCase{std::string(14, 'a') + "€", std::string(14, 'a'),
                                  "01ac8706-de6d-3826-92f8-cfe85a5d948e"},
                      OfflineCase{std::string(13, 'a') + "😀", std::string(13, 'a'),
                                  "89b8fd38-1b6f-3f06-8d40-53722f6f754a"}));

TEST(OfflineUser, ClearsTheTokensButKeepsTheClientId) {
    MojangInstaller installer{std::filesystem::path()};
    installer.user_type = "msa";
    installer.access_token = "token";
    installer.xuid = "123";
    installer.client_id = "client";
    installer.set_offline_username("Notch");
    EXPECT_EQ(installer.user_type, "");
    EXPECT_EQ(installer.access_token, "");
    EXPECT_EQ(installer.xuid, "");
    EXPECT_EQ(installer.client_id, "client");

    installer.access_token = "token";
    installer.set_offline_uuid(*Uuid::parse("b50ad385-829d-3141-a216-7e7d7539ba7f"));
    EXPECT_EQ(installer.player_name, "b50ad385");
    EXPECT_EQ(installer.access_token, "");
    EXPECT_EQ(installer.client_id, "client");

    installer.set_offline_uuid(Uuid());
    EXPECT_EQ(installer.player_name, "00000000");
    EXPECT_TRUE(installer.player_uuid.is_nil());
}

TEST(Uuid, ParsesBothFormsInEitherCaseAndWritesLowerCase) {
    const auto hyphenated = Uuid::parse("B50AD385-829D-3141-A216-7E7D7539BA7F");
    const auto simple = Uuid::parse("b50ad385829d3141a2167e7d7539ba7f");
    ASSERT_TRUE(hyphenated && simple);
    EXPECT_EQ(*hyphenated, *simple);
    EXPECT_EQ(hyphenated->hyphenated(), "b50ad385-829d-3141-a216-7e7d7539ba7f");
    EXPECT_EQ(hyphenated->simple(), "b50ad385829d3141a2167e7d7539ba7f");
    EXPECT_EQ(fmt::format("{}", *simple), "b50ad385-829d-3141-a216-7e7d7539ba7f");
    EXPECT_EQ(Uuid().simple(), std::string(32, '0'));
}

TEST(Uuid, RefusesMalformedTexts) {
    for (const char* text : {
             "",
             "b50ad385-829d-3141-a216-7e7d7539ba7",    // one digit short
             "b50ad385-829d-3141-a216-7e7d7539ba7ff",  // one too many
             "b50ad385x829d-3141-a216-7e7d7539ba7f",   // not a hyphen
             "b50ad3858-29d-3141-a216-7e7d7539ba7f",   // hyphen misplaced
             "g50ad385829d3141a2167e7d7539ba7f",       // not hexadecimal
         }) {
        EXPECT_FALSE(Uuid::parse(text)) << text;
    }
}

TEST(MojangInstaller, HoldsTheBaseSettingsAndItsOwnDefaults) {
    MojangInstaller installer{std::filesystem::path("/game")};
    EXPECT_EQ(installer.versions_root, std::filesystem::path("/game/versions"));
    base::BaseInstaller& base = installer;  // the base layer's view, no copy
    base.version_id = "1.20.1";
    EXPECT_EQ(installer.version_id, "1.20.1");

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
