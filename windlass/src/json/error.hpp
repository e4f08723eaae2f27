#pragma once
// Errors of the JSON readers and writers.
//
// `Error` is the reader's own message with the line and column where reading
// stopped; `JsonPathError` adds the path of the value that failed and is what
// every document reader and writer returns.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace windlass::json {

struct Position {
    std::uint64_t line = 1;
    std::uint64_t column = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

class Error {
  public:
    Error() = default;
    explicit Error(std::string message, std::optional<Position> position = std::nullopt)
        : message_(std::move(message)), position_(position) {}

    // The message without the position.
    const std::string& message() const { return message_; }
    const std::optional<Position>& position() const { return position_; }
    void set_position(std::optional<Position> position) { position_ = position; }

    // "<message> at line L column C", or the message alone for an error of the byte stream.
    std::string text() const;

  private:
    std::string message_;
    std::optional<Position> position_;
};

// One step of a path: an array index, an object key (a record's field or a map's
// own key), the variant name of an enumeration written as a one-key object, or a
// step that cannot be told.
struct JsonPathSegment {
    enum class Kind : std::uint8_t { Index, Key, Variant, Unknown };
    Kind kind = Kind::Unknown;
    std::size_t index = 0;  // Kind::Index
    std::string text;       // Kind::Key (the key) and Kind::Variant (the variant name)

    static JsonPathSegment Index(std::size_t index) { return {Kind::Index, index, {}}; }
    static JsonPathSegment Key(std::string key) { return {Kind::Key, 0, std::move(key)}; }
    static JsonPathSegment Variant(std::string name) { return {Kind::Variant, 0, std::move(name)}; }
    static JsonPathSegment Unknown() { return {Kind::Unknown, 0, {}}; }

    friend bool operator==(const JsonPathSegment&, const JsonPathSegment&) = default;
};

struct JsonPathError {
    std::vector<JsonPathSegment> path;  // outermost first; empty for the root value
    Error cause;

    // The path's text ("." when empty): keys and variants joined by ".", "?" for an
    // unknown step, "[i]" for an index.
    std::string path_text() const;
    // The cause alone when the path is empty or all unknown, else "<path>: <cause>".
    std::string text() const;
};

// What a value of the wrong kind or range turned out to be, for the messages. It owns
// what it quotes: the value it was made from may be gone before the message is built.
struct Unexpected {
    enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Sequence, Map };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;
    std::string text;  // Kind::String: the string as quoted, cut by quoted_value()

    static Unexpected null() { return {}; }
    static Unexpected of_bool(bool value) {
        return with(Kind::Bool, [&](auto& u) { u.boolean = value; });
    }
    static Unexpected of_unsigned(std::uint64_t value) {
        return with(Kind::Unsigned, [&](auto& u) { u.unsigned_value = value; });
    }
    static Unexpected of_signed(std::int64_t value) {
        return with(Kind::Signed, [&](auto& u) { u.signed_value = value; });
    }
    static Unexpected of_float(double value) {
        return with(Kind::Float, [&](auto& u) { u.float_value = value; });
    }
    static Unexpected of_string(std::string_view value);
    static Unexpected sequence() {
        return with(Kind::Sequence, [](auto&) {});
    }
    static Unexpected map() {
        return with(Kind::Map, [](auto&) {});
    }

    std::string describe() const;

  private:
    template <class F>
    static Unexpected with(Kind kind, F&& set) {
        Unexpected u;
        u.kind = kind;
        set(u);
        return u;
    }
};

// The message catalogue. Every reader error is one of these, followed by its position.
namespace messages {
std::string invalid_type(const Unexpected& found, std::string_view expected);
std::string invalid_value(const Unexpected& found, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string unknown_variant(std::string_view found, std::span<const std::string_view> expected);
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
inline constexpr std::string_view fewer_elements = "fewer elements in array";
}  // namespace messages

}  // namespace windlass::json

template <>
struct fmt::formatter<windlass::json::JsonPathError> : fmt::formatter<std::string_view> {
    auto format(const windlass::json::JsonPathError& error, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.text(), ctx);
    }
};
