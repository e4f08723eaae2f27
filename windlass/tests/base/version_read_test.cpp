// Reading version documents: the fields, their forms, and where a failure is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/version_read.hpp"
#include "json/sha1_hex.hpp"
#include "json/stream.hpp"
#include "platform/file.hpp"

namespace windlass::base {
namespace {

// The stream reads from the caller's text, which has to stay alive for the call. On failure the
// error carries both the JSON path and the cause.
std::expected<VersionMetadata, json::JsonPathError> read(std::string_view text) {
    json::MemoryStream stream(text);
    return read_version_metadata(stream);
}

// For texts that must be accepted. A failure is reported and an empty VersionMetadata returned, so
// the caller's remaining checks still run. The error is touched only when the expectation fails,
// because the streamed message is not evaluated otherwise.
VersionMetadata read_ok(std::string_view text) {
    auto version = read(text);
    EXPECT_TRUE(version) << text << "\n" << version.error().text();
    return version ? std::move(*version) : VersionMetadata{};
}

// "path: message", without the position.
std::string failure(std::string_view text) {
    // The root of the document has the path ".", so an error there reads ".: message". A text that
    // is accepted gives "no error", which makes the tables fail with a readable difference and
    // also lets tests assert success.
    auto version = read(text);
    if (version) return "no error";
    return version.error().path_text() + ": " + version.error().cause.message();
}

// Holds bare pointers, not copies. Rows built with c_str() on a temporary string are valid because
// such temporaries live until the end of the full expression, which includes the whole
// expect_failures call. Do not store these rows for later use.
struct FailureCase {
    const char* text;
    const char* failure;
};

void expect_failures(std::initializer_list<FailureCase> cases) {
    for (const FailureCase& c : cases)
        EXPECT_EQ(failure(c.text), c.failure) << c.text;
}

// The reference points into the given metadata, so that object has to outlive it. The entry must
// be present.
const json::Download& client(const VersionMetadata& v) {
    return v.downloads.at("client");
}

TEST(VersionRead, OnlyIdLeavesEverythingElseEmpty) {
    // Reading ends at the closing brace of the object, so the text after it is not an error. An
    // array behaves differently: an extra element inside its brackets is reported as trailing
    // characters.
    VersionMetadata v = read_ok(R"({"id": "x"} and then anything at all)");
    VersionMetadata expected;
    expected.id = "x";
    EXPECT_EQ(v, expected);
    EXPECT_FALSE(v.type || v.time || v.java_version || v.asset_index || v.arguments);
}

TEST(VersionRead, AcceptedFieldForms) {
    // Field names are case sensitive: "ID" counts as unknown, or its number would fail as a
    // string. Unknown members are passed over whatever their shape. A variant such as the type may
    // be given as a name or as an object with that one name and null.
    VersionMetadata v = read_ok(R"({
        "ID": 5, "id": "x", "unknown": [{"deep": [1, {"a": null}]}],
        "type": {"snapshot": null}, "inheritsFrom": null, "mainClass": null,
        "time": "2010-01-01T10:00:00", "releaseTime": "2010-01-01T10:00:00.250+0200",
        "minimumLauncherVersion": 4294967295, "complianceLevel": 0,
        "javaVersion": {"majorVersion": 17},
        "assetIndex": {"id": "17", "totalSize": 1, "url": "u", "extra": {"x": 1}},
        "downloads": {"client": {"url": "1"}, "client": {"url": "2", "size": 3}},
        "arguments": null})");
    EXPECT_EQ(v.id, "x");
    EXPECT_EQ(v.type, VersionType::Snapshot);
    EXPECT_FALSE(v.inherits_from || v.main_class || v.arguments);
    // A time without an offset is taken as offset 0.
    EXPECT_EQ(v.time, (json::DateTime{2010, 1, 1, 10, 0, 0, 0, 0}));
    // The fraction .250 is stored as 250,000,000 nanoseconds, and the offset +0200, accepted
    // without a colon, as 2 * 3600 = 7200 seconds. The clock fields are not shifted to UTC: the
    // hour stays 10.
    EXPECT_EQ(v.release_time, (json::DateTime{2010, 1, 1, 10, 0, 0, 250'000'000, 7200}));
    // The largest value that fits in 32 bits. One more is rejected in the failure table further
    // down.
    EXPECT_EQ(v.minimum_launcher_version, 4294967295u);
    EXPECT_EQ(v.compliance_level, 0u);
    EXPECT_EQ(v.java_version, (VersionJavaVersion{std::nullopt, 17}));
    // The url lies beside id and totalSize in the JSON but in a nested Download in memory, with
    // size and sha1 left empty when absent.
    EXPECT_EQ(v.asset_index, (VersionAssetIndex{"17", 1, {"u", std::nullopt, std::nullopt}}));
    // A repeated key in a map replaces the earlier entry as a whole, so one client remains, with
    // url "2" and size 3. A repeated field of a record is an error instead.
    ASSERT_EQ(v.downloads.size(), 1u);
    EXPECT_EQ(client(v), (json::Download{"2", 3, std::nullopt}));

