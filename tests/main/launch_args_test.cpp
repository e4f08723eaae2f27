#include "main/launch_args.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvale {
namespace {

using Args = std::vector<std::string>;

TEST(ReplaceGameArg, ReplacesTheValueAfterTheFirstMatch) {
    struct Case {
        Args args;
        std::string flag;
        Args expected;
    };
    const std::vector<Case> cases = {
        {{"--username", "Quorvale", "--uuid", "u"},
         "--username",
         {"--username", "Steve", "--uuid", "u"}},
        // Only the first occurrence; a value that looks like the flag is a value.
        {{"--username", "a", "--username", "b"},
         "--username",
         {"--username", "Steve", "--username", "b"}},
        {{"--username", "--username", "x"}, "--username", {"--username", "Steve", "x"}},
        // Whole text, case-sensitive.
        {{"--Username", "a", "--username=a", "--username", "b"},
         "--username",
         {"--Username", "a", "--username=a", "--username", "Steve"}},
    };
    for (const Case& c : cases) {
        Args args = c.args;
        auto result = replace_game_arg(args, c.flag, "Steve");
        ASSERT_TRUE(result) << result.error().one_line();
        EXPECT_EQ(args, c.expected);
    }
}

TEST(ReplaceGameArg, LooksForTheFlagOnlyAtOptionsPlaces) {
    struct Case {
        Args args;
        std::string flag;
        Args expected;  // empty: the flag is missing
    };
    const std::vector<Case> cases = {
        // A value that equals an option is a value.
        {{"--username", "--accessToken", "--version", "v", "--accessToken", "0"},
         "--accessToken",
         {"--username", "--accessToken", "--version", "v", "--accessToken", "Steve"}},
        {{"--version", "--uuid"}, "--uuid", {}},
        {{"--a", "--b", "--b", "x"}, "--b", {"--a", "--b", "--b", "Steve"}},
        // The game's flags without a value, and options with their value inline.
        {{"--demo", "--username", "x"}, "--username", {"--demo", "--username", "Steve"}},
        {{"--fullscreen", "--disableMultiplayer", "--username", "x"},
         "--username",
         {"--fullscreen", "--disableMultiplayer", "--username", "Steve"}},
        {{"--width=854", "--username", "x"}, "--username", {"--width=854", "--username", "Steve"}},
        // Something else at an option's place stands alone.
        {{"stray", "--username", "x"}, "--username", {"stray", "--username", "Steve"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Args args = c.args;
        auto result = replace_game_arg(args, c.flag, "Steve");
        if (c.expected.empty()) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().one_line(),
                      "Minecraft launch argument " + c.flag + " is missing");
            EXPECT_EQ(args, c.args);
        } else {
            ASSERT_TRUE(result) << result.error().one_line();
            EXPECT_EQ(args, c.expected);
        }
    }
}

TEST(ReplaceGameArg, NamesAMissingFlagOrValue) {
    Args args = {"--uuid", "u", "--accessToken"};
    const Args before = args;
    auto missing = replace_game_arg(args, "--username", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().one_line(), "Minecraft launch argument --username is missing");
    auto last = replace_game_arg(args, "--accessToken", "x");
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error().one_line(), "Minecraft launch argument --accessToken has no value");
    EXPECT_EQ(args, before);
    Args empty;
    EXPECT_FALSE(replace_game_arg(empty, "--uuid", "x"));
}

TEST(DropMemoryArgs, RemovesEveryHeapSizeOnly) {
    Args args = {"-Xms512M", "-Dx=1",  "-Xmx2G",      "-xmx8G",    "-XX:+UseG1GC",
                 "-Xmx",     "-Xss1M", "-XMS1G",      "-Xmsbogus", "-cp",
                 "a.jar",    "-Xmx4G", "-Dfoo=-Xmx1G"};
    drop_memory_args(args);
    EXPECT_EQ(args, (Args{"-Dx=1", "-xmx8G", "-XX:+UseG1GC", "-Xss1M", "-XMS1G", "-cp", "a.jar",
                          "-Dfoo=-Xmx1G"}));
}

Session steve() {
    return Session{"token-1", "client-1", Profile{"0123456789abcdef0123456789abcdef", "Steve"}};
}

