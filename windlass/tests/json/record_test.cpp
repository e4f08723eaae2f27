// The reading rules that every record of the core follows, checked on small
// records declared here, from both sources (the stream and a buffered value).

#include <gtest/gtest.h>

#include <string>

#include "json/download.hpp"
#include "json/fields.hpp"
#include "json/record.hpp"
#include "json/write.hpp"

namespace windlass::json {
namespace {

enum class Channel { Release, Snapshot };

struct Doc {
    std::string id;
    std::optional<Channel> type;
    std::optional<std::uint32_t> level;
    StringMap<Download> downloads;
    std::vector<Download> files;
    std::optional<std::string> main;
    // Lets a record read from the stream be compared as a whole with the one read from a buffered
    // value.
    friend bool operator==(const Doc&, const Doc&) = default;
};

// Its document has the members of Download beside "id" in the same object, not under a key
// "download".
struct Flat {
    std::string id;
    Download download;
};

// One defaulted and one optional field, to show that the two differ in the array form: the first
// may be left off the end, the second may not.
struct Flags {
    bool on = false;
    std::optional<std::vector<std::uint8_t>> small;
};

}  // namespace

// The arrays are matched by index, so names and values must keep the same order and length.
template <>
struct EnumTexts<Channel> {
    static constexpr std::array<std::string_view, 2> names{"release", "snapshot"};
    static constexpr std::array<Channel, 2> values{Channel::Release, Channel::Snapshot};
};

// The tuple's order is also the order of the elements in the array form, so moving an entry
// changes what the array tests below mean. An optional field takes null as absent; a defaulted one
// may be missing but refuses null, as the "files" case shows.
template <>
struct Record<Doc> {
    static constexpr std::string_view name = "Doc";
    static constexpr auto fields =
        std::make_tuple(required("id", &Doc::id), optional("type", &Doc::type),
                        optional("level", &Doc::level), defaulted("downloads", &Doc::downloads),
                        defaulted("files", &Doc::files), optional("main", &Doc::main));
};

template <>
struct Record<Flat> {
    static constexpr std::string_view name = "Flat";
    static constexpr auto fields = std::make_tuple(required("id", &Flat::id));
    // Members that are not fields of Flat itself are kept until the object ends and then read as a
    // Download, so errors in them come out later than errors in "id".
    static constexpr auto flatten = &Flat::download;
};

template <>
struct Record<Flags> {
    static constexpr std::string_view name = "Flags";
    static constexpr auto fields =
        std::make_tuple(defaulted("on", &Flags::on), optional("small", &Flags::small));
};

namespace {

template <class T>
std::expected<T, JsonPathError> read(std::string_view text) {
    MemoryStream stream(text);
    return read_document<T>(stream);
}

// The same text read as a buffered value: same record, or the same message.
template <class T>
std::expected<T, std::string> read_buffered_value(std::string_view text) {
    // The text is parsed twice over: the stream reader first turns it into a Value, where syntax
    // errors show up, and then the codec reads the record from that Value. Errors of both steps
    // are reduced to the bare message, since a buffered value has no position to report.
    MemoryStream stream(text);
    StreamReader reader(stream);
    Value value;
    if (!reader.buffer_value(value)) return std::unexpected(reader.take_error().cause.message());
    ValueReader inner(value, {});
    T out{};
    if (!ValueCodec<T>::read(inner, out)) return std::unexpected(inner.error().message());
    return out;
}

// Handles a result that holds a value as well, since calling error() on it would be undefined; the
// text "no error" then fails the caller's comparison too.
std::string error_of(std::expected<Doc, JsonPathError> result) {
    EXPECT_FALSE(result.has_value());
    return result ? std::string("no error") : result.error().text();
}

TEST(RecordObjectForm, ReadsFieldsAndSkipsUnknownKeys) {
    // A skipped number is only checked for its syntax, however large it is.
    auto doc = read<Doc>(R"({"ID": 1e400, "id": "x", "extra": [1, {"a": [-1e999, null]}],
        "type": {"snapshot": null}, "level": 4294967295, "main": null})");
    // "ID" is an unknown key because names are compared with their case, so it neither fills "id"
    // nor counts as its duplicate.
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(doc->id, "x");
    // An enumeration may also be written as an object with the variant as its key and null as its
    // content.
    EXPECT_EQ(doc->type, Channel::Snapshot);
    // The largest value that fits 32 bits; one more is an error in the next test.
    EXPECT_EQ(doc->level, 4294967295u);
    EXPECT_FALSE(doc->main.has_value());
    EXPECT_TRUE(doc->downloads.empty());
}

TEST(RecordObjectForm, ErrorsCarryPathAndPosition) {
    // A duplicate is reported when the colon after the second key has been read (column 17 in the
    // first row), a missing field at the closing brace; both carry the record's path and not the
    // field's. A wrong value adds its key to the path. An integer outside the range is an "invalid
    // value", while another kind of number, such as 21.0, is an "invalid type".
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"id": "x", "id": "y"})", "duplicate field `id` at line 1 column 17"},
        {R"({"type": null, "type": "release", "id": "x"})",
         "duplicate field `type` at line 1 column 22"},
        {R"({"level": 1})", "missing field `id` at line 1 column 12"},
        {R"({"id": null})", "id: invalid type: null, expected a string at line 1 column 11"},
        {R"({"id": "x", "files": null})",
         "files: invalid type: null, expected a sequence at line 1 column 25"},
        {R"({"id": "x", "level": -1})",
         "level: invalid value: integer `-1`, expected u32 at line 1 column 23"},
        {R"({"id": "x", "level": 4294967296})",
         "level: invalid value: integer `4294967296`, expected u32 at line 1 column 31"},
        {R"({"id": "x", "level": 21.0})",
         "level: invalid type: floating point `21.0`, expected u32 at line 1 column 25"},
        {R"({"id": "x", "type": "Release"})",
         "type: unknown variant `Release`, expected `release` or `snapshot` at line 1 column 29"},
        {R"({"id": "x", "type": {"release": 1}})",
         "type.release: invalid type: integer `1`, expected unit variant at line 1 column 33"},
        {R"({"id": "x", "files": [{"url": "a"}, {"url": "b"}, {"size": 5}]})",
         "files[2]: missing field `url` at line 1 column 61"},
        {R"({"id": "x", "downloads": {"a/b.c": {"url": 5}}})",
         "downloads.a/b.c.url: invalid type: integer `5`, expected a string at line 1 column 44"},
        {R"("x")", "invalid type: string \"x\", expected struct Doc at line 1 column 3"},
        {R"({"id": "x",})", "trailing comma at line 1 column 12"},
        {R"({"id": "x")", "EOF while parsing an object at line 1 column 10"},
        {"{\"id\": \"a\x01\"}",
         "id: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
        {"{\"id\": \"\\ud800\"}", "id: lone surrogate in hex escape at line 1 column 16"},
        {"{\"id\": \"\xc3\x28\"}", "id: invalid unicode code point at line 1 column 10"},
        {R"({"id": "x", "level": 01})", "level: invalid number at line 1 column 23"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(read<Doc>(c.text)), c.error) << c.text;
}

