/*
 * Checks how version metadata turns into the arguments of a launch. Argument lists are filtered by
 * their rules and flattened, the lists of several versions are merged into a JVM part and a game
 * part, and ${name} placeholders are then filled in by a provider. The entries come from JSON run
 * through the metadata reader, so a change in parsing can fail these tests too. The last test
 * covers how a path becomes UTF-8 text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/launch_args.hpp"
#include "base/version_read.hpp"

namespace windlass::base {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// The extra fields are pasted right after the id, so they must be empty or begin with a comma. If
// reading fails, the failure is recorded and default metadata is used, so the error is not
// dereferenced.
HierarchyEntry version(std::string id, std::string_view fields) {
    const std::string text = R"({"id":")" + id + "\"" + std::string(fields) + "}";
    json::MemoryStream in(text);
    auto metadata = read_version_metadata(in);
    EXPECT_TRUE(metadata) << text;
    return HierarchyEntry{id, fs::path(id), metadata ? std::move(*metadata) : VersionMetadata{}};
}

// Missing and empty rules both keep an argument. A feature rule compares its flag with membership
// in the given set: is_demo_user set to false matches while the name is absent, so a and b appear
// in the first call and vanish in the second. An array value adds its texts as separate arguments.
TEST(LaunchArgs, FlattenKeepsWhatTheRulesAllow) {
    const auto entry = version("v", R"(,"arguments":{"game":[
        "plain",
        {"value":"no-rules"},
        {"rules":[],"value":"empty-rules"},
        {"rules":[{"action":"allow","features":{"has_custom_resolution":true}}],"value":["--width","w"]},
        {"rules":[{"action":"allow","features":{"is_demo_user":false}}],"value":["a","b"]},
        {"rules":[{"action":"allow","os":{"name":"osx"}}],"value":"mac"}
    ]})");
    Texts out;
    flatten_arguments(out, entry.metadata.arguments->game, {});
    EXPECT_EQ(out, (Texts{"plain", "no-rules", "a", "b"}));
    // Clearing makes the second expectation hold whether the call appends or overwrites.
    out.clear();
    flatten_arguments(out, entry.metadata.arguments->game,
                      {"has_custom_resolution", "is_demo_user"});
    EXPECT_EQ(out, (Texts{"plain", "no-rules", "--width", "w"}));
}

// Text that has been put in is not scanned again, so the value ${classpath} stays as it is instead
// of expanding endlessly. A name runs to the first closing brace: ${x${y} looks up x${y and gives
// Z, and ${a}} keeps its last brace. A placeholder that is never closed stays as written.
TEST(LaunchArgs, Replace) {
    const std::map<std::string, std::string> values = {
        {"a", "A"}, {"classpath", "${classpath}"}, {"", "EMPTY"}, {"x${y", "Z"}};
    auto provider = [&](std::string_view name) -> std::optional<std::string> {
        auto found = values.find(std::string(name));
        // nullopt leaves the placeholder in the argument, whereas an empty string would replace it
        // with nothing.
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
    Texts args = {"-x=${a}",
                  "${a}${a} mid ${a}",
                  "${unknown}${a}",
                  "${a} ${open",
                  "${a}}",
                  "${classpath}",
                  "${}",
                  "${x${y}",
                  "",
                  "none"};
    replace_arguments(args, provider);
    EXPECT_EQ(args, (Texts{"-x=A", "AA mid A", "${unknown}A", "A ${open", "A}", "${classpath}",
                           "EMPTY", "Z", "", "none"}));
}

TEST(LaunchArgs, CollectFromTheHierarchy) {
    const auto modern_child =
        version("child", R"(,"arguments":{"jvm":["-Dchild"],"game":["--child"]})");
    const auto modern_parent = version(
        "parent",
        R"(,"arguments":{"jvm":["-Dparent"],"game":["--parent"]},"minecraftArguments":"--ignored")");
    // The reader decodes the JSON escapes, so the splitter meets a tab, a no-break space and an
    // ideographic space. They separate words as a plain space does, and runs or outer blanks give
    // no empty argument.
    const auto legacy = version(
        "legacy", R"(,"minecraftArguments":"  --user\t${auth_player_name} \u00a0 --x\u3000y  ")");
    const auto bare = version("bare", "");

    // Modern lists are joined in hierarchy order, child first. The parent's minecraftArguments is
    // ignored because the same entry also has modern arguments.
    auto both = collect_arguments({modern_child, bare, modern_parent}, {});
    EXPECT_EQ(both.jvm, (Texts{"-Dchild", "-Dparent"}));
    EXPECT_EQ(both.game, (Texts{"--child", "--parent"}));

    // An entry with only the legacy text displaces the modern arguments on both sides of it. Its
    // words become the game arguments, and a fixed list serves as the JVM arguments.
    auto replaced = collect_arguments({modern_child, legacy, modern_parent}, {});
    EXPECT_EQ(replaced.jvm,
              (Texts{"-Djava.library.path=${natives_directory}",
                     "-Dminecraft.launcher.brand=${launcher_name}",
                     "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"}));
    EXPECT_EQ(replaced.game, (Texts{"--user", "${auth_player_name}", "--x", "y"}));
}

// The classpath is joined with a semicolon, and a path that itself contains one is put in quotes.
// The version name comes from the first entry, while the type is found in the parent because the
// child has none. The player name is not among these values, so its placeholder remains.
TEST(LaunchArgs, BaseValues) {
    LibraryFiles files{{fs::path("/l/a.jar"), fs::path("/l/semi;colon/b.jar")}, {}};
    const fs::path natives = "/bin/n", main_root = "/main", libraries = "/l", assets = "/assets",
                   virtual_dir = "/assets/virtual/legacy";
    BaseInstaller settings(fs::path("/main"));
    const std::vector<HierarchyEntry> hierarchy = {version("child", ""),
                                                   version("parent", R"(,"type":"old_beta")")};
    BaseArguments base{files,     natives, settings, hierarchy,   main_root,
                       libraries, assets,  "legacy", &virtual_dir};
    Texts args = {"${classpath}",         "${classpath_separator}", "${natives_directory}",
                  "${library_directory}", "${game_directory}",      "${assets_root}",
                  "${game_assets}",       "${assets_index_name}",   "${version_name}",
                  "${version_type}",      "${launcher_name}",       "${launcher_version}",
                  "${auth_player_name}"};
    Texts kept = args;
    replace_arguments(args, base);
    EXPECT_EQ(args, (Texts{"/l/a.jar;\"/l/semi;colon/b.jar\"", ";", "/bin/n", "/l", "/main",
                           "/assets", "/assets/virtual/legacy", "legacy", "child", "old_beta",
                           "windlass", "5.0.6", "${auth_player_name}"}));

    // An empty launcher name still counts as a value and yields an empty argument. A missing index
    // name, virtual directory or version type leaves its placeholder standing.
    settings.launcher_name = "";
    settings.launcher_version = "9";
    BaseArguments bare{files,     natives, settings,     {hierarchy[0]}, main_root,
                       libraries, assets,  std::nullopt, nullptr};
    Texts rest = {"${game_assets}", "${assets_index_name}", "${version_type}", "${launcher_name}",
                  "${launcher_version}"};
    replace_arguments(rest, bare);
    EXPECT_EQ(rest, (Texts{"${game_assets}", "${assets_index_name}", "${version_type}", "", "9"}));
}

TEST(LaunchArgs, PathTextReplacesInvalidUtf8) {
#ifdef _WIN32
    // Paths are UTF-16 here: a lone surrogate is what cannot be written as UTF-8.
    EXPECT_EQ(argument_path_text(fs::path(L"/a/\xD800"
                                          L"b")),
              "/a/\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(argument_path_text(fs::path(L"/a/\u00E9")), "/a/\xC3\xA9");
#else
    // The literal is split because a hex escape takes in every hex digit that follows, so b would
    // become part of it. The invalid byte turns into U+FFFD, three bytes in UTF-8.
    EXPECT_EQ(argument_path_text(fs::path("/a/\xff"
                                          "b")),
              "/a/\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(argument_path_text(fs::path("/a/\xC3\xA9")), "/a/\xC3\xA9");
#endif
}

}  // namespace
}  // namespace windlass::base
