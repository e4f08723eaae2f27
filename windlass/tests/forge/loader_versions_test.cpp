/*
 * Checks how loader version texts are read, ranked and turned into installer descriptions, with
 * rows of input and expected result. The steps build on one another: version texts are pulled out
 * of repository XML, a game version gives the prefix that loader versions must start with, and the
 * highest three-number tuple behind that prefix is the latest. Describing a loader runs the other
 * way, from a loader version back to its game version, coordinate and install flags. No test needs
 * a network or files, since the metadata documents are built in memory.
 */
#include <gtest/gtest.h>

#include "forge/error.hpp"
#include "forge/loader.hpp"
#include "forge/loader_versions.hpp"

namespace windlass::forge {
namespace {

using Numbers = std::optional<std::array<std::uint16_t, 3>>;
using Versions = std::vector<std::string_view>;

// A version needs two dotted numbers; a missing third one becomes 0, so "26.1" reads as 26, 1, 0.
// Parts after the third are not looked at, which is why "21.1.77.x.y" still reads.
TEST(ParseVersionNumbers, Table) {
    struct Case {
        std::string_view text;
        // When true, the "-beta" tail is cut before the numbers are read; when false, "77-beta" is
        // not a number and the whole text fails.
        bool strip;
        Numbers want;
    };
    // The rows fix the edges of one number: it must fit 16 bits (65535 passes, 65536 fails), may
    // carry a plus but not a minus, and may not be empty. A third part that is present must be a
    // number too, so "1.2." fails although "1.2" would pass.
    const Case cases[] = {
        {"21.1.77", false, std::array<std::uint16_t, 3>{21, 1, 77}},
        {"26.1", false, std::array<std::uint16_t, 3>{26, 1, 0}},
        {"21.1.77-beta", true, std::array<std::uint16_t, 3>{21, 1, 77}},
        {"21.1.77-beta", false, std::nullopt},
        {"21", false, std::nullopt},
        {"+21.+1", false, std::array<std::uint16_t, 3>{21, 1, 0}},
        {"21.1.77.x.y", false, std::array<std::uint16_t, 3>{21, 1, 77}},
        {"21..1", false, std::nullopt},
        {"+.1", false, std::nullopt},
        {"-1.1", false, std::nullopt},
        {"65536.1", false, std::nullopt},
        {"65535.1", false, std::array<std::uint16_t, 3>{65535, 1, 0}},
        {"1.2.", false, std::nullopt},
        {"1.a", false, std::nullopt},
    };
    // The expectation does not stop the loop, so one run reports all failing rows, each named by
    // its text.
    for (const Case& c : cases) {
        EXPECT_EQ(parse_version_numbers(c.text, c.strip), c.want) << c.text;
    }
}

// Versions come back in document order, neither sorted nor filtered: 21.1.9, then the beta, then
// 21.1.76. The <latest> element holds a version as well but is not reported.
TEST(MetadataVersions, ReadsEachVersionTextInOrder) {
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n  <groupId>net.neoforged</groupId>"
        "\n  <versioning>\n    <latest>21.1.77</latest>\n    <versions>\n"
        "      <version>21.1.9</version>\n      <version>21.1.77-beta</version>\n"
        "      <version>21.1.76</version>\n    </versions>\n  </versioning>\n</metadata>\n";
    EXPECT_EQ(metadata_versions(doc), (Versions{"21.1.9", "21.1.77-beta", "21.1.76"}));
    // A byte-order mark changes nothing.
    EXPECT_EQ(metadata_versions("\xEF\xBB\xBF" + doc),
              (Versions{"21.1.9", "21.1.77-beta", "21.1.76"}));
}

// Bad input gives no error result, just a shorter list. Callers therefore cannot tell a truncated
// document from a complete one.
TEST(MetadataVersions, EndsAtErrorsAndStrayElementsKeepingWhatWasRead) {
    struct Case {
        std::string_view name;
        std::string doc;
        Versions want;
    };
    // Two outcomes look alike but differ. An empty version element is skipped and reading goes on
    // to 2.0, while another element inside an open version ends the reading for good, so 2.0 is
    // lost. In the unclosed row the text 2.0 still counts, because it was read before the
    // mismatched end tag.
    const Case cases[] = {
        {"broken tail", "<m><version>1.0</version><version>2.0</version><vers", {"1.0", "2.0"}},
        {"unclosed text at error", "<m><version>1.0</version><version>2.0</m>", {"1.0", "2.0"}},
        {"namespaced elements are others",
         "<m xmlns:x=\"urn:x\"><x:version>9.9</x:version><version>1.0</version></m>",
         {"1.0"}},
        {"element inside an open version ends it",
         "<m><version><b>1.0</b></version><version>2.0</version></m>",
         {}},
        {"empty element inside an open version ends it",
         "<m><version><b/>1.0</version><version>2.0</version></m>",
         {}},
        {"empty version element is skipped", "<m><version/><version>2.0</version></m>", {"2.0"}},
        {"empty version pair closes", "<m><version></version><version>2.0</version></m>", {"2.0"}},
        {"comments are skipped", "<m><version><!-- c -->1.0</version></m>", {"1.0"}},
        {"raw spelling kept", "<m><version>1&amp;2</version></m>", {"1&amp;2"}},
        {"not xml", "just text", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(metadata_versions(c.doc), c.want) << c.name;
    }
}

TEST(MetadataVersions, IsLazy) {
    // The iterator stops at the first version; the broken rest is not read before asked for.
    MetadataVersions versions("<m><version>1.0</version><version>2.0</version><<<");
    EXPECT_EQ(versions.next(), std::optional<std::string_view>("1.0"));
    EXPECT_EQ(versions.next(), std::optional<std::string_view>("2.0"));
    EXPECT_EQ(versions.next(), std::nullopt);
    // The end is permanent: asking again after the broken part neither resumes nor repeats a
    // version.
    EXPECT_EQ(versions.next(), std::nullopt);
}

// Builds the smallest document the reader needs. The texts are inserted without escaping, so they
// must not contain XML markup.
std::string metadata(std::initializer_list<std::string_view> versions) {
    std::string out = "<metadata><versioning><versions>";
    for (auto v : versions)
        out += fmt::format("<version>{}</version>", v);
    return out + "</versions></versioning></metadata>";
}

// The prefix ends in its separator for a reason: "21.1" alone would also match 21.10.37, while
// "21.1." does not.
TEST(LoaderVersionPrefix, Table) {
    struct Case {
        // Picks the naming scheme. Forge puts the game version in front with its dash turned into
        // an underscore; NeoForge drops the leading "1." and fills a missing patch number with 0,
        // so 1.21 gives "21.0.".
        bool neoforge;
        std::string_view game;
        // Empty when no prefix can be formed, as for NeoForge with pre-releases, release
        // candidates and snapshots.
        std::optional<std::string> want;
    };
    // NeoForge for 1.20.1 is the exception that keeps the Forge form. Games numbered from 26 keep
    // all their numbers, so 26.1 becomes "26.1.0.".
    const Case cases[] = {
        {false, "1.20.1", "1.20.1-"},
        {false, "1.7.10-pre4", "1.7.10_pre4-"},
        {true, "1.21.1", "21.1."},
        {true, "1.21", "21.0."},
        {true, "1.20.1", "1.20.1-"},
        {true, "1.20.4", "20.4."},
        {true, "26.1", "26.1.0."},
        {true, "26.1.2", "26.1.2."},
        {true, "1.21-pre1", std::nullopt},
        {true, "1.21-rc1", std::nullopt},
        {true, "1.21 Pre-Release 1", std::nullopt},
        {true, "26.1-snapshot-1", std::nullopt},
        {true, "1.x", std::nullopt},
        {true, "24w14a", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loader_version_prefix(c.neoforge, c.game), c.want) << c.game;
    }
}

TEST(LatestLoaderVersion, Table) {
    // The second document holds the 1.20.1 builds. Its entry 47.1.99 has the highest number there
    // but lacks the "1.20.1-" prefix, so it must not win.
    const LoaderMetadata neo{metadata({"21.1.9", "21.1.76", "21.1.77-beta", "21.0.5", "20.4.1"}),
                             metadata({"1.20.1-47.1.3", "1.20.1-47.1.82", "47.1.99"}), true};
    // The winner 47.4.23 stands in the middle, so taking the first or the last entry would fail.
    // An entry with unreadable numbers is passed over instead of failing the search.
    const LoaderMetadata forge{metadata({"1.20.1-47.4.10", "1.20.1-47.4.23", "1.20.1-47.4.3",
                                         "1.19.4-45.1.0", "1.20.1-bad.1", "1.20.1-0.0"}),
                               std::nullopt, false};
    // All three read as 21, 1, 5: the fourth number is ignored and the leading zero changes
    // nothing.
    const LoaderMetadata ties{metadata({"21.1.5", "21.1.5.0", "21.1.05"}), std::nullopt, true};
    struct Case {
        // A reference to one of the documents above, which must therefore be declared before the
        // rows and outlive them.
        const LoaderMetadata& metadata;
        std::string_view game;
        // When true, pre-releases are left out. When false they compete by their numbers, so
        // 21.1.77-beta beats 21.1.76.
        bool stable;
        std::optional<std::string_view> want;
    };
    // An empty result has two causes here: 1.21.1-pre1 yields no prefix at all, while 1.22 yields
    // one that no listed version starts with.
    const Case cases[] = {
        {neo, "1.21.1", true, "21.1.76"},
        {neo, "1.21.1", false, "21.1.77-beta"},
        {neo, "1.21", true, "21.0.5"},
        {neo, "1.20.1", true, "1.20.1-47.1.82"},  // from the secondary document
        {neo, "1.21.1-pre1", true, std::nullopt},
        {neo, "1.22", true, std::nullopt},
        {forge, "1.20.1", true, "1.20.1-47.4.23"},
        {forge, "1.20.1", false, "1.20.1-47.4.23"},
        {forge, "1.19.4", true, "1.19.4-45.1.0"},
        {forge, "1.18.2", true, std::nullopt},
        {ties, "1.21.1", true, "21.1.5"},  // equal tuples: the first wins
    };
    for (const Case& c : cases) {
        EXPECT_EQ(latest_loader_version(c.metadata, c.game, c.stable), c.want)
            << c.game << " stable " << c.stable;
    }
    // All-zero tuples never win.
    const LoaderMetadata zeros{metadata({"1.20.1-0.0.0"}), std::nullopt, false};
    EXPECT_EQ(latest_loader_version(zeros, "1.20.1", true), std::nullopt);
}

// Everything an installer run needs to know is derived from the kind and the version text alone;
// the game version is a result, not an input.
TEST(DescribeLoader, Table) {
    const LoaderRepositories repos{"http://forge", "http://neo"};
    using C = ProcessedFilesCheck;
    struct Case {
        LoaderKind kind;
        std::string_view text;
        std::string_view game;
        // NeoForge builds for 1.20.1 use the artifact name forge, later ones neoforge. The version
        // id starts with "neoforge-" in both cases.
        std::string_view gav;
        std::string_view id;
        bool legacy;
        bool check_outputs;
        C check;
    };
    // Several rows sit on either side of a limit. Builds 2847 and 2854 of 14.23.5 differ in the
    // legacy flag though their first three numbers are equal, so the fourth number decides.
    // Likewise 21.10.36 and 21.10.37 get different file checks, and output checking is off for
    // 1.14.4 but on for 1.15.2.
    const Case cases[] = {
        {LoaderKind::Forge, "1.20.1-47.4.28", "1.20.1", "net.minecraftforge:forge:1.20.1-47.4.28",
         "forge-1.20.1-47.4.28", false, true, C::McpFolderExtra},
        {LoaderKind::Forge, "1.12.2-14.23.5.2847", "1.12.2",
         "net.minecraftforge:forge:1.12.2-14.23.5.2847", "forge-1.12.2-14.23.5.2847", true, false,
         C::None},
        {LoaderKind::Forge, "1.12.2-14.23.5.2854", "1.12.2",
         "net.minecraftforge:forge:1.12.2-14.23.5.2854", "forge-1.12.2-14.23.5.2854", false, false,
         C::None},
        {LoaderKind::Forge, "1.15.2-31.2.0", "1.15.2", "net.minecraftforge:forge:1.15.2-31.2.0",
         "forge-1.15.2-31.2.0", false, true, C::GameFolderExtra},
        {LoaderKind::Forge, "1.14.4-28.1.10", "1.14.4", "net.minecraftforge:forge:1.14.4-28.1.10",
         "forge-1.14.4-28.1.10", false, false, C::GameFolderExtra},
        {LoaderKind::Forge, "1.16.5-36.2.39", "1.16.5", "net.minecraftforge:forge:1.16.5-36.2.39",
         "forge-1.16.5-36.2.39", false, true, C::McpFolderExtra},
        {LoaderKind::Forge, "1.7.10-10.13.4.1614-1.7.10", "1.7.10",
         "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10", "forge-1.7.10-10.13.4.1614-1.7.10",
         true, false, C::None},
        {LoaderKind::Forge, "1.7.10_pre4-10.12.0.1", "1.7.10-pre4",
         "net.minecraftforge:forge:1.7.10_pre4-10.12.0.1", "forge-1.7.10_pre4-10.12.0.1", true,
         false, C::None},
        // An unreadable number still installs, unchecked.
        {LoaderKind::Forge, "1.20.1-x", "1.20.1", "net.minecraftforge:forge:1.20.1-x",
         "forge-1.20.1-x", false, false, C::None},
        {LoaderKind::NeoForge, "21.1.77", "1.21.1", "net.neoforged:neoforge:21.1.77",
         "neoforge-21.1.77", false, true, C::McpFolderExtra},
        {LoaderKind::NeoForge, "21.0.167", "1.21", "net.neoforged:neoforge:21.0.167",
         "neoforge-21.0.167", false, true, C::McpFolderExtra},
        {LoaderKind::NeoForge, "20.4.237", "1.20.4", "net.neoforged:neoforge:20.4.237",
         "neoforge-20.4.237", false, true, C::McpFolderExtra},
        {LoaderKind::NeoForge, "21.10.37", "1.21.10", "net.neoforged:neoforge:21.10.37",
         "neoforge-21.10.37", false, true, C::PatchedClient},
        {LoaderKind::NeoForge, "21.10.36", "1.21.10", "net.neoforged:neoforge:21.10.36",
         "neoforge-21.10.36", false, true, C::McpFolderExtra},
        {LoaderKind::NeoForge, "26.1.0.5", "26.1", "net.neoforged:neoforge:26.1.0.5",
         "neoforge-26.1.0.5", false, true, C::PatchedClient},
        {LoaderKind::NeoForge, "26.1.2.5-beta", "26.1.2", "net.neoforged:neoforge:26.1.2.5-beta",
         "neoforge-26.1.2.5-beta", false, true, C::PatchedClient},
        {LoaderKind::NeoForge, "47.1.82", "1.20.1", "net.neoforged:forge:47.1.82",
         "neoforge-47.1.82", false, true, C::McpFolderExtra},
        {LoaderKind::NeoForge, "1.20.1-47.1.3", "1.20.1", "net.neoforged:forge:1.20.1-47.1.3",
         "neoforge-1.20.1-47.1.3", false, true, C::McpFolderExtra},
    };
    for (const Case& c : cases) {
        auto got = describe_loader(c.kind, c.text, repos);
        // Must stop the test on failure, since the lines below dereference the result.
        ASSERT_TRUE(got) << c.text << ": " << got.error().display();
        EXPECT_EQ(got->context.minecraft_version, c.game) << c.text;
        EXPECT_EQ(got->context.loader.as_str(), c.gav) << c.text;
        EXPECT_EQ(got->version_id, c.id) << c.text;
        EXPECT_EQ(got->context.legacy_profile, c.legacy) << c.text;
        EXPECT_EQ(got->context.check_processor_outputs, c.check_outputs) << c.text;
        EXPECT_EQ(got->check, c.check) << c.text;
        EXPECT_EQ(got->context.repository,
                  c.kind == LoaderKind::Forge ? "http://forge" : "http://neo/releases");
    }
    // Texts no installer can be named from: Forge without a game version, NeoForge with a single
    // number or none, and a space that does not fit a coordinate. The error returns the text
    // unchanged.
    for (auto [kind, text] :
         {std::pair{LoaderKind::Forge, "47.4.28"}, std::pair{LoaderKind::NeoForge, "21"},
          std::pair{LoaderKind::NeoForge, "x.y"}, std::pair{LoaderKind::Forge, "1.20.1-a b"}}) {
        auto got = describe_loader(kind, text, repos);
        ASSERT_FALSE(got) << text;
        auto* missing = got.error().get_if<ForgeError::InstallerNotFound>();
        ASSERT_NE(missing, nullptr) << text;
        EXPECT_EQ(missing->version, text);
    }
}

}  // namespace
}  // namespace windlass::forge
