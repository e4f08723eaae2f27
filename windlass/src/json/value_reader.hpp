#pragma once
// Reads a buffered Value with the same operations as StreamReader, so that one
// record declaration serves both. It tracks no path: an error inside a buffered
// value is reported at the path of the value that was buffered, and carries the
// position given at construction (where the stream reader stood). The encoded
// bytes must outlive the reader.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/value.hpp"

namespace windlass::json {

class ValueReader {
  public:
    static constexpr bool kTracksPath = false;

    ValueReader(const Value& root, Position position) : ValueReader(root.bytes(), position) {}
    ValueReader(std::string_view encoded, Position position)
        : tape_(encoded), has_next_(!encoded.empty()), position_(position) {}

    bool peek(Kind& kind);
    bool read_null();
    bool read_bool(bool& out);
    bool read_number(Number& out);
    bool read_string(std::string& out);
    bool begin_object();
    bool object_next(bool& first, bool& has, std::string_view& key);
    bool begin_array();
    bool array_next(bool& first, bool& has);
    bool skip_value(bool counts_depth = false);
    // Appends the next value to `out`.
    bool buffer_value(Value& out, bool deep_paths = true);
    // The encoded bytes of the value at the cursor, without a copy; the cursor moves
    // past it. Empty when no value is there.
    std::string_view take_value();

    void push_key(std::string_view) {}
    void push_variant(std::string_view) {}
    void push_index(std::size_t) {}
    void pop() {}

    bool fail(std::string message);
    bool fail_invalid_type(std::string_view expected);
    bool fail_invalid_type(const Unexpected& found, std::string_view expected);
    bool fail_invalid_value(const Unexpected& found, std::string_view expected);
    bool fail_missing_field(std::string_view key);
    bool fail_duplicate_field(std::string_view key);
    bool fail_invalid_length(std::size_t length, std::string_view expected);
    bool fail_unknown_variant(std::string_view found, std::span<const std::string_view> expected);
    bool fail_trailing_element();
    bool fail_with(const Error& error) { return fail(error.message()); }

    Position position() const { return position_; }
    const Error& error() const { return error_; }

  private:
    struct Frame {
        char closer;
        std::size_t taken;  // elements handed out so far
    };

    // Takes the tag of the next value (false when there is none, or another kind).
    bool take(char tag);
    std::uint64_t varint();
    std::string_view text();
    // Where the value that starts at `at` ends.
    std::size_t end_of(std::size_t at) const;
    bool next(char closer, bool& has);

    std::string_view tape_;
    std::size_t at_ = 0;
    bool has_next_;  // a value stands at `at_` for the next read
    std::vector<Frame> open_;
    Position position_;
    bool failed_ = false;
    Error error_;
};

// What a value is, for an invalid-type message.
Unexpected describe(const Number& number);

}  // namespace windlass::json