    // Records can also be given as arrays, with the fields in a fixed order: here component, then
    // majorVersion. The component is optional in value, but its place must be filled.
    EXPECT_EQ(read_ok(R"({"id": "x", "javaVersion": [null, 8]})").java_version,
              (VersionJavaVersion{std::nullopt, 8}));
    EXPECT_EQ(read_ok(R"({"id": "x", "type": "old_alpha"})").type, VersionType::OldAlpha);
    EXPECT_EQ(read_ok(R"({"id": "x", "type": null})").type, std::nullopt);
    // For these three containers, empty and absent end up as the same state. The rules and natives
    // of a library keep the two apart.
    VersionMetadata empty =
        read_ok(R"({"id": "x", "downloads": {}, "libraries": [], "logging": {}})");
    EXPECT_EQ(empty, read_ok(R"({"id": "x"})"));
}

TEST(VersionRead, ArrayFormStopsOnlyWhereEveryLaterFieldHasADefault) {
    // Positions 0..9, then downloads, libraries, mainClass, minecraftArguments, arguments, logging.
    const std::string head = R"("x", "release", null, null, null, 3, null, null, "5", 1)";
    // All sixteen positions are given. The checks pick values from the head and from the tail, so
    // a field read from the wrong place would be noticed.
    VersionMetadata full = read_ok("[" + head + R"(, {"client": {"url": "c"}}, [{"name": "a:b:c"}],
        "Main", null, {"game": ["--demo"]}, {"client": {"argument": "a", "file": {"id": "f", "url": "u"}}}])");
    EXPECT_EQ(full.minimum_launcher_version, 3u);
    EXPECT_EQ(client(full).url, "c");
    EXPECT_EQ(full.libraries.at(0).name.as_str(), "a:b:c");
    EXPECT_EQ(full.main_class, "Main");
    EXPECT_EQ(full.arguments->game.at(0), VersionArgument::Plain("--demo"));
    EXPECT_EQ(full.logging.at("client").file.id, "f");

    // Only the last field, logging, is left out, and it falls back to an empty map. The three
    // nulls before it are needed: an optional field may be null in an array but not missing.
    VersionMetadata fifteen = read_ok("[" + head + R"(, {}, [], null, null, null])");
    EXPECT_TRUE(fifteen.logging.empty());
    EXPECT_EQ(fifteen.assets, "5");

    // The length in the message is the index of the first missing field without a default, not the
    // number of elements given. With the ten elements of the head, downloads (10) and libraries
    // (11) take their defaults and mainClass (12) fails, so 12 is reported, just as when both are
    // written out. After three elements, index 3 has no default, so 3 is reported. A default
    // covers only absence: a null at index 10 is a type error.
    expect_failures({
        {("[" + head + "]").c_str(),
         ".: invalid length 12, expected struct VersionMetadata with 16 elements"},
        {("[" + head + ", {}, []]").c_str(),
         ".: invalid length 12, expected struct VersionMetadata with 16 elements"},
        {R"(["x", null, null])",
         ".: invalid length 3, expected struct VersionMetadata with 16 elements"},
        {("[" + head + ", {}, [], null, null, null, {}, 1]").c_str(), ".: trailing characters"},
        {("[" + head + ", null]").c_str(), "[10]: invalid type: null, expected a map"},
    });
}

