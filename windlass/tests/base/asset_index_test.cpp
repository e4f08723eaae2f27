/*
 * Feeds short JSON texts to read_asset_index and compares the resulting AssetIndex, or the full
 * text of the error, with what is expected. Errors are compared as whole strings, so the path
 * prefix, the wording and the line and column are all fixed by these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "../support/json_test.hpp"
#include "base/asset_index.hpp"

namespace windlass::base {
namespace {

using test_support::kHash;
constexpr auto read = test_support::read_text<read_asset_index>;

// A text that parses gives "no error", so a missing failure shows up as a plain string mismatch.
std::string error_of(std::string_view text) {
    auto index = read(text);
    return index ? std::string("no error") : index.error().text();
}

TEST(AssetIndex, FlagsDefaultToFalse) {
    auto index = read(R"({"objects": {}})");
    ASSERT_TRUE(index) << index.error().text();
    // An empty index with both flags left out equals a default-constructed one.
    EXPECT_EQ(*index, AssetIndex{});

    index = read(R"({"virtual": true, "objects": {}})");
    ASSERT_TRUE(index);
    EXPECT_TRUE(index->virtual_);
    EXPECT_FALSE(index->map_to_resources);
}

TEST(AssetIndex, ObjectsByNameInEitherForm) {
    // 4294967295 is the largest 32-bit size. The four members make three objects, as "e" comes
    // twice, and "d" uses the array form, size first and then hash.
    auto index = read(R"({"map_to_resources": true, "objects": {
        "a/b.c": {"size": 4294967295, "hash": "0123456789ABCDEF0123456789ABCDEF01234567"},
        "d": [0, "0123456789abcdef0123456789abcdef01234567"],
        "e": {"size": 1, "hash": "0123456789abcdef0123456789abcdef01234567"},
        "e": {"size": 2, "hash": "0123456789abcdef0123456789abcdef01234567"}}})");
    ASSERT_TRUE(index) << index.error().text();
    EXPECT_TRUE(index->map_to_resources);
    ASSERT_EQ(index->objects.size(), 3u);
    const AssetObject expected{4294967295u, *json::parse_sha1_hex(kHash)};
    EXPECT_EQ(index->objects.at("a/b.c"), expected);  // upper case reads the same digest
    EXPECT_EQ(index->objects.at("d"), (AssetObject{0, expected.hash}));
    EXPECT_EQ(index->objects.at("e").size, 2u);  // the later of a repeated name

    // The array form gives the fields by position.
    auto array = read(R"([false, true, {}])");
    ASSERT_TRUE(array) << array.error().text();
    EXPECT_EQ(*array, (AssetIndex{false, true, {}}));
}

// The column is that of the last character of the offending value: "index" with its quotes ends at
// column 7, and a missing field is reported at the closing brace. Inside an object the path to the
// value comes first, as in objects.x.size. 4294967296 is one more than a u32 holds.
TEST(AssetIndex, Errors) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"("index")",
         "invalid type: string \"index\", expected struct AssetIndex at line 1 column 7"},
        {R"({"virtual": true})", "missing field `objects` at line 1 column 17"},
        {R"({"map_to_resources": null, "objects": {}})",
         "map_to_resources: invalid type: null, expected a boolean at line 1 column 25"},
        {R"({"virtual": 1, "objects": {}})",
         "virtual: invalid type: integer `1`, expected a boolean at line 1 column 13"},
        {R"({"objects": null})", "objects: invalid type: null, expected a map at line 1 column 16"},
        {"[]", "invalid length 2, expected struct AssetIndex with 3 elements at line 1 column 2"},
        {"[false, true]",
         "invalid length 2, expected struct AssetIndex with 3 elements at line 1 column 13"},
        {R"({"objects": {"x": {"size": 1}}})",
         "objects.x: missing field `hash` at line 1 column 29"},
        {R"({"objects": {"x": {"size": -1, "hash": ""}}})",
         "objects.x.size: invalid value: integer `-1`, expected u32 at line 1 column 29"},
        {R"({"objects": {"x": {"size": 4294967296}}})",
         "objects.x.size: invalid value: integer `4294967296`, expected u32 at line 1 column 37"},
        {R"({"objects": {"a/b.c": {"size": 1, "hash": "abc"}}})",
         "objects.a/b.c.hash: invalid bytes string (40 hex characters) at line 1 column 47"},
        {R"({"objects": {"x": [1]}})",
         "objects.x: invalid length 1, expected struct AssetObject with 2 elements at line 1 "
         "column 21"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace windlass::base
