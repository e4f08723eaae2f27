/*
 * Tests the helpers that adjust an install before launch: filling in a user, replacing
 * placeholders, adding arguments for old versions, and rewriting authlib and LWJGL libraries. The
 * smaller functions are checked with tables, and finish_launch_arguments is then run on small
 * specs to show how they combine. It edits the spec in place and reports the fixes it applies, or
 * cannot apply, as events, which RecordingHandler collects in order. The library helpers likewise
 * change the vector passed to them.
 */
#include <gtest/gtest.h>

#include "moj/launch_fixes.hpp"

namespace windlass::moj {
namespace {

using base::InstallEvent;
using base::ResolvedLibrary;

class RecordingHandler final : public base::InstallHandler {
  public:
    void on_event(const InstallEvent& event) override {
        numbers.push_back(event.number());
        if (auto* proxy = event.get_if<InstallEvent::ProxyArgsAdded>()) {
            // The host is copied into an owned string so that it can be read after the event is
            // gone.
            proxy_host = std::string(proxy->host);
            proxy_port = proxy->port;
        }
    }
    std::vector<std::size_t> numbers;
    std::string proxy_host;
    std::uint16_t proxy_port = 0;
};

TEST(EnsureUser, HostNameUserReplacesAHalfSetUser) {
    MojangInstaller installer;
    // A UUID without a name counts as no user, so it is replaced as a whole rather than completed.
    installer.player_uuid = *Uuid::parse("00000000-0000-0000-0000-000000000001");
    installer.access_token = "token";
    installer.user_type = "msa";
    ensure_user(installer, std::string("my-host"));
    const Uuid want = uuid::name_based_sha1(default_user_namespace(), "my-host");
    EXPECT_EQ(installer.player_uuid, want);
    // The name is the first 8 characters of the hyphenated UUID, that is, its first group.
    EXPECT_EQ(installer.player_name, want.hyphenated().substr(0, 8));
    // The token and user type belonged to the replaced user, so they must not be kept with the new
    // one.
    EXPECT_TRUE(installer.access_token.empty());
    EXPECT_TRUE(installer.user_type.empty());
    EXPECT_EQ(default_user_namespace().hyphenated(), "8df5a464-38de-11ec-aa66-3fd636ee2ed7");

    // A whole user stays; an unknown host still gives a user.
    installer.set_offline_username("Steve");
    const Uuid steve = installer.player_uuid;
    ensure_user(installer, std::string("other"));
    EXPECT_EQ(installer.player_name, "Steve");
    EXPECT_EQ(installer.player_uuid, steve);
    MojangInstaller nameless;
    // Without a host name a UUID and an 8-character name are still produced, so a launch does not
    // end up without a user.
    ensure_user(nameless, std::nullopt);
    EXPECT_FALSE(nameless.player_uuid.is_nil());
    EXPECT_EQ(nameless.player_name.size(), 8u);
}

// UUIDs are given without hyphens. A name that is not an authentication value, such as
// "classpath", gives nullopt, which differs from a known name whose value is empty.
TEST(AuthArgumentValue, Table) {
    MojangInstaller installer;
    installer.player_uuid = *Uuid::parse("0123456789abcdef0123456789abcdef");
    installer.player_name = "Alex";
    installer.client_id = "cid";
    installer.xuid = "x1";
    installer.user_type = "msa";
    installer.access_token = "tok";
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"clientid", "cid"},
        {"auth_uuid", "0123456789abcdef0123456789abcdef"},
        {"auth_xuid", "x1"},
        {"user_type", "msa"},
        {"auth_session", "token:tok:0123456789abcdef0123456789abcdef"},
        {"user_properties", "{}"},
        {"auth_player_name", "Alex"},
        {"auth_access_token", "tok"},
        {"classpath", std::nullopt},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(auth_argument_value(installer, name), want);
    // Without a token the session is an empty string, not "token::" followed by the UUID.
    installer.access_token.clear();
    EXPECT_EQ(auth_argument_value(installer, "auth_session"), "");
}

TEST(ReplacePlaceholders, ReplacesKnownNamesOnce) {
    std::vector<std::string> texts{"${a}-${b}", "${unknown}${a}", "${a", "x${a}}", "${}"};
    auto value = [](std::string_view name) -> std::optional<std::string> {
        // The value contains its own placeholder, so scanning the inserted text again would never
        // end. The test proves that replaced text is not looked at a second time.
        if (name == "a") return "${a}";
        if (name == "b") return "B";
        return std::nullopt;
    };
    // Counts replacements, not texts: two in the first, one in the second and one in "x${a}}",
    // where the extra brace stays. The unclosed "${a" and the unknown names are left as they are.
    EXPECT_EQ(replace_placeholders(texts, value), 4u);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"${a}-B", "${unknown}${a}", "${a", "x${a}}", "${}"}));
}

