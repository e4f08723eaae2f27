/*
 * Pins how two runtime documents are read from JSON text: the index of platforms, components and
 * builds, and the file list of one runtime. A text goes through read_index or read_files, and the
 * test compares either the parsed value or the string from outcome, which joins the path of the
 * failing place and the message. Messages are compared whole, so a change of wording, or of which
 * check fires first, shows up here. Many texts are fragments placed in an otherwise valid document
 * by index_with or by a test's loop.
 */
#include <gtest/gtest.h>

#include <string>

#include "../support/json_test.hpp"
#include "base/jvm_manifest.hpp"

namespace windlass::base {
namespace {

using test_support::kHash;
using test_support::outcome;
// Binds the reader at compile time, which leaves a callable that takes just the JSON text.
constexpr auto read_index = test_support::read_text<read_jvm_meta_manifest>;
constexpr auto read_files = test_support::read_text<read_jvm_manifest>;

// An index with one build whose fields are filled in from the arguments.
std::string index_with(std::string_view availability, std::string_view released) {
    // Both arguments are inserted as raw JSON, so a date must bring its own quotes, and a number
    // or null can be passed to provoke a type error. The build lands at
    // windows-x64.java-runtime-gamma[0], the path the error texts start with.
    return std::string(R"({"windows-x64": {"java-runtime-gamma": [{"availability": )") +
           std::string(availability) + R"(, "manifest": {"url": "m"}, "version": {"name": "17", )" +
           R"("released": )" + std::string(released) + "}}]}}";
}

TEST(JvmMetaManifest, ReadsPlatformsComponentsAndBuilds) {
    // A struct may be an object or an array of its fields in order, and both forms are mixed here
    // within one build. Unknown members such as "extra" are skipped, and null in the array form of
    // the manifest stands for an absent size or digest.
    auto index = read_index(R"({
        "gamecore": {"java-runtime-gamma": []},
        "linux": {"x": [{"availability": {"group": 1, "progress": 1}, "manifest": {"url": "a"},
                         "version": {"name": "1", "released": "2020-01-01T00:00:00Z"}}]},
        "windows-x64": {"java-runtime-gamma": [
            {"version": ["17.0.15", "2025-04-01T12:30:00.5+01:00"], "extra": 1,
             "availability": [4294967295, 255],
             "manifest": {"url": "https://x/m.json", "size": 148571,
                          "sha1": "0123456789abcdef0123456789abcdef01234567"}},
            {"availability": {"group": 0, "progress": 0}, "manifest": ["u", null, null],
             "version": {"name": "second", "released": "2025-04-01T12:30:00Z"}}]},
        "linux": {}})");
    ASSERT_TRUE(index) << index.error().text();
    // A component without builds is kept as an empty list, not dropped.
    EXPECT_TRUE(index->at("gamecore").at("java-runtime-gamma").empty());
    EXPECT_TRUE(index->at("linux").empty());  // the later of a repeated platform
    const auto& builds = index->at("windows-x64").at("java-runtime-gamma");
    ASSERT_EQ(builds.size(), 2u);
    // 4294967295 and 255 are the largest values the two unsigned fields can hold. The date keeps
    // its local time, 12:30, beside the offset of 3600 seconds for +01:00, and the fraction .5
    // becomes 500,000,000 nanoseconds.
    EXPECT_EQ(builds[0],
              (JvmMetaManifestVariant{{4294967295u, 255},
                                      {"https://x/m.json", 148571u, json::parse_sha1_hex(kHash)},
                                      {"17.0.15", {2025, 4, 1, 12, 30, 0, 500'000'000, 3600}}}));
    EXPECT_EQ(builds[1].version.name, "second");

