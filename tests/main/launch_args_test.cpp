#include "main/launch_args.hpp"

#include <gtest/gtest.h>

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
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(args, c.expected);
    }
}

TEST(ReplaceGameArg, NamesAMissingFlagOrValue) {
    Args args = {"--uuid", "u", "--accessToken"};
    const Args before = args;
    auto missing = replace_game_arg(args, "--username", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Minecraft launch argument --username is missing");
    auto last = replace_game_arg(args, "--accessToken", "x");
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error(), "Minecraft launch argument --accessToken has no value");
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

}  // namespace
}  // namespace quorvale
