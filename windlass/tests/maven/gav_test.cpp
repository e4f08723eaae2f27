/*
 * Checks how Maven coordinate texts become Gav values and how those values turn back into text,
 * file paths and URL paths. Most tests are tables whose rows go through one loop, with
 * expect_parts comparing the five accessors for both parsed and built values. Parsing and building
 * are tied together by round trips: what make produces is parsed again and must equal the
 * original. The stored text drops a trailing "@jar", and equality, hashing and the length limit
 * are all tested against that rule.
 */
#include "maven/gav.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

namespace windlass::maven {
namespace {

using std::nullopt;
using std::optional;
using std::string_view;

// Expected accessor results. An absent classifier is nullopt rather than an empty view, while the
// extension is a plain view because an omitted one reads back as "jar".
struct Parts {
    string_view group, artifact, version;
    optional<string_view> classifier;
    string_view extension;
};

void expect_parts(const Gav& gav, const Parts& want) {
    EXPECT_EQ(gav.group(), want.group);
    EXPECT_EQ(gav.artifact(), want.artifact);
    EXPECT_EQ(gav.version(), want.version);
    EXPECT_EQ(gav.classifier(), want.classifier);
    EXPECT_EQ(gav.extension(), want.extension);
}

// For "a:b:c:d@zip" the fields split at the colons and the extension starts after "@", giving the
// file name "b-c-d.zip" under a/b/c. Text after "@" is not split further, so "x:y" is a legal
// extension. Dots become directories in the group alone: version "d." stays one directory and
// yields "c-d..jar".
TEST(GavParse, AcceptedTexts) {
    const struct {
        string_view text;
        // What as_str() must return. It differs from text just when the extension is exactly "jar"
        // in lower case; "@JAR" is kept.
        string_view stored;
        Parts parts;
        // The file path and the URL are compared separately because they differ for groups with a
        // leading or trailing dot: "a." gives "a/b/c/b-c.jar" on disk but "a//b/c/b-c.jar" in the
        // URL.
        string_view file;
        string_view url;
    } cases[] = {
        {"a:b:c", "a:b:c", {"a", "b", "c", nullopt, "jar"}, "a/b/c/b-c.jar", "a/b/c/b-c.jar"},
        {"a:b:c@jar", "a:b:c", {"a", "b", "c", nullopt, "jar"}, "a/b/c/b-c.jar", "a/b/c/b-c.jar"},
        {"a:b:c@JAR",
         "a:b:c@JAR",
         {"a", "b", "c", nullopt, "JAR"},
         "a/b/c/b-c.JAR",
         "a/b/c/b-c.JAR"},
        {"a:b:c:d@zip",
         "a:b:c:d@zip",
         {"a", "b", "c", "d", "zip"},
         "a/b/c/b-c-d.zip",
         "a/b/c/b-c-d.zip"},
        {"a:b:c:d@jar",
         "a:b:c:d",
         {"a", "b", "c", "d", "jar"},
         "a/b/c/b-c-d.jar",
         "a/b/c/b-c-d.jar"},
        {"a:b:c@x:y",
         "a:b:c@x:y",
         {"a", "b", "c", nullopt, "x:y"},
         "a/b/c/b-c.x:y",
         "a/b/c/b-c.x:y"},
        {"a:b:c@tar.gz",
         "a:b:c@tar.gz",
         {"a", "b", "c", nullopt, "tar.gz"},
         "a/b/c/b-c.tar.gz",
         "a/b/c/b-c.tar.gz"},
        // Empty group segments add no directory but are kept in the URL.
        {".a:b:c", ".a:b:c", {".a", "b", "c", nullopt, "jar"}, "a/b/c/b-c.jar", "/a/b/c/b-c.jar"},
        {"a.:b:c", "a.:b:c", {"a.", "b", "c", nullopt, "jar"}, "a/b/c/b-c.jar", "a//b/c/b-c.jar"},
        {"a.b:c:d.",
         "a.b:c:d.",
         {"a.b", "c", "d.", nullopt, "jar"},
         "a/b/c/d./c-d..jar",
         "a/b/c/d./c-d..jar"},
        {"com.mojang:authlib:2.1.28",
         "com.mojang:authlib:2.1.28",
         {"com.mojang", "authlib", "2.1.28", nullopt, "jar"},
         "com/mojang/authlib/2.1.28/authlib-2.1.28.jar",
         "com/mojang/authlib/2.1.28/authlib-2.1.28.jar"},
        {"a.b:c:1.0:natives@zip",
         "a.b:c:1.0:natives@zip",
         {"a.b", "c", "1.0", "natives", "zip"},
         "a/b/c/1.0/c-1.0-natives.zip",
         "a/b/c/1.0/c-1.0-natives.zip"},
        {"A_z*9:+-b:1.0-SNAPSHOT",
         "A_z*9:+-b:1.0-SNAPSHOT",
         {"A_z*9", "+-b", "1.0-SNAPSHOT", nullopt, "jar"},
         "A_z*9/+-b/1.0-SNAPSHOT/+-b-1.0-SNAPSHOT.jar",
         "A_z*9/+-b/1.0-SNAPSHOT/+-b-1.0-SNAPSHOT.jar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto gav = Gav::parse(c.text);
        ASSERT_TRUE(gav.has_value());
        EXPECT_EQ(gav->as_str(), c.stored);
        expect_parts(*gav, c.parts);
        // The generic form uses forward slashes on every platform, so one expected string serves
        // them all.
        EXPECT_EQ(gav->file_path().generic_string(), c.file);
        EXPECT_EQ(gav->url_path(), c.url);

        // The owning overload reads the same and drops "@jar" from its buffer too.
        auto owned = Gav::parse(std::string(c.text));
        ASSERT_TRUE(owned.has_value());
        EXPECT_EQ(*owned, *gav);
        expect_parts(*owned, c.parts);
    }
}

// Covers too few or too many fields, empty fields, a misplaced or repeated "@", double dots, and
// characters such as space, slash, backslash, comma, control bytes and non-ASCII bytes. Single
// leading or trailing dots are accepted above; two in a row are not, even in the extension.
TEST(GavParse, RefusedTexts) {
    const string_view cases[] = {
        "",           "a",
        "a:b",        "a:b:c:d:e",
        "a::c",       ":b:c",
        "a:b:",       "a:b:c:",
        "::",         "a:b:c@",
        "a:b:c@x@y",  "@jar",
        "a@b:c:d",    "a:b@c:d",
        "a..b:c:d",   "a:b:c..d",
        "a:b:c@x..y", "a:b:c@..",
        "a b:c:d",    "a/b:c:d",
        "a\\b:c:d",   "a:b:c,d",
        "a:b:c@zip ", "a:b:c\xC3\xA9",
        "a:b:c\x7F",  string_view("a:b:c\0", 6),
    };
    // The last row is built with an explicit length of 6 so that its NUL byte is part of the text.
    // Iterating by string_view keeps that length for both overloads.
    for (string_view text : cases) {
        EXPECT_FALSE(Gav::parse(text).has_value()) << '"' << text << '"';
        EXPECT_FALSE(Gav::parse(std::string(text)).has_value()) << '"' << text << '"';
    }
}

TEST(GavParse, LengthLimit) {
    // The prefix "a:b:" takes 4 characters, so the whole text is exactly max_length long, the
    // largest size accepted.
    std::string longest = "a:b:" + std::string(Gav::max_length - 4, 'c');
    auto gav = Gav::parse(longest);
    ASSERT_TRUE(gav.has_value());
    EXPECT_EQ(gav->version().size(), Gav::max_length - 4);
    // The file name is "b-" (2), the version (max_length - 4) and ".jar" (4), so it may be longer
    // than the version by 6.
    EXPECT_EQ(gav->file_path().filename().string().size(), 2 + Gav::max_length - 4 + 4);

    // One more character makes max_length + 1, which is refused. The "@jar" case below has 4 +
    // (max_length - 6) + 4 = max_length + 2 characters and is refused too, although its stored
    // form would fit.
    longest.push_back('c');
    EXPECT_FALSE(Gav::parse(longest).has_value());
    // The limit holds for the text as given, before "@jar" is dropped.
    EXPECT_FALSE(Gav::parse("a:b:" + std::string(Gav::max_length - 6, 'c') + "@jar"));
}

TEST(GavParse, OwningOverloadReusesOrReleasesTheBuffer) {
    // At 100 characters the text is too long for the small-string storage of the common standard
    // libraries, so moving it hands over the heap buffer. A short text would be copied and the
    // pointer check below would fail.
    std::string text(100, 'c');
    text.replace(0, 4, "a:b:");
    const char* buffer = text.data();
    auto gav = Gav::parse(std::move(text));
    ASSERT_TRUE(gav.has_value());
    EXPECT_EQ(gav->as_str().data(), buffer);

    std::string bad(100, 'c');
    EXPECT_FALSE(Gav::parse(std::move(bad)).has_value());
    // A refused text is consumed as well: the caller's string must be empty afterwards, not still
    // holding its 100 characters.
    EXPECT_TRUE(bad.empty());
}

// "a:b:c" and "a:b:c@jar" share one stored text and so are the same key, while "@JAR" stays
// distinct because the comparison is case-sensitive.
TEST(GavIdentity, EqualityAndHashFollowTheText) {
    auto plain = Gav::parse("a:b:c");
    auto with_jar = Gav::parse("a:b:c@jar");
    auto upper = Gav::parse("a:b:c@JAR");
    auto classified = Gav::parse("a:b:c:d");
    ASSERT_TRUE(plain && with_jar && upper && classified);
    EXPECT_EQ(*plain, *with_jar);
    EXPECT_NE(*plain, *upper);
    EXPECT_NE(*plain, *classified);

    std::unordered_map<Gav, int> map;
    map.emplace(*plain, 1);
    map.emplace(*upper, 2);
    EXPECT_EQ(map.size(), 2u);
    // Looks up the entry through the other spelling, which works only if equal values also hash
    // equally.
    EXPECT_EQ(map.at(*with_jar), 1);
    EXPECT_EQ(map.count(*classified), 0u);
}

TEST(GavMake, BuildsTextThatParsesBack) {
    const struct {
        string_view group, artifact, version;
        optional<string_view> classifier, extension;
        // The expected stored text, or nullopt when make must refuse the parts.
        optional<string_view> want;
    } cases[] = {
        {"a", "b", "c", nullopt, nullopt, "a:b:c"},
        {"a", "b", "c", nullopt, "jar", "a:b:c"},
        {"a", "b", "c", nullopt, "JAR", "a:b:c@JAR"},
        {"a", "b", "c", "natives-windows", nullopt, "a:b:c:natives-windows"},
        {"a", "b", "c", "d", "zip", "a:b:c:d@zip"},
        {"a", "b", "c", nullopt, "x:y", "a:b:c@x:y"},
        {".a", "b", "c.", nullopt, nullopt, ".a:b:c."},
        {"a", "b", "c", "", nullopt, nullopt},
        {"a", "b", "c", nullopt, "", nullopt},
        {"", "b", "c", nullopt, nullopt, nullopt},
        {"a", "", "c", nullopt, nullopt, nullopt},
        {"a", "b", "", nullopt, nullopt, nullopt},
        // Separators inside a part would parse back as other parts.
        {"a:x", "b", "c", nullopt, nullopt, nullopt},
        {"a", "b:x", "c", nullopt, nullopt, nullopt},
        {"a", "b", "c:x", nullopt, nullopt, nullopt},
        {"a", "b", "c", "d:e", nullopt, nullopt},
        {"a@x", "b", "c", nullopt, nullopt, nullopt},
        {"a", "b@x", "c", nullopt, nullopt, nullopt},
        {"a", "b", "c@x", nullopt, nullopt, nullopt},
        {"a", "b", "c", "d@e", nullopt, nullopt},
        {"a", "b", "c", nullopt, "x@y", nullopt},
        {"a b", "b", "c", nullopt, nullopt, nullopt},
        {"a..b", "b", "c", nullopt, nullopt, nullopt},
        {"a", "b", "c", "d/e", nullopt, nullopt},
        {"a", "b", "c", nullopt, "z..ip", nullopt},
        {"a", "b", "c", nullopt, "\xC3\xA9", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want.value_or("(refused)"));
        auto gav = Gav::make(c.group, c.artifact, c.version, c.classifier, c.extension);
        // This has to be an ASSERT: after the continue below, c.want is dereferenced, which needs
        // both sides to agree that a value exists.
        ASSERT_EQ(gav.has_value(), c.want.has_value())
            << c.group << " " << c.artifact << " " << c.version;
        if (!gav) continue;
        EXPECT_EQ(gav->as_str(), *c.want);
        // An omitted extension is expected to read back as "jar", the same as one passed
        // explicitly. An empty extension is a different case and is refused by the table above.
        const Parts parts{c.group, c.artifact, c.version, c.classifier,
                          c.extension.value_or("jar")};
        expect_parts(*gav, parts);
        auto back = Gav::parse(gav->as_str());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, *gav);
        expect_parts(*back, parts);
    }
}

// The limit here applies to the stored text. The group plus ":b:c" fills max_length exactly, so
// "jar" still fits because it adds nothing, while "@zip" adds 4 characters and one more group
// character adds 1. In parse, by contrast, a written "@jar" counts.
TEST(GavMake, LengthLimit) {
    const std::string group(Gav::max_length - 4, 'a');
    EXPECT_TRUE(Gav::make(group, "b", "c", nullopt, nullopt));
    EXPECT_TRUE(Gav::make(group, "b", "c", nullopt, "jar"));
    EXPECT_FALSE(Gav::make(group, "b", "c", nullopt, "zip"));
    EXPECT_FALSE(Gav::make(group + "a", "b", "c", nullopt, nullopt));
}

// The new classifier may replace an old one or be added where there was none; group, artifact,
// version and extension carry over. The replacement obeys the rules of make, so an empty one or
// one with a colon gives no value.
TEST(GavWithClassifier, KeepsTheRestAndReplacesTheClassifier) {
    auto zip = Gav::parse("a.b:c:1.0:old@zip");
    ASSERT_TRUE(zip);
    auto natives = zip->with_classifier("natives-linux");
    ASSERT_TRUE(natives);
    EXPECT_EQ(natives->as_str(), "a.b:c:1.0:natives-linux@zip");
    EXPECT_EQ(natives->url_path(), "a/b/c/1.0/c-1.0-natives-linux.zip");

    auto jar = Gav::parse("a:b:c");
    ASSERT_TRUE(jar);
    auto sources = jar->with_classifier("sources");
    ASSERT_TRUE(sources);
    EXPECT_EQ(sources->as_str(), "a:b:c:sources");
    EXPECT_FALSE(jar->with_classifier(""));
    EXPECT_FALSE(jar->with_classifier("x:y"));
}

TEST(GavText, UrlPathAppendsAndFormsPrint) {
    auto gav = Gav::parse("com.mojang:authlib:2.1.28");
    ASSERT_TRUE(gav);
    std::string url = "https://host/";
    // Appends to what the string already holds and adds no separator, so the base must end in its
    // own slash.
    gav->append_url_path(url);
    EXPECT_EQ(url, "https://host/com/mojang/authlib/2.1.28/authlib-2.1.28.jar");

    EXPECT_EQ(fmt::format("{}", *gav), "com.mojang:authlib:2.1.28");
    // Width and alignment apply to the whole coordinate: its 5 characters are padded on the left
    // with 3 spaces to reach 8.
    EXPECT_EQ(fmt::format("[{:>8}]", *Gav::parse("a:b:c")), "[   a:b:c]");
    EXPECT_EQ(Gav::parse("a:b:c@jar")->debug_string(), R"(Gav("a:b:c"))");
    EXPECT_EQ(testing::PrintToString(*Gav::parse("a:b:c:d@zip")), R"(Gav("a:b:c:d@zip"))");
}

}  // namespace
}  // namespace windlass::maven
