/*
 * Checks two text readers against tables of accepted and refused input: a strict base64 decoder
 * and a UUID parser that takes several spellings. Both results either hold a value or an error.
 */
#include "main/base64.hpp"

#include <gtest/gtest.h>

#include "uuid/text_forms.hpp"

namespace quorvale {
namespace {

TEST(Base64Strict, DecodesPaddedStandardText) {
    EXPECT_EQ(decode_base64_strict(""), "");
    EXPECT_EQ(decode_base64_strict("TWFu"), "Man");
    EXPECT_EQ(decode_base64_strict("TWE="), "Ma");
    EXPECT_EQ(decode_base64_strict("TQ=="), "M");
    // Covers the two symbols outside letters and digits: values 62, 63, 62, 63 make the bytes fb
    // ff bf.
    EXPECT_EQ(decode_base64_strict("+/+/"), "\xfb\xff\xbf");
}

TEST(Base64Strict, RefusesEverythingElse) {
    // TR== and TWF= have valid length and padding but leave non-zero bits unused: R is 010001, and
    // its last four bits belong to no byte.
    for (const char* text : {"TQ", "TQ=", "TWF", "TWE==", "TR==", "TWF=", "TW\nFu", "TWFu ",
                             " TWFu", "T===", "====", "TQ==TWFu", "-_==", "TW=u", "TWFu\r\n"}) {
        SCOPED_TRACE(text);
        auto decoded = decode_base64_strict(text);
        ASSERT_FALSE(decoded);
        EXPECT_FALSE(decoded.error().empty());
    }
}

TEST(UuidTextForms, EveryFormAndNothingElse) {
    const std::string expected = "8667ba71-b85a-4004-af54-457a9734eed7";
    for (const char* text :
         {"8667ba71b85a4004af54457a9734eed7", "8667BA71-B85A-4004-AF54-457A9734EED7",
          "{8667ba71-b85a-4004-af54-457a9734eed7}", "urn:uuid:8667ba71-b85a-4004-af54-457a9734eed7",
          "URN:UUID:8667ba71-b85a-4004-af54-457a9734eed7"}) {
        SCOPED_TRACE(text);
        auto uuid = windlass::uuid::parse_any_form(text);
        ASSERT_TRUE(uuid) << uuid.error();
        EXPECT_EQ(uuid->hyphenated(), expected);
    }
    // Braces and the urn prefix are accepted only around the hyphenated form, and an opening brace
    // needs its partner.
    for (const char* text :
         {"", "8667ba71b85a4004af54457a9734eed", "{8667ba71b85a4004af54457a9734eed7}",
          "(8667ba71-b85a-4004-af54-457a9734eed7)", "urn:uuid:8667ba71b85a4004af54457a9734eed7",
          "8667ba71-b85a-4004-af54-457a9734eedg", "8667ba71_b85a_4004_af54_457a9734eed7",
          "{8667ba71-b85a-4004-af54-457a9734eed7"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(windlass::uuid::parse_any_form(text));
    }
}

}  // namespace
}  // namespace quorvale