TEST(VersionRead, DocumentFailures) {
    // A missing or repeated field is reported at the record that holds it, a bad value at the
    // member itself. A repeated field is refused even if its first value was null. For numbers the
    // message separates range from type: -1 is an integer outside the range, an invalid value,
    // while 21.0 is a floating point number and so an invalid type, although it is whole. Null is
    // accepted for optional fields but not for downloads, libraries or logging, which may only be
    // left out.
    expect_failures({
        {R"("x")", ".: invalid type: string \"x\", expected struct VersionMetadata"},
        {R"({"type": "release"})", ".: missing field `id`"},
        {R"({"id": null})", "id: invalid type: null, expected a string"},
        {R"({"id": "x", "id": "y"})", ".: duplicate field `id`"},
        {R"({"id": "x", "type": null, "type": "release"})", ".: duplicate field `type`"},
        {R"({"id": "x", "type": "Release"})",
         "type: unknown variant `Release`, expected one of `release`, `snapshot`, `old_beta`, "
         "`old_alpha`"},
        {R"({"id": "x", "type": {"release": 1}})",
         "type.release: invalid type: integer `1`, expected unit variant"},
        {R"({"id": "x", "downloads": null})", "downloads: invalid type: null, expected a map"},
        {R"({"id": "x", "libraries": null})", "libraries: invalid type: null, expected a sequence"},
        {R"({"id": "x", "logging": null})", "logging: invalid type: null, expected a map"},
        {R"({"id": "x", "minimumLauncherVersion": 4294967296})",
         "minimumLauncherVersion: invalid value: integer `4294967296`, expected u32"},
        {R"({"id": "x", "complianceLevel": -1})",
         "complianceLevel: invalid value: integer `-1`, expected u32"},
        // Integers too wide for 64 bits are out of range, not of another type.
        {R"({"id": "x", "complianceLevel": 18446744073709551616})",
         "complianceLevel: invalid value: floating point `1.8446744073709552e+19`, expected u32"},
        {R"({"id": "x", "complianceLevel": -9223372036854775809})",
         "complianceLevel: invalid value: floating point `-9.223372036854776e+18`, expected u32"},
        // Malformed JSON in a member that no field reads names that member, in a plain
        // record as in a flattened one.
        {R"({"id":"x","libraries":[{"name":"a:b:c","zz":{"a":tru}}]})",
         "libraries[0].zz: expected ident"},
        {R"({"id":"x","assetIndex":{"id":"1","zz":{"a":tru}}})", "assetIndex.zz: expected ident"},
        {R"({"id":"x","assetIndex":{"id":"1","url":[{"a":tru}]}})",
         "assetIndex.url[0].a: expected ident"},
        {R"({"id": "x", "complianceLevel": 21.0})",
         "complianceLevel: invalid type: floating point `21.0`, expected u32"},
        {R"({"id": "x", "time": 5})",
         "time: invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
        {R"({"id": "x", "javaVersion": {"component": "java-runtime-gamma"}})",
         "javaVersion: missing field `majorVersion`"},
        {R"({"id": "x", "javaVersion": [null]})",
         "javaVersion: invalid length 1, expected struct VersionJavaVersion with 2 elements"},
        {R"({"id": "x", "javaVersion": [8]})",
         "javaVersion[0]: invalid type: integer `8`, expected a string"},
        {R"({"id": "x", "javaVersion": "17"})",
         "javaVersion: invalid type: string \"17\", expected struct VersionJavaVersion"},
        // The flattened Download is read last and reported at the asset index itself.
        {R"({"id": "x", "assetIndex": {"id": "17"}})", "assetIndex: missing field `totalSize`"},
        {R"({"id": "x", "assetIndex": {"id": "17", "totalSize": 1}})",
         "assetIndex: missing field `url`"},
        {R"({"id": "x", "assetIndex": {"id": "17", "totalSize": 1, "url": "u", "sha1": "zz"}})",
         "assetIndex: invalid bytes string (40 hex characters)"},
        {R"({"id": "x", "assetIndex": {"id": "17", "totalSize": 1, "url": "u", "url": "v"}})",
         "assetIndex: duplicate field `url`"},
        {R"({"id": "x", "assetIndex": {"totalSize": 1, "totalSize": 2}})",
         "assetIndex: duplicate field `totalSize`"},
        {R"({"id": "x", "assetIndex": []})",
         "assetIndex: invalid type: sequence, expected struct VersionAssetIndex"},
        {R"({"id": "x", "downloads": {"client": {"url": "u", "size": "1"}}})",
         "downloads.client.size: invalid type: string \"1\", expected u32"},
    });
}

// Members that no field reads are skipped, not buffered; beside the kept members of a
// flattened record they still nest no deeper than a buffered value could.
TEST(VersionRead, SkippedMembersKeepTheNestingRule) {
    // Gives that many opening brackets followed by as many closing ones: nested(2) is "[[]]".
    auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    auto asset_index = [&](int depth) {
        return R"({"id":"x","assetIndex":{"id":"1","totalSize":1,"url":"u","zz":)" + nested(depth) +
               "}}";
    };
    // The document and the asset index are two levels themselves. So 125 arrays make 127 levels
    // and pass, while 126 make 128 and exceed the limit.
    EXPECT_EQ(failure(asset_index(125)), "no error");
    EXPECT_EQ(failure(asset_index(126)), "assetIndex.zz: recursion limit exceeded");
    // A library is a plain record with no flattened part, so its unknown members are skipped
    // without any nesting limit, even at 100,000 levels.
    const std::string library =
        R"({"id":"x","libraries":[{"name":"a:b:c","zz":)" + nested(100000) + "}]}";
    EXPECT_EQ(failure(library), "no error");
}

TEST(VersionRead, Libraries) {
    // Four libraries, for four cases: only the required name, optional members that are present
    // but empty, repeated keys and unknown members, and the array form. The array order is name,
    // downloads, natives, rules, url.
    VersionMetadata v = read_ok(R"({"id": "x", "libraries": [
        {"name": "a:b:c"},
        {"name": "a:b:c@jar", "rules": [], "natives": {}, "downloads": {}, "url": null},
        {"name": "a:b:c", "rules": null, "unknown": {"rules": 1},
         "natives": {"linux": "one", "linux": "natives-${arch}"},
         "downloads": {"artifact": {"path": "p", "url": "u", "junk": [1]},
                       "classifiers": {"n": {"url": "1"}, "n": {"url": "2"}}}},
        ["a:b:c", {}, null, [["disallow", {"name": "osx"}], ["allow"]], "https://repo/"]]})");
    ASSERT_EQ(v.libraries.size(), 4u);
    const VersionLibrary& only_name = v.libraries[0];
    // An absent downloads member becomes an empty struct, whereas natives, rules and url stay
    // without a value.
    EXPECT_EQ(only_name.downloads, VersionLibraryDownloads{});
    EXPECT_FALSE(only_name.natives || only_name.rules || only_name.url);

    const VersionLibrary& empties = v.libraries[1];
    EXPECT_EQ(empties.name, only_name.name);  // "@jar" is never stored
    // Has to stop the test on failure, because the next line dereferences both optionals.
    ASSERT_TRUE(empties.rules && empties.natives);
    EXPECT_TRUE(empties.rules->empty() && empties.natives->empty());
    // The names are equal, so what sets the two apart is that rules and natives are present but
    // empty in one and absent in the other.
    EXPECT_NE(empties, only_name);

    const VersionLibrary& full = v.libraries[2];
    EXPECT_FALSE(full.rules);
    // The later of the two "linux" keys wins, and the placeholder is stored as written: reading
    // does not substitute anything.
    EXPECT_EQ(full.natives->at("linux"), "natives-${arch}");
    EXPECT_EQ(full.downloads.artifact,
              (VersionLibraryDownload{"p", {"u", std::nullopt, std::nullopt}}));
    // The second classifier entry replaces the first here as well, as for downloads.
    EXPECT_EQ(full.downloads.classifiers.at("n").download.url, "2");
    EXPECT_EQ(full.downloads.classifiers.at("n").path, std::nullopt);

    const VersionLibrary& array = v.libraries[3];
    ASSERT_EQ(array.rules->size(), 2u);
    EXPECT_EQ(array.rules->at(0).action, RuleAction::Disallow);
    EXPECT_EQ(array.rules->at(0).os.name, "osx");
    // The array ["allow"] gives only the action. Its equality with Rule{} shows that a default
    // Rule allows and has no conditions.
    EXPECT_EQ(array.rules->at(1), Rule{});
    EXPECT_EQ(array.url, "https://repo/");
}