TEST(RecordObjectForm, MapKeepsLaterValueOfARepeatedKey) {
    auto doc = read<Doc>(R"({"id": "x", "downloads": {"c": {"url": "1"}, "c": {"url": "2"}}})");
    ASSERT_TRUE(doc);
    // Repeated keys of a map overwrite each other, whereas a repeated field of a record is an
    // error.
    ASSERT_EQ(doc->downloads.size(), 1u);
    EXPECT_EQ(doc->downloads.at("c").url, "2");
}

TEST(RecordArrayForm, DefaultsAndLengths) {
    auto doc = read<Doc>(R"(["x", null, 3])");
    EXPECT_FALSE(doc);
    // Three elements are given, yet the length reported is 5: "downloads" and "files" at indexes 3
    // and 4 are filled with their defaults, and reading stops at index 5, where the optional
    // "main" has none.
    EXPECT_EQ(doc.error().text(),
              "invalid length 5, expected struct Doc with 6 elements at line 1 column 14");
    doc = read<Doc>(R"(["x", "release", null, {}, [["u", 1, null]], "M"])");
    ASSERT_TRUE(doc) << doc.error().text();
    // The inner ["u", 1, null] is a Download in its own array form, nested in the array form of
    // Doc.
    EXPECT_EQ(doc->files.at(0).size, 1u);
    EXPECT_EQ(doc->main, "M");

    auto download = read<Download>(R"(["x", 12, null])");
    ASSERT_TRUE(download);
    EXPECT_EQ(*download, (Download{"x", 12, std::nullopt}));
    EXPECT_EQ(read<Download>(R"(["x"])").error().text(),
              "invalid length 1, expected struct Download with 3 elements at line 1 column 5");
    // The two sources word an extra element differently: the stream stops at it without knowing
    // how many follow, while the buffered array can name its full length, 4. This is the one
    // message here that is not the same for both.
    EXPECT_EQ(read<Download>(R"(["x", 1, null, 4])").error().text(),
              "trailing characters at line 1 column 15");
    EXPECT_EQ(read_buffered_value<Download>(R"(["x", 1, null, 4])").error(),
              "invalid length 4, expected fewer elements in array");

    auto flags = read<Flags>("[]");
    EXPECT_FALSE(flags);  // "small" is optional: no default in the array form
    // "on" at index 0 is filled with its default, so the length counted at the missing "small" is
    // 1.
    EXPECT_EQ(flags.error().cause.message(),
              "invalid length 1, expected struct Flags with 2 elements");
}