// The rows probe the edges of the matching. "1.5" and "1.5.2" get a port, "1.2" does not but
// "1.2.5" does, and "13w16a" is in while "13w16c" is out. Alpha ids depend on the longer prefix:
// "a1.0.16" gives 80, "a1.1.2_01" gives 11702 and other "a1." ids 11705. "a1" without its dot
// matches nothing.
TEST(LegacyFixes, ProxyPortAndMergeSortTables) {
    const std::pair<std::string_view, std::optional<std::uint16_t>> ports[] = {
        {"1.0", 11707},   {"1.5", 11707},       {"1.2", std::nullopt}, {"1.6.4", std::nullopt},
        {"1.2.5", 11707}, {"1.5.2", 11707},     {"13w16a", 11707},     {"13w16c", std::nullopt},
        {"a1.0.16", 80},  {"a1.1.2_01", 11702}, {"a1.2.6", 11705},     {"b1.7.3", 11705},
        {"a1.", 11705},   {"a1", std::nullopt}, {"", std::nullopt},    {"1.20.1", std::nullopt},
        {"1.4", 11707},   {"1.3.", 11707},
    };
    for (const auto& [id, port] : ports)
        EXPECT_EQ(legacy_proxy_port(id), port) << id;
    EXPECT_TRUE(needs_legacy_merge_sort("b1.7.3"));
    EXPECT_TRUE(needs_legacy_merge_sort("a1."));
    EXPECT_FALSE(needs_legacy_merge_sort("1.20.1"));
    EXPECT_FALSE(needs_legacy_merge_sort("c1.0"));
}

base::LaunchSpec spec_with(std::vector<std::string> jvm, std::vector<std::string> game) {
    base::LaunchSpec spec;
    spec.jvm_args = std::move(jvm);
    spec.game_args = std::move(game);
    return spec;
}

