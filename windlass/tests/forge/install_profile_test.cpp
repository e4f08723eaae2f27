/*
 * Feeds JSON text to the readers of the modern and the legacy install profile and compares either
 * the resulting value or the exact error line. The success tests cover the object and array forms,
 * defaults, ignored keys and repeated keys. The error tests are tables of text and outcome, where
 * the outcome is the path to the failing value, a colon and the message. Because these strings are
 * compared whole, a change in a reader's wording or path shows up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "../support/json_test.hpp"
#include "forge/install_profile.hpp"

namespace windlass::forge {
namespace {

using test_support::kHash;
using test_support::outcome;
// Binds the shared text helper to one reader, so the tests below pass JSON text alone.
constexpr auto read_modern = test_support::read_text<read_modern_install_profile>;
constexpr auto read_legacy = test_support::read_text<read_legacy_install_profile>;

maven::Gav gav(std::string_view text) {
    return *maven::Gav::parse(std::string(text));
}

// A modern profile with `members` added after the required ones.
std::string modern_with(std::string_view members) {
    // The separating comma is added only when there are members, since JSON does not allow one
    // before the closing brace.
    return std::string(R"({"minecraft": "1.20.1", "json": "/version.json", "data": {})") +
           (members.empty() ? "" : ", ") + std::string(members) + "}";
}

TEST(ModernInstallProfile, RequiredFieldsAlone) {
    auto profile = read_modern(modern_with(""));
    ASSERT_TRUE(profile) << profile.error().text();
    EXPECT_EQ(*profile,
              (ModernInstallProfile{"1.20.1", std::nullopt, "/version.json", {}, {}, {}}));

    // An empty array stands for empty data just as an empty object does, and a null path reads the
    // same as a missing one.
    auto empty_seq = read_modern(R"({"minecraft": "m", "json": "j", "data": [], "path": null})");
    ASSERT_TRUE(empty_seq) << empty_seq.error().text();
    EXPECT_TRUE(empty_seq->data.empty());
    EXPECT_FALSE(empty_seq->path);
}

TEST(ModernInstallProfile, ReadsLibrariesProcessorsAndData) {
    // The sample mixes every form the reader takes. Keys it has no use for, such as spec, x and
    // classifiers, are skipped. A data entry is an object with client and server or an array in
    // that order, and a processor is an object or an array that begins with the jar.
    auto profile = read_modern(std::string(R"({
        "spec": 1, "minecraft": "1.20.1", "json": "/version.json",
        "path": "net.minecraftforge:forge:1.20.1-47.4.23",
        "data": {"MAPPINGS": {"client": "[a:b:c@txt]", "server": "[a:b:d@txt]", "x": 1},
                 "BINPATCH": ["/data/client.lzma", "/data/server.lzma"],
                 "MAPPINGS": {"server": "s", "client": "c"}},
        "libraries": [{"name": "a:b:1", "downloads": {
            "artifact": {"path": "a/b/1/b-1.jar", "url": "https://x/b-1.jar", "size": 7,
                         "sha1": ")") +
                               kHash + R"("},
            "classifiers": {"ignored": {}}}}],
        "processors": [
            {"jar": "p:q:1"},
            {"jar": "p:q:2", "sides": [], "classpath": ["c:d:1", "e:f:2"], "args": ["--in", "{X}"],
             "outputs": {"{OUT}": "{OUT_SHA}", "{OUT}": "later"}},
            ["p:q:3", ["client", {"server": null}]],
            {"jar": "p:q:4", "sides": null},
            ["p:q:5"]]})");
    ASSERT_TRUE(profile) << profile.error().text();
    EXPECT_EQ(profile->path, gav("net.minecraftforge:forge:1.20.1-47.4.23"));
    // Three members but two keys: MAPPINGS comes twice and the later one wins, so its values are c
    // and s, whatever order its own keys have.
    ASSERT_EQ(profile->data.size(), 2u);
    EXPECT_EQ(profile->data.at("MAPPINGS"), (InstallDataEntry{"c", "s"}));
    EXPECT_EQ(profile->data.at("BINPATCH"),
              (InstallDataEntry{"/data/client.lzma", "/data/server.lzma"}));

    ASSERT_EQ(profile->libraries.size(), 1u);
    EXPECT_EQ(profile->libraries[0],
              (InstallLibrary{
                  gav("a:b:1"),
                  {{"a/b/1/b-1.jar", {"https://x/b-1.jar", 7u, json::parse_sha1_hex(kHash)}}}}));

    using enum InstallSide;
    ASSERT_EQ(profile->processors.size(), 5u);
    // A missing sides list stays nullopt, which is kept apart from the empty list of the next
    // processor.
    EXPECT_EQ(profile->processors[0], (InstallProcessor{gav("p:q:1"), std::nullopt, {}, {}, {}}));
    // The repeated {OUT} key follows the same rule as data: the later value replaces the earlier
    // one, and one output remains.
    EXPECT_EQ(profile->processors[1], (InstallProcessor{gav("p:q:2"),
                                                        std::vector<InstallSide>{},
                                                        {gav("c:d:1"), gav("e:f:2")},
                                                        {"--in", "{X}"},
                                                        {{"{OUT}", "later"}}}));
    // A side may be a plain string or an object with the side as its key and null as its value;
    // the array mixes both.
    EXPECT_EQ(profile->processors[2].sides, (std::vector<InstallSide>{Client, Server}));
    EXPECT_EQ(profile->processors[3].sides, std::nullopt);
    // Only the jar is required in the array form.
    EXPECT_EQ(profile->processors[4], (InstallProcessor{gav("p:q:5"), std::nullopt, {}, {}, {}}));
}

TEST(ModernInstallProfile, ArrayFormNeedsAllSixPositions) {
    auto array = read_modern(R"(["1.20.1", null, "/version.json", [], [], {}])");
    ASSERT_TRUE(array) << array.error().text();
    EXPECT_EQ(*array, *read_modern(modern_with("")));
    // Three elements are given, yet the message says 5. Positions 3 and 4 are lists that may be
    // missing and become empty, so the reader gets as far as position 5, the data, which is
    // required, and reports that position as the length.
    EXPECT_EQ(outcome(read_modern(R"(["1.20.1", null, "/version.json"])")),
              ".: invalid length 5, expected struct ModernInstallProfile with 6 elements");
}

TEST(ModernInstallProfile, DataFailuresAreOnlyTheMismatch) {
    // Every row breaks both forms that data can take: a key missing, a wrong type, a repeated
    // client, one or three array elements in place of two. The message stays the same and the path
    // stops at data, without naming the entry K at fault.
    const char* data[] = {
        "[{}]",
        "null",
        R"("x")",
        R"({"K": {"client": "a"}})",
        R"({"K": {"client": 1, "server": "b"}})",
        R"({"K": {"client": "a", "client": "b", "server": "c"}})",
        R"({"K": ["a"]})",
        R"({"K": ["a", "b", "c"]})",
        R"({"K": null})",
    };
    for (const char* value : data) {
        std::string text = std::string(R"({"minecraft": "m", "json": "j", "data": )") + value + "}";
        EXPECT_EQ(outcome(read_modern(text)),
                  "data: data did not match any variant of untagged enum SomeOrSeq")
            << value;
    }
}

TEST(ModernInstallProfile, Errors) {
    const std::string library = R"({"name": "a:b:1", "downloads": {"artifact": {"url": "u"}}})";
    // Four valid libraries come before the broken one, so the reported index has to be 4 and a
    // fixed 0 would not pass.
    const std::string four = library + ", " + library + ", " + library + ", " + library;
    // A lone dot is the path of the document itself. Paths go down to the failing element, as in
    // processors[0].classpath[1], but a bad sha1 inside an artifact is reported at the artifact,
    // without the field. A repeated path member is an error here, unlike a repeated key in data or
    // outputs. The row with install and versionInfo shows that a legacy document fails on its
    // first missing modern field.
    struct Case {
        std::string text;
        const char* outcome;
    } cases[] = {
        {R"({"json": "j", "data": {}})", ".: missing field `minecraft`"},
        {R"({"minecraft": "m"})", ".: missing field `json`"},
        {R"({"minecraft": "m", "json": "j"})", ".: missing field `data`"},
        {R"({"install": {}, "versionInfo": {}})", ".: missing field `minecraft`"},
        {modern_with(R"("path": null, "path": "a:b:c")"), ".: duplicate field `path`"},
        {modern_with(R"("path": "a:b")"),
         "path: invalid string gav (group:artifact:version[:classifier][@extension])"},
        {modern_with(R"("libraries": null)"), "libraries: invalid type: null, expected a sequence"},
        {modern_with(R"("processors": null)"),
         "processors: invalid type: null, expected a sequence"},
        {modern_with(R"("processors": [{"jar": "a:b:1", "classpath": null}])"),
         "processors[0].classpath: invalid type: null, expected a sequence"},
        {modern_with(R"("processors": [{"jar": "a:b:1", "args": null}])"),
         "processors[0].args: invalid type: null, expected a sequence"},
        {modern_with(R"("processors": [{"jar": "a:b:1", "outputs": null}])"),
         "processors[0].outputs: invalid type: null, expected a map"},
        {modern_with(R"("processors": [{"jar": "a:b:1", "outputs": {"o": 1}}])"),
         "processors[0].outputs.o: invalid type: integer `1`, expected a string"},
        {modern_with(R"("processors": [{"args": []}])"), "processors[0]: missing field `jar`"},
        {modern_with(
             R"("processors": [{"jar": "a:b:1"}, {"jar": "a:b:1"}, {"jar": "a:b:1", "sides": ["both"]}])"),
         "processors[2].sides[0]: unknown variant `both`, expected `client` or `server`"},
        {modern_with(R"("processors": [{"jar": "a:b:1", "classpath": ["a:b:1", "nope"]}])"),
         "processors[0].classpath[1]: invalid string gav "
         "(group:artifact:version[:classifier][@extension])"},
        {modern_with(R"("processors": [[]])"),
         "processors[0]: invalid length 0, expected struct InstallProcessor with 5 elements"},
        {modern_with(R"("libraries": [{"name": "a:b:1"}])"),
         "libraries[0]: missing field `downloads`"},
        {modern_with(R"("libraries": [{"name": "a:b:1", "downloads": {}}])"),
         "libraries[0].downloads: missing field `artifact`"},
        {modern_with(R"("libraries": [{"name": "a:b:1", "downloads": {"artifact": ["p", "u"]}}])"),
         "libraries[0].downloads.artifact: invalid type: sequence, expected struct "
         "VersionLibraryDownload"},
        {modern_with(R"("libraries": [)" + four +
                     R"(, {"name": "a:b:1", "downloads": {"artifact": {"path": "p"}}}])"),
         "libraries[4].downloads.artifact: missing field `url`"},
        {modern_with(
             R"("libraries": [{"name": "a:b:1", "downloads": {"artifact": {"url": "u", "sha1": "x"}}}])"),
         "libraries[0].downloads.artifact: invalid bytes string (40 hex characters)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(read_modern(c.text)), c.outcome) << c.text;
}

TEST(LegacyInstallProfile, ReadsInstallAndTheWholeVersionDocument) {
    auto profile = read_legacy(R"({
        "install": {"profileName": "Forge", "path": "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10",
                    "filePath": "forge-universal.jar"},
        "versionInfo": {"id": "1.7.10-Forge", "inheritsFrom": "1.7.10",
                        "libraries": [{"name": "a:b:1", "url": "https://maven/"}]}})");
    ASSERT_TRUE(profile) << profile.error().text();
    // profileName is in the text but not in the value: the reader keeps just the path and the file
    // path.
    EXPECT_EQ(profile->install,
              (LegacyInstall{gav("net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10"),
                             "forge-universal.jar"}));
    EXPECT_EQ(profile->version_info.id, "1.7.10-Forge");
    EXPECT_EQ(profile->version_info.inherits_from, "1.7.10");
    ASSERT_EQ(profile->version_info.libraries.size(), 1u);
    EXPECT_EQ(profile->version_info.libraries[0].url, "https://maven/");

    // Both levels take the array form: install and version document outside, path and file path
    // inside.
    auto array = read_legacy(R"([["g:a:v", "f.jar"], {"id": "x"}])");
    ASSERT_TRUE(array) << array.error().text();
    EXPECT_EQ(array->install.file_path, "f.jar");
}

TEST(LegacyInstallProfile, Errors) {
    // A valid install part, so the rows that use it can fail only in what comes after it.
    const std::string install = R"("install": {"path": "g:a:v", "filePath": "f"})";
    // Here a modern document fails on the missing install, the mirror image of the modern table.
    // Errors inside the version document get versionInfo in front of their path; the fourth
    // library is the broken one, hence index 3.
    struct Case {
        std::string text;
        const char* outcome;
    } cases[] = {
        {"{}", ".: missing field `install`"},
        {R"({"minecraft": "m", "json": "j", "data": {}})", ".: missing field `install`"},
        {"{" + install + "}", ".: missing field `versionInfo`"},
        {R"({"install": {"path": "g:a:v"}, "versionInfo": {"id": "x"}})",
         "install: missing field `filePath`"},
        {R"({"install": {"path": "g", "filePath": "f"}, "versionInfo": {"id": "x"}})",
         "install.path: invalid string gav (group:artifact:version[:classifier][@extension])"},
        {"{" + install + R"(, "versionInfo": {"type": "release"}})",
         "versionInfo: missing field `id`"},
        {"{" + install + R"(, "versionInfo": {"id": "x", "libraries": [{"name": "a:b:1"},
            {"name": "a:b:1"}, {"name": "a:b:1"}, {"name": "a:b"}]}})",
         "versionInfo.libraries[3].name: invalid string gav "
         "(group:artifact:version[:classifier][@extension])"},
        {"{" + install + R"(, "versionInfo": null})",
         "versionInfo: invalid type: null, expected struct VersionMetadata"},
        {R"([["g:a:v", "f"]])",
         ".: invalid length 1, expected struct LegacyInstallProfile with 2 elements"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(read_legacy(c.text)), c.outcome) << c.text;
}

}  // namespace
}  // namespace windlass::forge