TEST(RecordFlattened, KeptMembersAreReadAtTheParentsPath) {
    MemoryStream ok(R"({"extra": {"deep": [1]}, "url": "u", "id": "i", "sha1": null})");
    auto flat = read_document<Flat>(ok);
    ASSERT_TRUE(flat) << flat.error().text();
    // "url" comes before "id" and after an unknown member, so the kept members must survive until
    // the whole object has been read, whatever their order.
    EXPECT_EQ(flat->download.url, "u");

    MemoryStream missing(R"({"x": [{"id": {"size": 1}}]})");
    struct Outer {
        std::vector<Flat> x;
    };
    StreamReader reader(missing);
    // The reader is driven by hand down to the value of "x", in the order the calls require: look
    // at the kind, enter the object, fetch the key, then read the value.
    Kind kind;
    ASSERT_TRUE(reader.peek(kind));
    ASSERT_TRUE(reader.begin_object());
    bool first = true, has = false;
    std::string_view key;
    ASSERT_TRUE(reader.object_next(first, has, key));
    // Puts the key on the reader's path; without it the error below would begin at "[0]".
    reader.push_key("x");
    std::vector<Flat> list;
    EXPECT_FALSE(ValueCodec<std::vector<Flat>>::read(reader, list));
    // Column 15 is the brace that opens the object found in place of the string.
    EXPECT_EQ(reader.take_error().text(),
              "x[0].id: invalid type: map, expected a string at line 1 column 15");

    // A syntax error inside a kept member is found while that member is being stored, so it still
    // carries the member's own key.
    EXPECT_EQ(read<Flat>(R"({"id": "i", "extra": [1,]})").error().text(),
              "extra: trailing comma at line 1 column 25");
    EXPECT_EQ(read<Flat>(R"({"id": "i", "size": 1})").error().text(),
              "missing field `url` at line 1 column 22");
    // Both "id" and "url" are missing here; the record's own fields are checked before the
    // flattened part, so "id" is the one reported.
    EXPECT_EQ(read<Flat>(R"({"size": 1})").error().text(),
              "missing field `id` at line 1 column 11");
    // The duplicate shows only when the kept members are read as a Download, after the closing
    // brace at column 35, and not at the second key as for a field of the record itself.
    EXPECT_EQ(read<Flat>(R"({"id": "i", "url": "u", "url": "v"})").error().text(),
              "duplicate field `url` at line 1 column 35");
    // A record with a flattened part has no array form, since unnamed elements could not be shared
    // out between the two.
    EXPECT_EQ(read<Flat>(R"(["i", "u"])").error().text(),
              "invalid type: sequence, expected struct Flat at line 1 column 1");
}