TEST(FinishLaunchArguments, QuickPlayWindowSizeAndOptions) {
    MojangInstaller installer;
    installer.set_offline_username("Steve");
    installer.quick_play_target = QuickPlay(QuickPlay::Multiplayer{"mc.example", 25565});
    installer.window_size = std::pair<std::uint16_t, std::uint16_t>{854, 480};
    installer.no_multiplayer = true;
    installer.no_chat = true;

    {  // The version's own placeholders take the values.
        // An offline user has no token, so "${auth_session}" becomes an empty argument that keeps
        // its place in the list. As the quick play and width placeholders were used, no legacy
        // arguments are added and no events are sent.
        auto spec = spec_with({"-Dx=${auth_player_name}"},
                              {"--quickPlayMultiplayer", "${quickPlayMultiplayer}", "--width",
                               "${resolution_width}", "--session", "${auth_session}"});
        RecordingHandler handler;
        finish_launch_arguments(spec, installer, "1.20.1", handler);
        EXPECT_EQ(spec.jvm_args, (std::vector<std::string>{"-Dx=Steve"}));
        EXPECT_EQ(spec.game_args,
                  (std::vector<std::string>{"--quickPlayMultiplayer", "mc.example:25565", "--width",
                                            "854", "--session", "", "--disableMultiplayer",
                                            "--disableChat"}));
        EXPECT_TRUE(handler.numbers.empty());
    }
    {  // Without them, the legacy arguments come at the end.
        auto spec = spec_with({}, {"--username", "${auth_player_name}"});
        RecordingHandler handler;
        finish_launch_arguments(spec, installer, "1.12.2", handler);
        EXPECT_EQ(spec.game_args,
                  (std::vector<std::string>{"--username", "Steve", "--server", "mc.example",
                                            "--port", "25565", "--width", "854", "--height", "480",
                                            "--disableMultiplayer", "--disableChat"}));
        // Event 34 stands for the legacy quick play arguments and 37 for the legacy window size,
        // in the order in which the arguments are appended.
        EXPECT_EQ(handler.numbers, (std::vector<std::size_t>{34, 37}));
    }
    {  // With the legacy fixes off: unsupported.
        // Works on a copy so that the switched-off fixes do not carry over to the next block.
        MojangInstaller plain = installer;
        plain.legacy_quick_play_args = false;
        plain.legacy_window_size_args = false;
        // Turned off so that the argument list can be checked for being empty.
        plain.no_multiplayer = plain.no_chat = false;
        auto spec = spec_with({}, {});
        RecordingHandler handler;
        finish_launch_arguments(spec, plain, "1.12.2", handler);
        EXPECT_TRUE(spec.game_args.empty());
        EXPECT_EQ(handler.numbers, (std::vector<std::size_t>{39, 40}));
    }
    {  // Singleplayer has no legacy form.
        // The legacy fixes are still on in this copy, yet event 39 is expected, because the old
        // "--server" form cannot name a world. The window size is removed so that it adds no event
        // of its own.
        MojangInstaller single = installer;
        single.quick_play_target = QuickPlay(QuickPlay::Singleplayer{"World"});
        single.window_size.reset();
        auto spec = spec_with({}, {});
        RecordingHandler handler;
        finish_launch_arguments(spec, single, "1.12.2", handler);
        EXPECT_EQ(handler.numbers, (std::vector<std::size_t>{39}));
    }
}

// For "b1.7.3" both fixes apply. Their arguments go after the existing "-Xmx1G", proxy first and
// merge sort second, and events 35 and 36 follow the same order.
TEST(FinishLaunchArguments, OldVersionsGetProxyThenMergeSort) {
    MojangInstaller installer;
    installer.set_offline_username("Steve");
    installer.legacy_proxy_host = "proxy.example";
    auto spec = spec_with({"-Xmx1G"}, {});
    RecordingHandler handler;
    finish_launch_arguments(spec, installer, "b1.7.3", handler);
    EXPECT_EQ(spec.jvm_args,
              (std::vector<std::string>{"-Xmx1G", "-Dhttp.proxyHost=proxy.example",
                                        "-Dhttp.proxyPort=11705",
                                        "-Djava.util.Arrays.useLegacyMergeSort=true"}));
    EXPECT_EQ(handler.numbers, (std::vector<std::size_t>{35, 36}));
    EXPECT_EQ(handler.proxy_host, "proxy.example");
    EXPECT_EQ(handler.proxy_port, 11705);
}

// Gives each library a recognisable old download, with its own URL and a size of 1, so that a test
// can tell whether an entry was rewritten.
ResolvedLibrary library(std::string_view gav, std::optional<std::string> path = std::nullopt) {
    return ResolvedLibrary{*maven::Gav::parse(gav), std::move(path),
                           json::Download{"http://x/old.jar", 1, std::nullopt}, false};
}

