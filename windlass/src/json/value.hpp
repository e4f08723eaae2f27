#pragma once
// A JSON value held in memory: what a reader buffers before it chooses how to
// read it (untagged and tagged values, members kept aside for a flattened
// record). It keeps member order, repeated keys and the kind of each number.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace windlass::json {

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

struct Number {
    enum class Kind : std::uint8_t { Unsigned, Signed, Float };
    Kind kind = Kind::Unsigned;
    std::uint64_t unsigned_value = 0;  // Kind::Unsigned
    std::int64_t signed_value = 0;     // Kind::Signed: always negative or zero
    double float_value = 0;            // Kind::Float
    friend bool operator==(const Number&, const Number&) = default;
};

struct Value {
    Kind kind = Kind::Null;
    bool boolean = false;
    Number number;
    std::string string;
    std::vector<Value> array;
    std::vector<std::pair<std::string, Value>> object;  // in document order, repeats kept

    friend bool operator==(const Value&, const Value&) = default;
};

}  // namespace windlass::json