TEST(VersionRead, Rules) {
    auto rules_of = [](std::string_view rules) {
        VersionMetadata v = read_ok(R"({"id": "x", "libraries": [{"name": "a:b:c", "rules": )" +
                                    std::string(rules) + "}]}");
        // Dereferences the optional rules, so the text passed in must be a list and not null. If
        // reading fails, the library list is empty and an empty rule list is returned.
        return v.libraries.empty() ? std::vector<Rule>{} : *v.libraries[0].rules;
    };
    // Covers the object form of an action, a null version, an unknown member inside os, a repeated
    // feature key and an os given as an array of name, arch and version.
    std::vector<Rule> rules = rules_of(R"([
        {"action": "allow"},
        {"action": {"disallow": null}, "os": {"name": "windows", "version": null, "x": 1},
         "features": {"a": false, "a": true}},
        {"action": "allow", "os": ["linux", "x86_64", "^10\\."]}])");
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0], Rule{});
    EXPECT_EQ(rules[1].action, RuleAction::Disallow);
    EXPECT_EQ(rules[1].os, (RuleOs{"windows", std::nullopt, std::nullopt}));
    // Features are a map, so the second "a" overrides the first. As a field of a record it would
    // be refused.
    EXPECT_EQ(rules[1].features, (json::StringMap<bool>{{"a", true}}));
    ASSERT_TRUE(rules[2].os.version);
    // The doubled backslash in the raw JSON and the one in this literal both stand for the single
    // backslash of the expression ^10\., which source() gives back unchanged.
    EXPECT_EQ(rules[2].os.version->source(), "^10\\.");
    EXPECT_TRUE(rules[2].os.version->search("10.0"));
    // In the array form os and features may be left out, and that equals giving them as empty
    // objects.
    EXPECT_EQ(rules_of(R"([["allow"]])"),
              rules_of(R"([{"action": "allow", "os": {}, "features": {}}])"));

    auto lib = [](std::string_view rule) {
        return R"({"id": "x", "libraries": [{"name": "a:b:c", "rules": [)" + std::string(rule) +
               "]}]}";
    };
    // The rules below sit first in the first library, so their errors share this path.
    const std::string at = "libraries[0].rules[0]";
    EXPECT_EQ(failure(lib("null")), at + ": invalid type: null, expected struct Rule");
    // The action is the one field of a rule without a default, so an empty array already fails at
    // index 0 and an empty object reports it as missing.
    EXPECT_EQ(failure(lib("[]")), at + ": invalid length 0, expected struct Rule with 3 elements");
    EXPECT_EQ(failure(lib("{}")), at + ": missing field `action`");
    EXPECT_EQ(failure(lib(R"({"action": "Allow"})")),
              at + ".action: unknown variant `Allow`, expected `allow` or `disallow`");
    EXPECT_EQ(failure(lib(R"({"action": {}})")),
              at + ".action: invalid length 0, expected map with a single key");
    EXPECT_EQ(failure(lib(R"({"action": 1})")),
              at + ".action: invalid type: integer `1`, expected variant identifier");
    // The os may be left out of a rule but may not be null, in contrast to the fields inside it.
    EXPECT_EQ(failure(lib(R"({"action": "allow", "os": null})")),
              at + ".os: invalid type: null, expected struct RuleOs");
    // The fields of os have no default in the array form, so all three places must be filled, with
    // null where nothing is required.
    EXPECT_EQ(failure(lib(R"({"action": "allow", "os": ["windows", null]})")),
              at + ".os: invalid length 2, expected struct RuleOs with 3 elements");
    EXPECT_EQ(failure(lib(R"({"action": "allow", "os": {"version": 5}})")),
              at + ".os.version: invalid type: integer `5`, expected a string regex");
    EXPECT_EQ(failure(lib(R"({"action": "allow", "features": null})")),
              at + ".features: invalid type: null, expected a map");
    EXPECT_EQ(
        failure(lib(R"({"action": "allow", "features": {"has_custom_resolution": 1}})")),
        at + ".features.has_custom_resolution: invalid type: integer `1`, expected a boolean");
    // An unclosed group is refused while the document is read, not later when the rule is applied.
    // The test does not fix the wording of the message, only that there is one.
    auto bad_pattern = read(lib(R"({"action": "allow", "os": {"version": "("}})"));
    ASSERT_FALSE(bad_pattern);
    EXPECT_EQ(bad_pattern.error().path_text(), at + ".os.version");
    EXPECT_FALSE(bad_pattern.error().cause.message().empty());
}

