// The shared field types as document fields: SHA-1 hex text, Download in its
// forms, regular expressions and the two date readings.

#include <gtest/gtest.h>

#include "json/download.hpp"
#include "json/fields.hpp"
#include "json/record.hpp"
#include "json/sha1_hex.hpp"
#include "json/utf8.hpp"
#include "json/write.hpp"

namespace windlass::json {
namespace {

struct Dated {
    std::optional<DateTime> lenient;
    std::optional<DateTime> relaxed;
    std::optional<Regex> pattern;
};

}  // namespace

// Both dates share the type DateTime, so the codec given as the third argument is what chooses
// between the two readings; pattern passes none and is read by the codec of its own type.
template <>
struct Record<Dated> {
    static constexpr std::string_view name = "Dated";
    static constexpr auto fields = std::make_tuple(
        optional("lenient", &Dated::lenient, LenientDate{}),
        optional("relaxed", &Dated::relaxed, RelaxedDate{}), optional("pattern", &Dated::pattern));
};

namespace {

template <class T>
std::expected<T, JsonPathError> read(std::string_view text) {
    MemoryStream stream(text);
    return read_document<T>(stream);
}

TEST(Sha1Hex, ParsesEitherCaseAndWritesLowerCase) {
    auto lower = parse_sha1_hex("0a0b0c0d0e0f101112131415161718191a1b1c1d");
    auto upper = parse_sha1_hex("0A0B0C0D0E0F101112131415161718191A1B1C1D");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower, upper);
    // Two digits make one byte, high digit first: "0a" gives 0x0a.
    EXPECT_EQ((*lower)[0], 0x0a);
    EXPECT_EQ(sha1_hex(*upper), "0a0b0c0d0e0f101112131415161718191a1b1c1d");
    // Besides the wrong lengths, the list has a leading space and a "g" in texts of exactly 40
    // characters, which a length check alone would let through.
    const char* refused[] = {"0a0b0c0d0e0f101112131415161718191a1b1c1",    // 39
                             "0a0b0c0d0e0f101112131415161718191a1b1c1d0",  // 41
                             " a0b0c0d0e0f101112131415161718191a1b1c1d",
                             "0a0b0c0d0e0f101112131415161718191a1b1c1g", ""};
    for (const char* text : refused)
        EXPECT_FALSE(parse_sha1_hex(text)) << text;
}

TEST(Sha1Hex, FieldMessages) {
    // The position is that of the last byte read: the closing quote of "abc" is the 26th
    // character.
    EXPECT_EQ(read<Download>(R"({"url": "x", "sha1": "abc"})").error().text(),
              "sha1: invalid bytes string (40 hex characters) at line 1 column 26");
    EXPECT_EQ(read<Download>(R"({"url": "x", "sha1": 5})").error().text(),
              "sha1: invalid type: integer `5`, expected a bytes string (40 hex characters) at "
              "line 1 column 22");
}

TEST(DownloadRecord, Forms) {
    auto plain =
        read<Download>(R"({"url": "x", "size": null, "sha1": null, "extra": [1, {"a": 2}]})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (Download{"x", std::nullopt, std::nullopt}));
    EXPECT_EQ(read<Download>(R"({"size": 5})").error().cause.message(), "missing field `url`");
    EXPECT_EQ(read<Download>(R"({"url": "x", "url": "y"})").error().cause.message(),
              "duplicate field `url`");
    EXPECT_EQ(read<Download>("7").error().cause.message(),
              "invalid type: integer `7`, expected struct Download");
}

TEST(RegexField, CompilesKeepsSourceAndReportsTheEnginesMessage) {
    auto ok = read<Dated>(R"({"pattern": "^10\\.\\d+"})");
    ASSERT_TRUE(ok) << ok.error().text();
    // In the raw string JSON sees two backslashes, which decode to one; source() returns that
    // decoded text.
    EXPECT_EQ(ok->pattern->source(), "^10\\.\\d+");
    EXPECT_TRUE(ok->pattern->search("10.0.19045"));
    EXPECT_FALSE(ok->pattern->search("6.1.7601"));

    auto bad = read<Dated>(R"({"pattern": "(unbalanced"})");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "pattern: missing ): (unbalanced at line 1 column 25");
    EXPECT_EQ(read<Dated>(R"({"pattern": 1})").error().cause.message(),
              "invalid type: integer `1`, expected a string regex");

    // The engine quotes the pattern in its message, cut as any quoted value is.
    auto long_bad = read<Dated>(R"({"pattern": "()" + std::string(1 << 20, 'a') + "\"}");
    ASSERT_FALSE(long_bad);
    // The cut keeps 256 bytes of the pattern: the parenthesis and 255 letters.
    EXPECT_EQ(long_bad.error().cause.message(), "missing ): (" + std::string(255, 'a') + "…");
}

TEST(RegexField, HostilePatternsAreRefusedQuickly) {
    std::string deep = std::string(100'000, '(') + std::string(100'000, ')');
    std::string text = "{\"pattern\": ";
    append_json_string(text, deep);
    text += "}";
    // Compiled or refused, but neither a crash nor a hang.
    auto result = read<Dated>(text);
    // If the pattern compiles, it consists of empty groups alone and so matches in whatever text
    // it is given.
    if (result) {
        EXPECT_TRUE(result->pattern->search("x"));
    }

    // The searched text has no "b", so the search must fail, and a backtracking engine would first
    // try the exponentially many ways of splitting the run of letters between the two stars.
    auto blowup = Regex::compile("(a*)*b");
    ASSERT_TRUE(blowup);
    EXPECT_FALSE(blowup->search(std::string(100'000, 'a')));  // linear time, no backtracking
}

TEST(DateFields, LenientRepairsWhileRelaxedDoesNot) {
    // An empty string stands for success. The rows whose columns differ show the rule: a missing
    // offset is repaired by the lenient reading, while a space before the time and the name UTC
    // are accepted by the relaxed one.
    struct Case {
        const char* text;
        const char* lenient;  // message, or "" when it reads
        const char* relaxed;
    } cases[] = {
        {"2010-01-01T10:00:00Z", "", ""},
        {"2010-01-01T10:00:00", "", "premature end of input"},
        {"2010-01-01T10:00:00+0100", "", ""},
        {"2010-01-01 10:00:00 UTC", "input contains invalid characters", ""},
        {"2010-13-01T10:00:00Z", "input is out of range", "input is out of range"},
        {"2010-01-01T10:00:00Zx", "trailing input", "trailing input"},
    };
    for (const Case& c : cases) {
        for (bool relaxed : {false, true}) {
            std::string doc =
                fmt::format(R"({{"{}": "{}"}})", relaxed ? "relaxed" : "lenient", c.text);
            auto result = read<Dated>(doc);
            std::string expected = relaxed ? c.relaxed : c.lenient;
            if (expected.empty()) {
                // The streamed part is evaluated on failure alone, so error() is not called on a
                // result that holds a value.
                EXPECT_TRUE(result) << doc << ": " << result.error().text();
            } else {
                ASSERT_FALSE(result) << doc;
                EXPECT_EQ(result.error().cause.message(), expected) << doc;
            }
        }
    }
    EXPECT_EQ(read<Dated>(R"({"lenient": 5})").error().cause.message(),
              "invalid type: integer `5`, expected an RFC 3339 formatted date and time string");
    auto offset = read<Dated>(R"({"lenient": "2010-01-01T10:00:00-0530"})");
    ASSERT_TRUE(offset);
    // The sign covers hours and minutes: -0530 is -(18000 + 1800) = -19800 seconds.
    EXPECT_EQ(offset->lenient->offset_seconds, -(5 * 3600 + 30 * 60));
}

TEST(WriteHelpers, StringEscapes) {
    std::string out;
    append_json_string(out, "q\"b\\n\nc\x01 \x7f/é");
    // Quote, backslash and control characters below 0x20 are escaped; 0x7f, the slash and the two
    // bytes of é pass through unchanged.
    EXPECT_EQ(out, "\"q\\\"b\\\\n\\nc\\u0001 \x7f/é\"");
}

}  // namespace
}  // namespace windlass::json

namespace windlass::json {
namespace {

TEST(Utf8, WellFormedOnly) {
    using namespace std::string_view_literals;
    // The texts cover sequences of one to four bytes and end with U+10FFFF, the highest code
    // point.
    for (std::string_view text : {""sv, "plain"sv, "\xC3\xA9"sv, "\xE2\x82\xAC"sv,
                                  "\xF0\x9F\x98\x80"sv, "\xF4\x8F\xBF\xBF"sv}) {
        EXPECT_TRUE(is_valid_utf8(text)) << text;
    }
    // In order: a continuation byte with no lead, two overlong forms, the surrogate U+D800,
    // U+110000 past the last code point, a sequence cut short, a byte that UTF-8 never uses, and a
    // lead byte alone.
    for (std::string_view text : {"\x80"sv, "\xC0\x80"sv, "\xE0\x80\x80"sv, "\xED\xA0\x80"sv,
                                  "\xF4\x90\x80\x80"sv, "\xE2\x82"sv, "a\xFF"sv, "\xC3"sv}) {
        EXPECT_FALSE(is_valid_utf8(text)) << text.size();
    }
}

}  // namespace
}  // namespace windlass::json
