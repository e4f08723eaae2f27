#pragma once
// A JSON value held in memory: what a reader buffers before it chooses how to
// read it (untagged and tagged values, members kept aside for a flattened
// record). It keeps member order, repeated keys and the kind of each number.
//
// The value is one byte string, a tag byte per value followed by its payload, so
// that a buffered value costs about as much as its text (a hostile document must
// not turn each byte into a hundred): "n", "t", "f"; "u" and "s" with a varint
// (a negative integer's magnitude); "F" with a float's text; a string's tag with
// a varint length and the bytes; "[" ... "]"; "{" then "k" with a key (varint
// length and bytes) before each member's value, then "}".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace windlass::json {

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

struct Number {
    enum class Kind : std::uint8_t { Unsigned, Signed, Float };
    Kind kind = Kind::Unsigned;
    std::uint64_t unsigned_value = 0;  // Kind::Unsigned
    std::int64_t signed_value = 0;     // Kind::Signed: always negative or zero
    double float_value = 0;            // Kind::Float
    // Kind::Float written without fraction or exponent: an integer wider than 64 bits.
    bool wide_integer = false;
    friend bool operator==(const Number&, const Number&) = default;
};

// The Number of a float's text, already checked to be valid JSON within range.
Number float_number(std::string_view text);

namespace tape {
inline constexpr char kNull = 'n';
inline constexpr char kTrue = 't';
inline constexpr char kFalse = 'f';
inline constexpr char kUnsigned = 'u';
inline constexpr char kSigned = 's';
inline constexpr char kFloat = 'F';
inline constexpr char kString = '"';
inline constexpr char kArray = '[';
inline constexpr char kArrayEnd = ']';
inline constexpr char kObject = '{';
inline constexpr char kObjectEnd = '}';
inline constexpr char kKey = 'k';
}  // namespace tape

class Value {
  public:
    // The encoded bytes: one whole value once built.
    std::string_view bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    void clear() { bytes_.clear(); }

    void put_null() { bytes_.push_back(tape::kNull); }
    void put_bool(bool value) { bytes_.push_back(value ? tape::kTrue : tape::kFalse); }
    // `text` is the number as written; only a float keeps it.
    void put_number(const Number& number, std::string_view text);
    void put_string(std::string_view text) {
        bytes_.push_back(tape::kString);
        put_text(text);
    }
    void open_array() { bytes_.push_back(tape::kArray); }
    void close_array() { bytes_.push_back(tape::kArrayEnd); }
    void open_object() { bytes_.push_back(tape::kObject); }
    void put_key(std::string_view key) {
        bytes_.push_back(tape::kKey);
        put_text(key);
    }
    void close_object() { bytes_.push_back(tape::kObjectEnd); }
    // Appends one encoded value as it is.
    void put_encoded(std::string_view encoded) { bytes_.append(encoded); }

    friend bool operator==(const Value&, const Value&) = default;

  private:
    void put_varint(std::uint64_t value);
    void put_text(std::string_view text) {
        put_varint(text.size());
        bytes_.append(text);
    }

    std::string bytes_;
};

}  // namespace windlass::json