TEST(VersionRead, LibraryFailures) {
    const char* gav = "(group:artifact:version[:classifier][@extension])";
    // The array index in the path counts from zero, so the third library is libraries[2]. For
    // ["a:b:c"] the reported length is 2 because downloads, at index 1, has a default and natives,
    // at index 2, has none. An artifact has no array form, as its url, size and sha1 are flattened
    // into it, and their errors are reported at the artifact rather than at the member. The sha1
    // in the last row has 39 characters, one short of 40.
    expect_failures({
        {R"({"id": "x", "libraries": [{"name": "a:b:c"}, {"name": "a:b:c"}, {"url": "u"}]})",
         "libraries[2]: missing field `name`"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "url": null, "url": "u"}]})",
         "libraries[0]: duplicate field `url`"},
        {R"({"id": "x", "libraries": [["a:b:c"]]})",
         "libraries[0]: invalid length 2, expected struct VersionLibrary with 5 elements"},
        {R"({"id": "x", "libraries": [5]})",
         "libraries[0]: invalid type: integer `5`, expected struct VersionLibrary"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "downloads": null}]})",
         "libraries[0].downloads: invalid type: null, expected struct VersionLibraryDownloads"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "natives": 5}]})",
         "libraries[0].natives: invalid type: integer `5`, expected a map"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "natives": {"linux": 1}}]})",
         "libraries[0].natives.linux: invalid type: integer `1`, expected a string"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "rules": {}}]})",
         "libraries[0].rules: invalid type: map, expected a sequence"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "downloads": {"artifact": ["p", "u"]}}]})",
         "libraries[0].downloads.artifact: invalid type: sequence, expected struct "
         "VersionLibraryDownload"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "downloads": {"artifact": {"path": "p"}}}]})",
         "libraries[0].downloads.artifact: missing field `url`"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "downloads": {"artifact":
            {"url": "u", "path": null, "path": "p"}}}]})",
         "libraries[0].downloads.artifact: duplicate field `path`"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "downloads": {"classifiers": null}}]})",
         "libraries[0].downloads.classifiers: invalid type: null, expected a map"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "downloads": {"classifiers": {"n": null}}}]})",
         "libraries[0].downloads.classifiers.n: invalid type: null, expected struct "
         "VersionLibraryDownload"},
        {R"({"id": "x", "libraries": [{"name": "a:b:c", "downloads": {"classifiers":
            {"n": {"url": "u", "sha1": "0A0B0C0D0E0F101112131415161718191A1B1C1"}}}}]})",
         "libraries[0].downloads.classifiers.n: invalid bytes string (40 hex characters)"},
    });
    // These expected texts are joined at run time with the shared description of the name format.
    // Two parts are too few for a name, and a value of the wrong type gets the same description in
    // its message.
    EXPECT_EQ(failure(R"({"id": "x", "libraries": [{"name": "a:b"}]})"),
              std::string("libraries[0].name: invalid string gav ") + gav);
    EXPECT_EQ(failure(R"({"id": "x", "libraries": [{"name": null}]})"),
              std::string("libraries[0].name: invalid type: null, expected a string gav ") + gav);
}

