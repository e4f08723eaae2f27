// UUID texts and the name-based and random kinds.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "uuid/uuid.hpp"

namespace windlass::uuid {
namespace {

// One value is given in two spellings, and both must compare equal, so neither letter case nor
// hyphens may survive parsing.
TEST(Uuid, ParsesBothFormsInEitherCaseAndWritesLowerCase) {
    const auto hyphenated = Uuid::parse("B50AD385-829D-3141-A216-7E7D7539BA7F");
    const auto simple = Uuid::parse("b50ad385829d3141a2167e7d7539ba7f");
    // The assertion ends the test here if either parse failed, before the results are dereferenced
    // below.
    ASSERT_TRUE(hyphenated && simple);
    EXPECT_EQ(*hyphenated, *simple);
    EXPECT_EQ(hyphenated->hyphenated(), "b50ad385-829d-3141-a216-7e7d7539ba7f");
    EXPECT_EQ(hyphenated->simple(), "b50ad385829d3141a2167e7d7539ba7f");
    // A default-constructed value is the all-zero UUID.
    EXPECT_EQ(Uuid().simple(), std::string(32, '0'));
}

TEST(Uuid, RefusesMalformedTexts) {
    // The two entries with a wrong hyphen still have the full 36 characters, and the "g" entry the
    // full 32, so a length check alone would let them through.
    for (const char* text : {
             "",
             "b50ad385-829d-3141-a216-7e7d7539ba7",    // one digit short
             "b50ad385-829d-3141-a216-7e7d7539ba7ff",  // one too many
             "b50ad385x829d-3141-a216-7e7d7539ba7f",   // not a hyphen
             "b50ad3858-29d-3141-a216-7e7d7539ba7f",   // hyphen misplaced
             "g50ad385829d3141a2167e7d7539ba7f",       // not hexadecimal
         }) {
        EXPECT_FALSE(Uuid::parse(text)) << text;
    }
}

TEST(Uuid, NameBasedSha1MatchesKnownValues) {
    // Values computed apart from this code.
    struct Case {
        const char* name_space;
        std::string name;
        const char* expected;
    };
    // The third group of each expected text starts with 5, the version for SHA-1 names. The empty
    // name is valid input as well: only the namespace bytes are hashed then.
    const Case cases[] = {
        {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "python.org",
         "886313e1-3b8a-5372-9b90-0c9aee199e5d"},
        {"8df5a464-38de-11ec-aa66-3fd636ee2ed7", "quorvale-host",
         "749e67d2-c820-52ab-b829-fdfba86ab944"},
        {"8df5a464-38de-11ec-aa66-3fd636ee2ed7", "", "6eda5a9c-a02a-5693-bf36-7c577ab95469"},
    };
    for (const Case& c : cases) {
        const auto name_space = Uuid::parse(c.name_space);
        ASSERT_TRUE(name_space);
        EXPECT_EQ(name_based_sha1(*name_space, c.name).hyphenated(), c.expected) << c.name;
    }
}

TEST(Uuid, RandomOnesAreVersion4AndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const auto uuid = random_v4();
        ASSERT_TRUE(uuid.has_value()) << uuid.error().message();
        // The version sits in the high half of byte 6 and the variant in the top two bits of byte
        // 8, so a byte 8 of 0xa2 shifted right by 6 gives 0b10.
        EXPECT_EQ(uuid->bytes()[6] >> 4, 4);
        EXPECT_EQ(uuid->bytes()[8] >> 6, 0b10);
        seen.insert(uuid->hyphenated());
    }
    // A set drops duplicates, so a repeated UUID would leave fewer than 64 entries.
    EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace windlass::uuid