TEST(WriteSessionArgs, WritesThePlayerOverThePlaceholderUser) {
    Args args = {"--username",
                 "Quorvale",
                 "--version",
                 "1.20.1-forge-47.4.28",
                 "--uuid",
                 "ffffffff-0000-3000-8000-000000000000",
                 "--accessToken",
                 "0",
                 "--userType",
                 "legacy",
                 "--quickPlayMultiplayer",
                 "host:25565"};
    ASSERT_TRUE(write_session_args(args, steve()));
    EXPECT_EQ(args, (Args{"--username", "Steve", "--version", "1.20.1-forge-47.4.28", "--uuid",
                          "0123456789abcdef0123456789abcdef", "--accessToken", "token-1",
                          "--userType", "msa", "--quickPlayMultiplayer", "host:25565"}));
}

TEST(WriteSessionArgs, EveryNameGivesTheRightArguments) {
    const Args installed = {"--username", "Quorvale", "--version",     "1.20.1-forge-47.4.28",
                            "--uuid",     "u",        "--accessToken", "0",
                            "--userType", "legacy",   "--demo",        "--width",
                            "854"};
    // The same text as name, id and token at once.
    for (std::string text : {"--username", "--uuid", "--accessToken", "--userType", "--version",
                             "--demo", "--width", "-", "msa", "0", "Quorvale", ""}) {
        SCOPED_TRACE(text);
        const Session session{text, "client-1", Profile{text, text}};
        Args args = installed;
        ASSERT_TRUE(write_session_args(args, session));
        EXPECT_EQ(args,
                  (Args{"--username", text, "--version", "1.20.1-forge-47.4.28", "--uuid", text,
                        "--accessToken", text, "--userType", "msa", "--demo", "--width", "854"}));
    }
}

TEST(WriteSessionArgs, StopsAtTheFirstMissingFlag) {
    Args args = {"--username", "Quorvale", "--accessToken", "0", "--userType", "legacy"};
    auto result = write_session_args(args, steve());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().one_line(), "Minecraft launch argument --uuid is missing");
    EXPECT_EQ(args, (Args{"--username", "Steve", "--accessToken", "0", "--userType", "legacy"}));

    Args last = {"--username", "a", "--uuid", "b", "--userType", "c", "--accessToken"};
    result = write_session_args(last, steve());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().one_line(), "Minecraft launch argument --accessToken has no value");
}

TEST(AgentPathText, UsesForwardSlashesAndReplacesIllFormedText) {
    EXPECT_EQ(agent_path_text("C:\\Users\\Sasha\\AppData\\Local\\Quorvale\\agents\\Loki-2.6.6.jar"),
              "C:/Users/Sasha/AppData/Local/Quorvale/agents/Loki-2.6.6.jar");
#ifdef _WIN32
    // Windows names are UTF-16: lone surrogates are what is ill-formed there.
    EXPECT_EQ(agent_path_text(std::filesystem::path(u8"/home/игра/a.jar")), "/home/игра/a.jar");
    EXPECT_EQ(agent_path_text(std::filesystem::path(L"/a\xd800/b\xdfff/\U0001f600")),
              "/a\xef\xbf\xbd/b\xef\xbf\xbd/\xf0\x9f\x98\x80");
#else
    EXPECT_EQ(agent_path_text("/home/\xd0\xb8\xd0\xb3\xd1\x80\xd0\xb0/a.jar"),
              "/home/\xd0\xb8\xd0\xb3\xd1\x80\xd0\xb0/a.jar");
    EXPECT_EQ(agent_path_text("/a\xff/b\xe2\x82/c\xed\xa0\x80/\xf0\x9f\x98\x80"),
              "/a\xef\xbf\xbd/b\xef\xbf\xbd/c\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd/"
              "\xf0\x9f\x98\x80");
#endif
}

TEST(LauncherJvmArgs, AreTheTenInTheirOrder) {
    EXPECT_EQ(
        launcher_jvm_args("C:/Q/agents/Loki-2.6.6.jar", "https://mc.example"),
        (Args{"-Xms1G", "-Xmx4G", "-javaagent:C:/Q/agents/Loki-2.6.6.jar",
              "-Dminecraft.api.env=custom", "-Dminecraft.api.auth.host=https://mc.example/auth",
              "-Dminecraft.api.account.host=https://mc.example/account",
              "-Dminecraft.api.profiles.host=https://mc.example/account",
              "-Dminecraft.api.session.host=https://mc.example/session",
              "-Dminecraft.api.services.host=https://mc.example/services",
              "-Dminecraft.api.discovery.host=https://mc.example/discovery/minecraft/client"}));
}

}  // namespace
}  // namespace quorvale