// Returns the game list only. Missing arguments and a failed read both give an empty list.
std::vector<VersionArgument> game_of(std::string_view game) {
    VersionMetadata v = read_ok(R"({"id": "x", "arguments": {"game": )" + std::string(game) + "}}");
    return v.arguments ? v.arguments->game : std::vector<VersionArgument>{};
}

// Without a second argument the rules are absent. Passing an empty list instead means that rules
// were given but hold nothing, and the two do not compare equal.
VersionConditionalArgument conditional(SingleOrVec<std::string> value,
                                       std::optional<std::vector<Rule>> rules = std::nullopt) {
    return {std::move(value), std::move(rules)};
}

TEST(VersionRead, Arguments) {
    using Texts = SingleOrVec<std::string>;
    std::vector<Rule> allow{Rule{}};
    // An element is either a plain string or an object with a value and optional rules. The object
    // can also be an array, with the value first and the rules second, so ["--width", null] is one
    // conditional argument and not two plain ones.
    std::vector<VersionArgument> game = game_of(R"([
        "-Djava.library.path=${natives_directory}",
        {"rules": [{"action": "allow"}], "value": "--width"},
        {"value": ["--width", "--height"], "unknown": {"value": 1}},
        {"value": ["--width"], "rules": null},
        {"value": "--width", "rules": []},
        ["--width", null],
        {"value": []}])");
    std::vector<VersionArgument> expected{
        VersionArgument::Plain("-Djava.library.path=${natives_directory}"),
        VersionArgument::Conditional(conditional(Texts::Single("--width"), allow)),
        VersionArgument::Conditional(conditional(Texts::Vec({"--width", "--height"}))),
        VersionArgument::Conditional(conditional(Texts::Vec({"--width"}))),
        VersionArgument::Conditional(conditional(Texts::Single("--width"), std::vector<Rule>{})),
        VersionArgument::Conditional(conditional(Texts::Single("--width"))),
        VersionArgument::Conditional(conditional(Texts::Vec({}))),
    };
    EXPECT_EQ(game, expected);
    // Shapes and absent-versus-empty stay apart.
    EXPECT_NE(expected[3], VersionArgument::Conditional(conditional(Texts::Single("--width"))));
    // The rules are the only difference here: an empty list against none.
    EXPECT_NE(expected[4], expected[5]);
    // The accessor gives the single and the list shape alike as a sequence, so code that reads the
    // texts need not ask which one was used.
    EXPECT_EQ(expected[2].conditional()->value.values().size(), 2u);
    EXPECT_EQ(expected[1].conditional()->value.values().front(), "--width");

    VersionArguments empty;
    // An arguments member that is present but empty is kept as an empty VersionArguments, not
    // dropped. In the array form the first list is game and the second jvm, and both may be left
    // out.
    EXPECT_EQ(read_ok(R"({"id": "x", "arguments": {}})").arguments, empty);
    EXPECT_EQ(read_ok(R"({"id": "x", "arguments": []})").arguments, empty);
    EXPECT_EQ(read_ok(R"({"id": "x", "arguments": [[], ["-Xmx"]]})").arguments->jvm.at(0),
              VersionArgument::Plain("-Xmx"));
}

TEST(VersionRead, RuleReadsAlikeInALibraryAndInAnArgument) {
    // The same text is placed in a library and in an argument. Conditional arguments are matched
    // by shape, so this guards against the two places reading a rule differently, including its
    // unknown member.
    const char* rule = R"({"action": "disallow", "os": {"name": "osx", "arch": "x86",
        "version": "^10\\.5\\.\\d$"}, "features": {"is_demo_user": true}, "junk": null})";
    VersionMetadata v =
        read_ok(std::string(R"({"id": "x", "libraries": [{"name": "a:b:c", "rules": [)") + rule +
                R"(]}], "arguments": {"jvm": [{"value": "-X", "rules": [)" + rule + "]}]}}");
    ASSERT_TRUE(v.arguments && !v.libraries.empty());
    EXPECT_EQ(v.libraries[0].rules->at(0), v.arguments->jvm.at(0).conditional()->rules->at(0));
    EXPECT_EQ(v.libraries[0].rules->at(0).os.arch, "x86");
}