// Entries with a classifier or an extension other than "jar" do not match, so the first plain one
// is at index 2. The search stops there, and the equal entry at index 3 keeps its version.
TEST(UpgradeAuthlib, RewritesTheFirstPlainMatchOnly) {
    const json::Sha1Digest sha1{1, 2, 3};
    std::vector<ResolvedLibrary> libraries{library("com.mojang:authlib:2.1.28:sources"),
                                           library("com.mojang:authlib:2.1.28@zip"),
                                           library("com.mojang:authlib:2.1.28", "p/authlib.jar"),
                                           library("com.mojang:authlib:2.1.28")};
    EXPECT_TRUE(upgrade_authlib(libraries, "http://libs/", 123, sha1));
    EXPECT_EQ(libraries[0].gav.as_str(), "com.mojang:authlib:2.1.28:sources");
    EXPECT_EQ(libraries[1].gav.as_str(), "com.mojang:authlib:2.1.28@zip");
    EXPECT_EQ(libraries[2].gav.as_str(), "com.mojang:authlib:2.2.30");
    // The old path named the old jar, so it is cleared along with the version change.
    EXPECT_EQ(libraries[2].relative_path, std::nullopt);
    EXPECT_EQ(
        libraries[2].remote,
        (json::Download{"http://libs/com/mojang/authlib/2.2.30/authlib-2.2.30.jar", 123, sha1}));
    EXPECT_EQ(libraries[3].gav.as_str(), "com.mojang:authlib:2.1.28");
    // The version must match exactly: 2.1.27 is left alone and the function reports false.
    std::vector<ResolvedLibrary> none{library("com.mojang:authlib:2.1.27")};
    EXPECT_FALSE(upgrade_authlib(none, "http://libs/", 123, sha1));
}

TEST(LwjglOverride, SupportedVersions) {
    // Parts compare as numbers, so "3.10.0" is newer than 3.2.3 although "10" sorts before "2" as
    // text. A missing third part is allowed, and so is a plus sign before a number.
    for (auto good : {"3.2.3", "3.3.1", "3.10.0", "3.3", "3.+4.0"}) {
        EXPECT_TRUE(is_supported_lwjgl_override(good)) << good;
    }
    for (auto bad : {"3.2.2", "3.2.3.1", "3.", "3", "2.9.4", "4.0.0", "3.x", "3.99999999999"}) {
        EXPECT_FALSE(is_supported_lwjgl_override(bad)) << bad;
    }
}

// The old natives entry is removed and the plain org.lwjgl jars change version in place. One
// natives entry for each of those jars is then appended, so six libraries become 5 + 2 = 7. The
// glfw jar gains natives although the input had none for it.
TEST(LwjglOverride, MovesLwjglToTheOverride) {
    std::vector<ResolvedLibrary> libraries{
        library("org.lwjgl:lwjgl:3.2.1:natives-windows"), library("org.lwjgl:lwjgl:3.2.1", "x"),
        library("org.lwjgl.lwjgl:lwjgl:2.9.4"),           library("org.lwjgl:lwjgl-glfw:3.2.1"),
        library("org.lwjgl:lwjgl-zip:3.2.1@zip"),         library("com.example:other:1")};
    override_lwjgl(libraries, "3.3.1", "http://central");
    std::vector<std::string> names;
    for (const auto& l : libraries)
        names.emplace_back(l.gav.as_str());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "org.lwjgl:lwjgl:3.3.1", "org.lwjgl.lwjgl:lwjgl:2.9.4",
                         "org.lwjgl:lwjgl-glfw:3.3.1", "org.lwjgl:lwjgl-zip:3.2.1@zip",
                         "com.example:other:1", "org.lwjgl:lwjgl:3.3.1:natives-windows",
                         "org.lwjgl:lwjgl-glfw:3.3.1:natives-windows"}));
    EXPECT_EQ(libraries[0].relative_path, std::nullopt);
    // The size and hash are left empty because the old ones described a different jar.
    EXPECT_EQ(libraries[0].remote,
              (json::Download{"http://central/maven2/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                              std::nullopt, std::nullopt}));
    EXPECT_EQ(libraries[1].remote->url, "http://x/old.jar");  // org.lwjgl.lwjgl untouched
    EXPECT_EQ(libraries[3].remote->url, "http://x/old.jar");  // not a jar: untouched
    EXPECT_EQ(libraries[5].remote->url,
              "http://central/maven2/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar");
    // The appended natives are ordinary libraries told apart by their classifier; the is_natives
    // flag stays false.
    EXPECT_FALSE(libraries[5].is_natives);
}

}  // namespace
}  // namespace windlass::moj
