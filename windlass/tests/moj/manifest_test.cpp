/*
 * Checks how JSON text becomes a Mojang version manifest, and which error text comes back when it
 * can't. Valid input goes through `read` and is compared with expected values; bad input goes
 * through `outcome`, which turns the result into a string led by the path of the failing value.
 * The date cases and most error cases share one template: `with_entry` puts the subject after
 * three valid entries, so its errors name `versions[3]`.
 */
#include <gtest/gtest.h>

#include <string>

#include "../support/json_test.hpp"
#include "moj/manifest.hpp"

namespace windlass::moj {
namespace {

using test_support::kHash;
constexpr auto read = test_support::read_text<read_mojang_manifest>;

std::string outcome(std::string_view text) {
    return test_support::outcome(read(text));
}

// A manifest whose fourth entry (versions[3]) is `entry`.
std::string with_entry(std::string_view entry) {
    // Leaves out `sha1`, `size` and `complianceLevel`, which are optional. This entry is accepted
    // three times over, so a failure must come from the fourth.
    const char* good = R"({"id": "a", "type": "release", "url": "u", "time": "2024-01-01T00:00:00Z",
                           "releaseTime": "2024-01-01T00:00:00Z"})";
    // The entry goes in verbatim and can be any JSON value, even a bare string or an array, as two
    // of the error cases need.
    return std::string(R"({"latest": {"release": "a", "snapshot": "b"}, "versions": [)") + good +
           ", " + good + ", " + good + ", " + std::string(entry) + "]}";
}

// The text lands inside a JSON string without escaping, so it must not contain a quote or a
// backslash. `releaseTime` stays valid, which leaves `time` as the field under test.
std::string with_time(std::string_view time) {
    return with_entry(
        std::string(R"({"id": "x", "type": "snapshot", "url": "u", "releaseTime": )") +
        R"("2024-01-01T00:00:00Z", "time": ")" + std::string(time) + "\"}");
}

// Covers the looser shapes the reader takes: `versions` before `latest`, entry keys in another
// order, unknown keys such as `extra` skipped with their nested content, `latest` as an array of
// release then snapshot, and a `type` written as an object with the variant as its key.
TEST(MojangManifest, ReadsEntriesInOrderWithTheirDownload) {
    auto manifest = read(R"({"versions": [
        {"id": "24w34a", "type": "snapshot", "url": "https://x/24w34a.json", "extra": [1, {"a": 2}],
         "time": "2024-08-21T12:00:00+00:00", "releaseTime": "2024-08-21T11:00:00+00:00",
         "sha1": "0123456789ABCDEF0123456789ABCDEF01234567", "size": 1234, "complianceLevel": 1},
        {"url": "v", "id": "b1.7.3", "type": {"old_beta": null}, "complianceLevel": null,
         "time": "2010-06-30 00:00:00+0000", "releaseTime": "2010-06-30T00:00:00-05:30"}],
        "latest": ["1.21.1", "24w34a"]})");
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->latest, (MojangManifestLatest{"1.21.1", "24w34a"}));
    ASSERT_EQ(manifest->versions.size(), 2u);
    EXPECT_EQ(
        manifest->versions[0],
        (MojangManifestVersion{"24w34a",
                               base::VersionType::Snapshot,
                               {2024, 8, 21, 12, 0, 0, 0, 0},
                               {2024, 8, 21, 11, 0, 0, 0, 0},
                               1u,
                               {"https://x/24w34a.json", 1234u, json::parse_sha1_hex(kHash)}}));
    const MojangManifestVersion& old = manifest->versions[1];
    EXPECT_EQ(old.type, base::VersionType::OldBeta);
    // An explicit null is accepted and leaves the optional empty.
    EXPECT_EQ(old.compliance_level, std::nullopt);
    EXPECT_EQ(old.download, (json::Download{"v", std::nullopt, std::nullopt}));
    // -05:30 is -(5 * 3600 + 30 * 60) = -19800 seconds, so the sign covers the minutes as well.
    EXPECT_EQ(old.release_time.offset_seconds, -19800);

    // The manifest itself may be an array too, with `latest` first and `versions` second, and an
    // empty list of versions is no error.
    auto empty = read(R"([{"release": "a", "snapshot": "b"}, []])");
    ASSERT_TRUE(empty) << empty.error().text();
    EXPECT_TRUE(empty->versions.empty());
}