TEST(VersionRead, ArgumentFailures) {
    const std::string mismatch = "data did not match any variant of untagged enum VersionArgument";
    // An element that fits neither the string nor the conditional form gives this one message,
    // whatever the exact reason. One-element arrays fail because the rules need their place even
    // if null, and three elements are too many. Even a wrong action deep inside a rule is reported
    // at the element and not at the rule.
    const char* elements[] = {
        "5",
        "null",
        "true",
        "{}",
        R"({"value": 5})",
        R"({"value": [1]})",
        R"({"value": null})",
        R"(["--width"])",
        R"(["--width", "--height"])",
        R"(["--width", null, null])",
        R"({"value": "a", "value": "b"})",
        R"({"value": "a", "rules": [{"action": "sometimes"}]})",
        R"({"value": "a", "rules": {}})",
    };
    // The valid "-a" in front puts the tested element at index 1, which proves that the path names
    // the element and not just the list.
    for (const char* element : elements) {
        EXPECT_EQ(
            failure(std::string(R"({"id": "x", "arguments": {"jvm": ["-a", )") + element + "]}}"),
            "arguments.jvm[1]: " + mismatch)
            << element;
    }
    // Outside the elements the errors are specific again. The array form holds two lists, so a
    // third is reported as trailing characters.
    expect_failures({
        {R"({"id": "x", "arguments": {"game": null}})",
         "arguments.game: invalid type: null, expected a sequence"},
        {R"({"id": "x", "arguments": "x"})",
         "arguments: invalid type: string \"x\", expected struct VersionArguments"},
        {R"({"id": "x", "arguments": [[], [], []]})", "arguments: trailing characters"},
        {R"({"id": "x", "arguments": {"game": [], "game": []}})",
         "arguments: duplicate field `game`"},
        // Malformed JSON is the reader's own error, not the mismatch.
        {R"({"id": "x", "arguments": {"game": ["a", {"value": }]}})",
         "arguments.game[1]: expected value"},
    });
}

TEST(VersionRead, Logging) {
    // The three entries give the type as absent, as an object and as a plain name. Only one type
    // name is accepted, and leaving it out means the same as naming it.
    VersionMetadata v = read_ok(R"({"id": "x", "logging": {
        "client": {"argument": "-Dlog4j.configurationFile=${path}",
                   "file": {"id": "client.xml", "url": "u", "other": {"id": 1}}},
        "typed": {"type": {"log4j2-xml": null}, "argument": "a", "file": {"id": "f", "url": "u"}},
        "array": ["log4j2-xml", "a", {"id": "f", "url": "u"}]}})");
    const VersionLogging& client = v.logging.at("client");
    EXPECT_EQ(client.type, VersionLoggingType::Log4j2Xml);
    EXPECT_EQ(client.argument, "-Dlog4j.configurationFile=${path}");
    EXPECT_EQ(client.file, (VersionLoggingFile{"client.xml", {"u", std::nullopt, std::nullopt}}));
    // The type is not kept: with and without it the entries are equal.
    EXPECT_EQ(v.logging.at("typed"), v.logging.at("array"));

    // The order of reading decides which error is seen: a bad type is reported at once, although
    // the file is missing in the same entry. The file is a flattened record, so its own id is
    // reported at file.id, but a bad size belongs to the Download part and is reported at the file
    // itself. For the same reason the file cannot be given as an array.
    expect_failures({
        {R"({"id": "x", "logging": {"client": {"file": {"id": "f", "url": "u"}}}})",
         "logging.client: missing field `argument`"},
        {R"({"id": "x", "logging": {"client": {"argument": "a"}}})",
         "logging.client: missing field `file`"},
        {R"({"id": "x", "logging": {"client": {"type": "LOG4J2-XML", "argument": "a"}}})",
         "logging.client.type: unknown variant `LOG4J2-XML`, expected `log4j2-xml`"},
        {R"({"id": "x", "logging": {"client": {"type": null, "argument": "a"}}})",
         "logging.client.type: invalid type: null, expected variant identifier"},
        {R"({"id": "x", "logging": {"client": {"argument": 5}}})",
         "logging.client.argument: invalid type: integer `5`, expected a string"},
        {R"({"id": "x", "logging": {"client": {"argument": "a", "file": {"size": 1}}}})",
         "logging.client.file: missing field `id`"},
        {R"({"id": "x", "logging": {"client": {"argument": "a", "file": {"id": "f"}}}})",
         "logging.client.file: missing field `url`"},
        {R"({"id": "x", "logging": {"client": {"argument": "a", "file": {"id": 1, "url": "u"}}}})",
         "logging.client.file.id: invalid type: integer `1`, expected a string"},
        {R"({"id": "x", "logging": {"client": {"argument": "a",
            "file": {"id": "f", "url": "u", "size": "1"}}}})",
         "logging.client.file: invalid type: string \"1\", expected u32"},
        {R"({"id": "x", "logging": {"client": {"argument": "a", "file": ["f", "u"]}}})",
         "logging.client.file: invalid type: sequence, expected struct VersionLoggingFile"},
        {R"({"id": "x", "logging": {"client": ["log4j2-xml", "a"]}})",
         "logging.client: invalid length 2, expected struct VersionLogging with 3 elements"},
    });
}