TEST(RecordSources, StreamAndBufferedValueAgree) {
    // The first text reads. The others fail in turn on a missing "main" in the array form, a bad
    // digest, a wrong kind and a missing "id".
    const char* texts[] = {
        R"({"id": "x", "files": [["u", 7, "0a0b0c0d0e0f101112131415161718191a1b1c1d"]]})",
        R"(["x", null, null, {"a": {"url": "b"}}, []])",
        R"({"id": "x", "files": [{"url": "u", "sha1": "zz"}]})",
        R"({"id": 3})",
        R"({"type": "snapshot"})",
    };
    for (const char* text : texts) {
        auto streamed = read<Doc>(text);
        auto buffered = read_buffered_value<Doc>(text);
        // Must stop the test on a mismatch, because the branches below go by one result and then
        // access the value or the error of both.
        ASSERT_EQ(streamed.has_value(), buffered.has_value()) << text;
        if (streamed) {
            EXPECT_EQ(*streamed, *buffered) << text;
        } else {
            EXPECT_EQ(streamed.error().cause.message(), buffered.error()) << text;
        }
    }
}

TEST(Reader, StopsAtTheEndOfTheRootValue) {
    // A stream that fails if asked for anything past the document.
    class Strict : public ByteStream {
      public:
        std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override {
            // A second request is an error, so the document must be complete in the first piece
            // handed out. That piece also holds the text after the closing brace, which the reader
            // must leave unparsed.
            if (served_) return std::unexpected(std::string("read past the end"));
            served_ = true;
            std::string_view text = R"({"id": "x"} garbage)";
            std::size_t n = std::min(size, text.size());
            std::copy_n(text.data(), n, buffer);
            return n;
        }
        bool served_ = false;
    } stream;
    auto doc = read_document<Doc>(stream);
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(doc->id, "x");
}

TEST(Reader, StreamErrorsCarryNoPosition) {
    class Broken : public ByteStream {
      public:
        std::expected<std::size_t, std::string> read(char*, std::size_t) override {
            return std::unexpected(std::string("disk on fire"));
        }
    } stream;
    auto doc = read_document<Doc>(stream);
    ASSERT_FALSE(doc);
    // The stream's own message is the whole text: no path before it and no "at line" after it.
    EXPECT_EQ(doc.error().text(), "disk on fire");
}