// The expected values run from year to second, then nanoseconds and the offset in seconds. The
// clock time is kept as written and not shifted to UTC: `8:32:38.5-05:30` gives 8, 32, 38,
// 500'000'000 and -19800.
TEST(MojangManifest, DatesUseTheRelaxedReading) {
    struct Accepted {
        const char* text;
        json::DateTime expected;
    } accepted[] = {
        {"2024-06-13T08:32:38+00:00", {2024, 6, 13, 8, 32, 38, 0, 0}},
        {"2024-06-13 08:32:38+0000", {2024, 6, 13, 8, 32, 38, 0, 0}},
        {"2024-06-13t08:32:38z", {2024, 6, 13, 8, 32, 38, 0, 0}},
        {"2024-06-13T08:32:38 UTC", {2024, 6, 13, 8, 32, 38, 0, 0}},
        {"2024-6-3T8:32:38.5-05:30", {2024, 6, 3, 8, 32, 38, 500'000'000, -19800}},
        {"2024-06-13T08:32:38Z ", {2024, 6, 13, 8, 32, 38, 0, 0}},
        {"2024-06-13T08:32:38+01 00", {2024, 6, 13, 8, 32, 38, 0, 3600}},
    };
    for (const Accepted& c : accepted) {
        auto manifest = read(with_time(c.text));
        ASSERT_TRUE(manifest) << c.text << ": " << manifest.error().text();
        EXPECT_EQ(manifest->versions[3].time, c.expected) << c.text;
    }
    // The offset is mandatory and needs its minutes: without it, or with a bare `+01`, the text
    // ends too early. An `x` after the `Z` is refused, although a space there is accepted above.
    struct Refused {
        const char* text;
        const char* message;
    } refused[] = {
        {"2024-06-13T08:32:38", "premature end of input"},
        {"2024-06-13T08:32:38+01", "premature end of input"},
        {"2024-06-13T08:32:38+01:60", "input is out of range"},
        {"2024-06-13T08:32:38Zx", "trailing input"},
        {"2024-06-13X08:32:38Z", "input contains invalid characters"},
    };
    for (const Refused& c : refused) {
        EXPECT_EQ(outcome(with_time(c.text)), std::string("versions[3].time: ") + c.message)
            << c.text;
    }
}

// Pins the exact wording and which error wins when an entry has several. `{"type": "release"}`
// lacks `url` and `releaseTime` as well as `id`, yet reports `id`; a repeated `id` or a bad `type`
// comes before missing fields. Faults in `sha1` and `size` name just the entry, while those in
// `type`, `complianceLevel` and `time` add the field.
TEST(MojangManifest, Errors) {
    // Includes its own quotes, so it can be joined on as a complete JSON value.
    const std::string t = R"("2024-01-01T00:00:00Z")";
    struct Case {
        std::string text;
        const char* outcome;
    } cases[] = {
        {R"({"versions": []})", ".: missing field `latest`"},
        {R"({"latest": {"release": "a", "snapshot": "b"}})", ".: missing field `versions`"},
        {R"({"latest": {"release": "a"}, "versions": []})", "latest: missing field `snapshot`"},
        {R"([{"release": "a", "snapshot": "b"}])",
         ".: invalid length 1, expected struct MojangManifest with 2 elements"},
        {R"({"latest": {"release": "a", "snapshot": "b"}, "versions": null})",
         "versions: invalid type: null, expected a sequence"},
        {with_entry(R"(["x", "release"])"),
         "versions[3]: invalid type: sequence, expected struct MojangManifestVersion"},
        {with_entry(R"("x")"),
         "versions[3]: invalid type: string \"x\", expected struct MojangManifestVersion"},
        // The entry's own fields first, in declaration order; the download after them.
        {with_entry(R"({"type": "release"})"), "versions[3]: missing field `id`"},
        {with_entry(R"({"id": "x", "url": "u", "time": )" + t + "}"),
         "versions[3]: missing field `type`"},
        {with_entry(R"({"id": "x", "type": "release", "url": "u", "time": )" + t + "}"),
         "versions[3]: missing field `releaseTime`"},
        {with_entry(R"({"id": "x", "type": "release", "time": )" + t + ", \"releaseTime\": " + t +
                    "}"),
         "versions[3]: missing field `url`"},
        {with_entry(R"({"id": "x", "id": "y"})"), "versions[3]: duplicate field `id`"},
        {with_entry(R"({"complianceLevel": null, "complianceLevel": 1})"),
         "versions[3]: duplicate field `complianceLevel`"},
        {with_entry(R"({"id": "x", "type": "release", "url": "u", "url": "v", "time": )" + t +
                    ", \"releaseTime\": " + t + "}"),
         "versions[3]: duplicate field `url`"},
        {with_entry(R"({"id": "x", "type": "release", "url": "u", "sha1": "abc", "time": )" + t +
                    ", \"releaseTime\": " + t + "}"),
         "versions[3]: invalid bytes string (40 hex characters)"},
        {with_entry(R"({"id": "x", "type": "release", "url": "u", "size": -1, "time": )" + t +
                    ", \"releaseTime\": " + t + "}"),
         "versions[3]: invalid value: integer `-1`, expected u32"},
        {with_entry(R"({"type": "beta"})"),
         "versions[3].type: unknown variant `beta`, expected one of `release`, `snapshot`, "
         "`old_beta`, `old_alpha`"},
        {with_entry(R"({"type": null})"),
         "versions[3].type: invalid type: null, expected variant identifier"},
        {with_entry(R"({"complianceLevel": -1})"),
         "versions[3].complianceLevel: invalid value: integer `-1`, expected u32"},
        {with_entry(R"({"time": null})"),
         "versions[3].time: invalid type: null, expected an RFC 3339 formatted date and time "
         "string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.text), c.outcome) << c.text;
}

}  // namespace
}  // namespace windlass::moj