// Reads a fixture through the file stream instead of the memory stream. The folder comes from a
// macro that the build has to define. A file that cannot be opened is reported and gives empty
// metadata, so the name of the fixture appears in the output.
VersionMetadata read_real(const char* name) {
    auto file = platform::File::open(std::filesystem::path(WINDLASS_REAL_FIXTURES) / name,
                                     platform::OpenMode::Read);
    EXPECT_TRUE(file) << name;
    // Needed because the expectation above does not end the function, and the stream below
    // dereferences the file.
    if (!file) return {};
    json::FileStream stream(*file);
    auto version = read_version_metadata(stream);
    EXPECT_TRUE(version) << name << ": " << version.error().text();
    return version ? std::move(*version) : VersionMetadata{};
}

TEST(VersionRead, RealDocuments) {
    VersionMetadata modern = read_real("mojang/versions/1.20.1.json");
    // The first document has structured arguments, a Java version and a logging entry. The counts
    // and digests are tied to the stored fixture, so replacing that file means updating them.
    EXPECT_EQ(modern.java_version, (VersionJavaVersion{"java-runtime-gamma", 17}));
    ASSERT_TRUE(modern.asset_index);
    EXPECT_EQ(modern.asset_index->id, "5");
    EXPECT_EQ(modern.asset_index->download.size, 411881u);
    EXPECT_EQ(json::sha1_hex(*client(modern).sha1), "0c3ec587af28e5a785c0b4a7b8a30f9a8f78f838");
    EXPECT_EQ(modern.time, (json::DateTime{2023, 6, 12, 13, 25, 51, 0, 0}));
    EXPECT_EQ(modern.logging.at("client").file.id, "client-1.12.xml");
    ASSERT_TRUE(modern.arguments);
    EXPECT_EQ(modern.arguments->game.size(), 28u);
    // The pointer is null for a plain argument, hence the fatal check before it is used.
    const VersionConditionalArgument* first_jvm = modern.arguments->jvm.at(0).conditional();
    ASSERT_NE(first_jvm, nullptr);
    // The value is written as a list with one text, and that shape is kept, so comparing with
    // Single would fail.
    EXPECT_EQ(first_jvm->value, SingleOrVec<std::string>::Vec({"-XstartOnFirstThread"}));
    EXPECT_EQ(first_jvm->rules->at(0).os.name, "osx");

    VersionMetadata old = read_real("mojang/versions/1.7.10.json");
    // The older form has one string of arguments in place of the two lists, so exactly one of the
    // two fields is set.
    EXPECT_FALSE(old.arguments);
    EXPECT_TRUE(old.minecraft_arguments);
    ASSERT_EQ(old.libraries.size(), 33u);
    // Finds the first library with this name. The name must be compared in full, version included,
    // and the fatal check below guards the dereference.
    auto platform_lib = std::find_if(old.libraries.begin(), old.libraries.end(), [](auto& l) {
        return l.name.as_str() == "org.lwjgl.lwjgl:lwjgl-platform:2.9.1";
    });
    ASSERT_NE(platform_lib, old.libraries.end());
    EXPECT_EQ(platform_lib->natives->at("windows"), "natives-windows");
    EXPECT_EQ(platform_lib->downloads.classifiers.size(), 3u);

    VersionMetadata forge = read_real("forge/1.20.1-47.4.23/version.json");
    EXPECT_EQ(forge.id, "1.20.1-forge-47.4.23");
    // These last two documents build on another version, so they name it in inheritsFrom and list
    // only what they add.
    EXPECT_EQ(forge.inherits_from, "1.20.1");
    EXPECT_EQ(forge.main_class, "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_EQ(forge.libraries.size(), 29u);

    VersionMetadata neoforge = read_real("neoforge/21.1.248/version.json");
    EXPECT_EQ(neoforge.inherits_from, "1.21.1");
    // The fraction of a second is kept to all nine digits, with no rounding to milliseconds.
    EXPECT_EQ(neoforge.time->nanosecond, 758634661u);
}

}  // namespace
}  // namespace windlass::base