TEST(Reader, NestingLimitCountsReadValuesButNotSkippedOnes) {
    // Builds empty arrays inside one another; nested(2) is "[[]]".
    auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    // The value of an unknown key is skipped at any depth.
    std::string skipped = R"({"id": "x", "deep": )" + nested(1'000'000) + "}";
    // Recursion with one call per level would risk exhausting the stack at a million levels.
    auto doc = read<Doc>(skipped);
    EXPECT_TRUE(doc) << doc.error().text();

    Value value;
    auto buffer = [&](int depth) {
        std::string text = nested(depth);
        MemoryStream stream(text);
        StreamReader reader(stream);
        // Value is shared by the calls, so it is emptied to keep one depth's result out of the
        // next.
        value = Value{};
        if (reader.buffer_value(value)) return std::string("ok");
        return reader.take_error().cause.message();
    };
    // The limit lies exactly between these two calls: 127 open arrays are accepted and the 128th
    // is refused.
    EXPECT_EQ(buffer(127), "ok");
    EXPECT_EQ(buffer(128), "recursion limit exceeded");

    std::string broken = R"({"id": "x", "deep": )" + std::string(100'000, '[') + "}";
    // Skipping still matches brackets: the closing brace meets 100,000 open arrays and must end in
    // an error.
    EXPECT_FALSE(read<Doc>(broken));
}

TEST(Reader, NumbersKeepTheirKind) {
    // The rows sit on the limits of 64 bits: 18446744073709551615 is 2^64 - 1 and stays Unsigned,
    // one more becomes a Float, and -9223372036854775808 is -2^63, the lowest Signed.
    struct Case {
        const char* text;
        Number::Kind kind;
    } cases[] = {{"0", Number::Kind::Unsigned},
                 {"18446744073709551615", Number::Kind::Unsigned},
                 {"-9223372036854775808", Number::Kind::Signed},
                 {"1e2", Number::Kind::Float},
                 {"18446744073709551616", Number::Kind::Float},
                 {"-0.5", Number::Kind::Float},
                 // Too small for a double, but valid JSON: zero, not "out of range".
                 {"1e-400", Number::Kind::Float},
                 {"-0.0000001e-99999999999999999999", Number::Kind::Float},
                 {"123e-330", Number::Kind::Float}};
    for (const Case& c : cases) {
        MemoryStream stream(c.text);
        StreamReader reader(stream);
        Number number;
        ASSERT_TRUE(reader.read_number(number)) << c.text;
        EXPECT_EQ(number.kind, c.kind) << c.text;
    }
    EXPECT_TRUE(read<Doc>(R"({"id": "x", "unknown": [1e-400, -2E-999]})"));

    // Some break the grammar and some are too large for a double. 0.001e312 is 1e309, over the
    // limit of about 1.8e308, so the exponent cannot be judged without the digits. The same 1e400
    // is accepted inside a skipped value, where no double is made.
    const char* bad[] = {
        "-", "1.", ".5", "1e", "+1", "1e400", "--1", "0.001e312", "-1e99999999999999999999"};
    for (const char* text : bad) {
        MemoryStream stream(text);
        StreamReader reader(stream);
        Number number;
        EXPECT_FALSE(reader.read_number(number)) << text;
    }
}

// A buffered value gives back every value as the stream read it: kinds, numbers (also
// the ones wider than 64 bits or below a double's range), texts, keys, repeats, order.
TEST(Reader, BufferedValuesReadBackAsTheStreamReadThem) {
    // The key "a" occurs twice and one key is empty, so a store that merged keys or sorted them
    // would change the printed result.
    const std::string text =
        R"({"a": [0, 18446744073709551615, -9223372036854775808, -0, 1e2, -0.5, 1e-400,)"
        R"( 18446744073709551616, 123456789012345678901234567890], "b": "x\u00e9\"",)"
        R"( "": {}, "a": [[], [null, true, false]], "long": ")" +
        std::string(300, 'z') + R"("})";
    MemoryStream stream(text);
    StreamReader reader(stream);
    Value value;
    ASSERT_TRUE(reader.buffer_value(value));
    ValueReader inner(value, {});
    std::string seen;
    // Walks the value with the generic operations and prints what it finds.
    auto walk = [&](auto& self) -> bool {
        Kind kind;
        if (!inner.peek(kind)) return false;
        // Looking at the kind does not consume the value, so the branch taken must read it exactly
        // once, or the next step would start at the wrong place.
        switch (kind) {
            case Kind::Null:
                seen += "null";
                return inner.read_null();
            case Kind::Bool: {
                bool b;
                if (!inner.read_bool(b)) return false;
                seen += b ? "true" : "false";
                return true;
            }
            case Kind::Number: {
                Number n;
                if (!inner.read_number(n)) return false;
                seen += describe(n).describe();
                // Marks an integer too wide for 64 bits that is held as a double, which tells it
                // apart from a number written with a fraction or exponent.
                if (n.wide_integer) seen += "(wide)";
                return true;
            }
            case Kind::String: {
                std::string t;
                if (!inner.read_string(t)) return false;
                seen += "\"" + t + "\"";
                return true;
            }
            case Kind::Array: {
                if (!inner.begin_array()) return false;
                seen += "[";
                // The reader keeps its place between elements through "first", which must start as
                // true and be passed back unchanged by the caller; "has" turns false at the
                // closing bracket. Nested calls have their own pair.
                for (bool first = true, has = true;;) {
                    if (!inner.array_next(first, has)) return false;
                    if (!has) break;
                    if (!self(self)) return false;
                    seen += ",";
                }
                seen += "]";
                return true;
            }
            case Kind::Object: {
                if (!inner.begin_object()) return false;
                seen += "{";
                std::string_view key;
                for (bool first = true, has = true;;) {
                    if (!inner.object_next(first, has, key)) return false;
                    if (!has) break;
                    seen += std::string(key) + ":";
                    if (!self(self)) return false;
                    seen += ",";
                }
                seen += "}";
                return true;
            }
        }
        return false;
    };
    // A lambda cannot name itself, so it is handed to itself as an argument to recurse.
    ASSERT_TRUE(walk(walk)) << inner.error().message();
    // Each element is followed by a comma, hence the ",]" endings. -0 comes back as the integer 0,
    // and 1e-400 as 0.0.
    EXPECT_EQ(seen,
              "{a:[integer `0`,integer `18446744073709551615`,integer `-9223372036854775808`,"
              "integer `0`,floating point `100.0`,floating point `-0.5`,floating point `0.0`,"
              "floating point `1.8446744073709552e+19`(wide),"
              "floating point `1.2345678901234568e+29`(wide),],b:\"x\xc3\xa9\"\",:{},"
              "a:[[],[null,true,false,],],long:\"" +
                  std::string(300, 'z') + "\",}");
}