    auto empty = read_index("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// The accepted spellings go beyond strict RFC 3339: lower-case letters, a space in place of T, UTC
// for Z, an offset without a colon or with a space, one-digit fields and a trailing blank.
TEST(JvmMetaManifest, ReleasedUsesTheRelaxedReading) {
    struct Case {
        const char* text;
        // In seconds and signed: +0130 is 90 minutes, so 5400, and -01:30 is -5400.
        std::int32_t offset;
    } accepted[] = {
        {R"("2024-06-13t08:32:38z")", 0},           {R"("2024-06-13 08:32:38 UTC")", 0},
        {R"("2024-06-13T08:32:38utc")", 0},         {R"("2024-06-13T08:32:38+0130")", 5400},
        {R"("2024-06-13T08:32:38-01:30 ")", -5400}, {R"("2024-6-3T8:32:38 +01 00")", 3600},
    };
    for (const Case& c : accepted) {
        auto index = read_index(index_with(R"({"group": 1, "progress": 2})", c.text));
        ASSERT_TRUE(index) << c.text << ": " << index.error().text();
        EXPECT_EQ(
            index->at("windows-x64").at("java-runtime-gamma")[0].version.released.offset_seconds,
            c.offset)
            << c.text;
    }
    // Every refused date fails at the same place, so the path is written once and only the message
    // varies.
    const char* path = "windows-x64.java-runtime-gamma[0].version.released: ";
    // The offset is required and needs its minutes: both a missing offset and a bare +01 end too
    // early. An hour of 24 is out of range, and a number is refused by its type before any date
    // parsing.
    struct Refused {
        const char* text;
        const char* message;
    } refused[] = {
        {R"("2024-06-13T08:32:38")", "premature end of input"},
        {R"("2024-06-13T08:32:38+01")", "premature end of input"},
        {R"("2024-06-13T08:32:38+24:00")", "input is out of range"},
        {R"("2024-06-13T08:32:38Zx")", "trailing input"},
        {"1718267558",
         "invalid type: integer `1718267558`, expected an RFC 3339 formatted date and time string"},
    };
    for (const Refused& c : refused) {
        EXPECT_EQ(outcome(read_index(index_with(R"({"group": 1, "progress": 2})", c.text))),
                  std::string(path) + c.message)
            << c.text;
    }
}

TEST(JvmMetaManifest, Errors) {
    // A valid date, so that in the rows that use it the availability is the only thing wrong.
    const std::string date = R"("2024-06-13T08:32:38Z")";
    // The expected text starts with the path of the failing value, "." for the root. An array that
    // is too short reports its length against the struct, while one with an element too many
    // reports trailing characters.
    struct Case {
        std::string text;
        const char* outcome;
    } cases[] = {
        {"[]", ".: invalid type: sequence, expected a map"},
        {R"({"linux": null})", "linux: invalid type: null, expected a map"},
        {R"({"linux": {"c": null}})", "linux.c: invalid type: null, expected a sequence"},
        {R"({"linux": {"c": [{"manifest": {"url": "u"}}]}})",
         "linux.c[0]: missing field `availability`"},
        {R"({"linux": {"c": [[{"group": 1, "progress": 1}]]}})",
         "linux.c[0]: invalid length 1, expected struct JvmMetaManifestVariant with 3 elements"},
        {R"({"linux": {"c": [[[1, 2], ["u", null, null], ["n", "2024-06-13T08:32:38Z"], 4]]}})",
         "linux.c[0]: trailing characters"},
        {R"({"linux": {"c": [{"availability": null}]}})",
         "linux.c[0].availability: invalid type: null, expected struct "
         "JvmMetaManifestAvailability"},
        {index_with(R"({"group": 1, "progress": 256})", date),
         "windows-x64.java-runtime-gamma[0].availability.progress: invalid value: integer `256`, "
         "expected u8"},
        {index_with(R"({"group": 1, "progress": -1})", date),
         "windows-x64.java-runtime-gamma[0].availability.progress: invalid value: integer `-1`, "
         "expected u8"},
        {index_with(R"({"group": 1, "progress": 1.5})", date),
         "windows-x64.java-runtime-gamma[0].availability.progress: invalid type: floating point "
         "`1.5`, expected u8"},
        {index_with(R"({"group": 4294967296, "progress": 1})", date),
         "windows-x64.java-runtime-gamma[0].availability.group: invalid value: integer "
         "`4294967296`, expected u32"},
        {index_with(R"({"group": 1, "progress": 1, "group": 2})", date),
         "windows-x64.java-runtime-gamma[0].availability: duplicate field `group`"},
        {index_with("[1]", date),
         "windows-x64.java-runtime-gamma[0].availability: invalid length 1, expected struct "
         "JvmMetaManifestAvailability with 2 elements"},
        {index_with("[1, 2]", R"(null)"),
         "windows-x64.java-runtime-gamma[0].version.released: invalid type: null, expected an RFC "
         "3339 formatted date and time string"},
    };
    // The input is printed on failure, since many rows share the same path.
    for (const Case& c : cases)
        EXPECT_EQ(outcome(read_index(c.text)), c.outcome) << c.text;
}

// A download with all three fields set, spliced into the text below; its parsed counterpart is the
// constant raw in that test.
const std::string kRaw =
    R"({"url": "r", "size": 3, "sha1": "0123456789abcdef0123456789abcdef01234567"})";

// Covers the object and array forms of each kind of entry, the defaults and a repeated path.
TEST(JvmManifest, ReadsEveryKindOfEntryInEitherForm) {
    // In bin/java the tag comes last, so the members before it have to be kept until the kind is
    // known. The array form puts the tag first and then the fields in order: lib/b is executable
    // and lists raw, then lzma. The size of the directory bin belongs to no field and is ignored.
    auto manifest = read_files(R"({"files": {
        "bin": {"type": "directory", "size": 5},
        "bin/java": {"executable": true, "downloads": {"lzma": {"url": "l"}, "raw": )" +
                               kRaw +
                               R"(}, "type": "file"},
        "lib/a": {"type": "file", "downloads": {"raw": {"url": "a"}}},
        "lib/b": ["file", true, [{"url": "b"}, null]],
        "lib/c": ["directory"],
        "lib/d": {"target": "../a", "type": "link"},
        "lib/e": ["link", "../b"],
        "lib/f": {"type": "link", "target": "first"},
        "lib/f": {"type": "directory"}}})");
    ASSERT_TRUE(manifest) << manifest.error().text();
    using File = JvmManifestFile::File;
    using Link = JvmManifestFile::Link;
    using Directory = JvmManifestFile::Directory;
    // The same values as kRaw, with the hex digest already decoded.
    const json::Download raw{"r", 3u, json::parse_sha1_hex(kHash)};
    JvmManifest expected;
    // lib/a shows the default: without the member, executable is false. lib/f appears once, as a
    // directory, because the later of two equal paths replaces the link.
    expected.files = {
        {"bin", {Directory{}}},
        {"bin/java", {File{true, {raw, json::Download{"l", {}, {}}}}}},
        {"lib/a", {File{false, {{"a", {}, {}}, std::nullopt}}}},
        {"lib/b", {File{true, {{"b", {}, {}}, std::nullopt}}}},
        {"lib/c", {Directory{}}},
        {"lib/d", {Link{"../a"}}},
        {"lib/e", {Link{"../b"}}},
        {"lib/f", {Directory{}}},
    };
    EXPECT_EQ(*manifest, expected);

    // The root may be an array too, with the file map as its single element.
    auto array = read_files(R"([{"x": ["directory"]}])");
    ASSERT_TRUE(array) << array.error().text();
    EXPECT_EQ(array->files.size(), 1u);
}

TEST(JvmManifest, EntryErrors) {
    // Failures of the tag are reported at the tag; those of the other members at the entry.
    struct Case {
        // Only the value of one entry. The loop puts it under the path a/b, after a valid entry,
        // so the errors start with files.a/b.
        std::string entry;
        const char* outcome;
    } cases[] = {
        {R"("x")",
         "files.a/b: invalid type: string \"x\", expected internally tagged enum JvmManifestFile"},
        {"null", "files.a/b: invalid type: null, expected internally tagged enum JvmManifestFile"},
        {R"({"size": 1})", "files.a/b: missing field `type`"},
        {R"({"type": "link", "target": "t", "type": "link"})", "files.a/b: duplicate field `type`"},
        {R"({"target": "t", "type": "File"})",
         "files.a/b.type: unknown variant `File`, expected one of `directory`, `file`, `link`"},
        {R"({"type": 1})",
         "files.a/b.type: invalid type: integer `1`, expected variant identifier"},
        {R"({"type": "file"})", "files.a/b: missing field `downloads`"},
        {R"({"type": "file", "executable": null, "downloads": {"raw": {"url": "r"}}})",
         "files.a/b: invalid type: null, expected a boolean"},
        {R"({"type": "file", "downloads": {"raw": {"url": "r", "sha1": "abc"}}})",
         "files.a/b: invalid bytes string (40 hex characters)"},
        {R"({"type": "file", "downloads": {"lzma": null}})", "files.a/b: missing field `raw`"},
        {R"({"type": "file", "downloads": {"raw": {"url": "r"}, "lzma": null, "lzma": null}})",
         "files.a/b: duplicate field `lzma`"},
        {R"({"type": "file", "downloads": [{"url": "r"}]})",
         "files.a/b: invalid length 1, expected struct JvmManifestFileDownloads with 2 elements"},
        {R"({"type": "file", "downloads": [{"url": "r"}, null, null]})",
         "files.a/b: invalid length 3, expected fewer elements in array"},
        {R"({"type": "file", "downloads": null})",
         "files.a/b: invalid type: null, expected struct JvmManifestFileDownloads"},
        {R"({"type": "link", "target": null})", "files.a/b: invalid type: null, expected a string"},
        {R"({"type": "link"})", "files.a/b: missing field `target`"},
        // Malformed JSON names its full path, kept aside or skipped alike.
        {R"({"type": "file", "downloads": {"raw": tru}})",
         "files.a/b.downloads.raw: expected ident"},
        {R"({"type": "file", "downloads": {"raw": {"url": "r", "x": [1, {"y": tru}]}}})",
         "files.a/b.downloads.raw.x[1].y: expected ident"},
        {R"(["file", true, {"raw": [1, nul]}])", "files.a/b[2].raw[1]: expected ident"},
        {R"({"type": "file", "zz": {"a": tru}, "downloads": {"raw": {"url": "r"}}})",
         "files.a/b.zz: expected ident"},
        {R"({"zz": [1, 2, 3}, "type": "directory"})", "files.a/b.zz: expected `,` or `]`"},
        {"[]", "files.a/b: missing field `type`"},
        {"[5]", "files.a/b[0]: invalid type: integer `5`, expected variant identifier"},
        {R"(["file", {"raw": {"url": "r"}}])", "files.a/b: invalid type: map, expected a boolean"},
        {R"(["file"])",
         "files.a/b: invalid length 1, expected struct variant JvmManifestFile::File with 2 "
         "elements"},
        {R"(["file", true])",
         "files.a/b: invalid length 1, expected struct variant JvmManifestFile::File with 2 "
         "elements"},
        {R"(["file", false, [{"url": "r"}, null], 1])",
         "files.a/b: invalid length 3, expected fewer elements in array"},
        {R"(["directory", 1])", "files.a/b: invalid length 1, expected 0 elements in sequence"},
        {R"(["link"])",
         "files.a/b: invalid length 0, expected struct variant JvmManifestFile::Link with 1 "
         "element"},
        {R"(["link", "t", "u"])", "files.a/b: invalid length 2, expected fewer elements in array"},
    };
    for (const Case& c : cases) {
        // The valid entry before it shows that the path names the failing entry and not the first
        // one. In the array forms the reported length leaves out the tag: ["link"] counts as 0 and
        // ["link", "t", "u"] as 2. ["file"] and ["file", true] both report 1.
        std::string text = R"({"files": {"ok": ["directory"], "a/b": )" + c.entry + "}}";
        EXPECT_EQ(outcome(read_files(text)), c.outcome) << c.entry;
    }
}

// An empty object lacks the field, whereas an empty array has the wrong length, so the two
// messages differ although both leave out the files. In the last case the map is read in full
// before the extra element is refused.
TEST(JvmManifest, RootErrors) {
    EXPECT_EQ(outcome(read_files("{}")), ".: missing field `files`");
    EXPECT_EQ(outcome(read_files(R"({"files": null})")),
              "files: invalid type: null, expected a map");
    EXPECT_EQ(outcome(read_files("[]")),
              ".: invalid length 0, expected struct JvmManifest with 1 element");
    EXPECT_EQ(outcome(read_files("[{}, 1]")), ".: trailing characters");
}

}  // namespace
}  // namespace windlass::base