TEST(Reader, StringsDecodeEscapesAndSurrogatePairs) {
    MemoryStream stream(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00é")");
    StreamReader reader(stream);
    std::string text;
    ASSERT_TRUE(reader.read_string(text));
    EXPECT_EQ(text, "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
}

TEST(Reader, CountsLines) {
    auto doc = read<Doc>("{\n  \"id\": \"x\",\n  \"level\": true\n}");
    ASSERT_FALSE(doc);
    // Columns restart after a line break: "true" ends at the 15th character of the third line.
    EXPECT_EQ(doc.error().text(),
              "level: invalid type: boolean `true`, expected u32 at line 3 column 15");
}

TEST(ReadWhole, OnlyWhitespaceMayFollow) {
    MemoryStream ok("[\"u\", 1, null]\n\t ");
    EXPECT_TRUE(read_whole<Download>(ok));
    MemoryStream more(R"(["u", 1, null] {})");
    auto result = read_whole<Download>(more);
    ASSERT_FALSE(result);
    // Unlike read_document, which stops at the end of the root value, read_whole goes on to check
    // what follows it.
    EXPECT_EQ(result.error().message(), "trailing characters");
    MemoryStream empty("");
    EXPECT_FALSE(read_whole<Download>(empty));
}

// A value quoted in an error is cut after 256 bytes, on a character boundary, with "…"; the
// stream and a buffered value quote alike.
TEST(ErrorTexts, CutQuotedValuesOnACharacterBoundary) {
    const std::string ya = "\xd1\x8f";             // "я", two bytes
    const std::string smile = "\xf0\x9f\x98\x80";  // four bytes
    auto repeat = [](const std::string& part, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i)
            out += part;
        return out;
    };
    // The limit counts bytes of the found text before escaping. "x" and 127 two-byte characters
    // make 255, and one more would reach 257, so the cut falls at 255. "abcd" and 63 four-byte
    // characters fill 256 exactly, while "abcde" has room for just 62, ending at 253. Of the 300
    // quotes 256 are kept, each written as two characters.
    struct Case {
        std::string found;
        std::string quoted;
        // The default copies "quoted", so a row needs a third value only where escaping makes the
        // two differ.
        std::string variant = quoted;  // an unknown variant is quoted without escapes
    } cases[] = {
        {std::string(256, 'a'), std::string(256, 'a')},
        {std::string(257, 'a'), std::string(256, 'a') + "…"},
        {std::string(7 << 20, 'a'), std::string(256, 'a') + "…"},
        // The limit falls inside a character: the cut is before it.
        {"x" + repeat(ya, 200), "x" + repeat(ya, 127) + "…"},
        {repeat(ya, 200), repeat(ya, 128) + "…"},
        {"ab" + repeat(smile, 100), "ab" + repeat(smile, 63) + "…"},
        {"abc" + repeat(smile, 100), "abc" + repeat(smile, 63) + "…"},
        {"abcd" + repeat(smile, 100), "abcd" + repeat(smile, 63) + "…"},
        {"abcde" + repeat(smile, 100), "abcde" + repeat(smile, 62) + "…"},
        // Escapes are written for the bytes kept.
        {std::string(300, '"'), repeat("\\\"", 256) + "…", std::string(256, '"') + "…"},
    };
    for (const Case& c : cases) {
        std::string text;
        // The result includes its own quotes, so it serves both as a whole document and as the
        // value of "type" further down.
        append_json_string(text, c.found);
        const std::string expected =
            "invalid type: string \"" + c.quoted + "\", expected struct Doc";
        auto streamed = read<Doc>(text);
        ASSERT_FALSE(streamed);
        EXPECT_EQ(streamed.error().cause.message(), expected) << c.found.substr(0, 8);
        // Inside a buffered value, from the reader's describing of the next value.
        EXPECT_EQ(read_buffered_value<Doc>(text).error(), expected);
        // A found string handed to the message by a field type.
        EXPECT_EQ(messages::invalid_value(Unexpected::of_string(c.found), "x"),
                  "invalid value: string \"" + c.quoted + "\", expected x");
        // An enumeration's unknown text.
        auto variant = read<Doc>(R"({"id": "x", "type": )" + text + "}");
        ASSERT_FALSE(variant);
        EXPECT_EQ(variant.error().cause.message(),
                  "unknown variant `" + c.variant + "`, expected `release` or `snapshot`")
            << c.found.substr(0, 8);
    }
}

TEST(JsonPathError, TextForms) {
    JsonPathError error{{JsonPathSegment::Key("libraries"), JsonPathSegment::Index(3),
                         JsonPathSegment::Key("name")},
                        Error("bad", Position{2, 5})};
    EXPECT_EQ(error.text(), "libraries[3].name: bad at line 2 column 5");
    // With no known segment text() leaves the path out, though path_text() still prints it.
    error.path = {JsonPathSegment::Unknown(), JsonPathSegment::Unknown()};
    EXPECT_EQ(error.text(), "bad at line 2 column 5");
    EXPECT_EQ(error.path_text(), "?.?");
    // One known segment is enough for the path to be printed, with "?" for the unknown part. A
    // leading index has no dot before it.
    error.path = {JsonPathSegment::Index(0), JsonPathSegment::Variant("release"),
                  JsonPathSegment::Unknown()};
    EXPECT_EQ(error.text(), "[0].release.?: bad at line 2 column 5");
    error.path.clear();
    // An empty path is printed as a single dot, not as an empty string.
    EXPECT_EQ(error.path_text(), ".");
}

}  // namespace
}  // namespace windlass::json
