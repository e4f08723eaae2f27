#include "json/value_reader.hpp"

namespace windlass::json {

Unexpected describe(const Number& number) {
    switch (number.kind) {
        case Number::Kind::Unsigned:
            return Unexpected::of_unsigned(number.unsigned_value);
        case Number::Kind::Signed:
            return Unexpected::of_signed(number.signed_value);
        case Number::Kind::Float:
            return Unexpected::of_float(number.float_value);
    }
    return Unexpected::null();
}

Unexpected describe(const Value& value) {
    switch (value.kind) {
        case Kind::Null:
            return Unexpected::null();
        case Kind::Bool:
            return Unexpected::of_bool(value.boolean);
        case Kind::Number:
            return describe(value.number);
        case Kind::String:
            return Unexpected::of_string(value.string);
        case Kind::Array:
            return Unexpected::sequence();
        case Kind::Object:
            return Unexpected::map();
    }
    return Unexpected::null();
}

bool ValueReader::peek(Kind& kind) {
    if (next_ == nullptr) return fail("EOF while parsing a value");
    kind = next_->kind;
    return true;
}

const Value* ValueReader::take_value() {
    return std::exchange(next_, nullptr);
}

bool ValueReader::read_null() {
    if (next_ == nullptr || next_->kind != Kind::Null) return fail_invalid_type("null");
    next_ = nullptr;
    return true;
}

bool ValueReader::read_bool(bool& out) {
    if (next_ == nullptr || next_->kind != Kind::Bool) return fail_invalid_type("a boolean");
    out = take_value()->boolean;
    return true;
}

bool ValueReader::read_number(Number& out) {
    if (next_ == nullptr || next_->kind != Kind::Number) return fail_invalid_type("a number");
    out = take_value()->number;
    return true;
}

bool ValueReader::read_string(std::string& out) {
    if (next_ == nullptr || next_->kind != Kind::String) return fail_invalid_type("a string");
    out = take_value()->string;
    return true;
}

bool ValueReader::begin_object() {
    if (next_ == nullptr || next_->kind != Kind::Object) return fail_invalid_type("a map");
    open_.push_back({take_value(), 0});
    return true;
}

bool ValueReader::object_next(bool& first, bool& has, std::string_view& key) {
    first = false;
    Frame& frame = open_.back();
    if (frame.index == frame.container->object.size()) {
        open_.pop_back();
        has = false;
        return true;
    }
    const auto& member = frame.container->object[frame.index++];
    key = member.first;
    next_ = &member.second;
    has = true;
    return true;
}

bool ValueReader::begin_array() {
    if (next_ == nullptr || next_->kind != Kind::Array) return fail_invalid_type("a sequence");
    open_.push_back({take_value(), 0});
    return true;
}

bool ValueReader::array_next(bool& first, bool& has) {
    first = false;
    Frame& frame = open_.back();
    if (frame.index == frame.container->array.size()) {
        open_.pop_back();
        has = false;
        return true;
    }
    next_ = &frame.container->array[frame.index++];
    has = true;
    return true;
}

bool ValueReader::skip_value() {
    if (next_ == nullptr) return fail("EOF while parsing a value");
    next_ = nullptr;
    return true;
}

bool ValueReader::buffer_value(Value& out) {
    if (next_ == nullptr) return fail("EOF while parsing a value");
    out = *take_value();
    return true;
}

bool ValueReader::fail(std::string message) {
    if (failed_) return false;
    failed_ = true;
    error_ = Error(std::move(message), position_);
    return false;
}

bool ValueReader::fail_invalid_type(std::string_view expected) {
    if (next_ == nullptr) return fail("EOF while parsing a value");
    return fail(messages::invalid_type(describe(*next_), expected));
}

bool ValueReader::fail_invalid_type(const Unexpected& found, std::string_view expected) {
    return fail(messages::invalid_type(found, expected));
}

bool ValueReader::fail_invalid_value(const Unexpected& found, std::string_view expected) {
    return fail(messages::invalid_value(found, expected));
}

bool ValueReader::fail_missing_field(std::string_view key) {
    return fail(messages::missing_field(key));
}

bool ValueReader::fail_duplicate_field(std::string_view key) {
    return fail(messages::duplicate_field(key));
}

bool ValueReader::fail_invalid_length(std::size_t length, std::string_view expected) {
    return fail(messages::invalid_length(length, expected));
}

bool ValueReader::fail_unknown_variant(std::string_view found,
                                       std::span<const std::string_view> expected) {
    return fail(messages::unknown_variant(found, expected));
}

// A buffered array has a known length: name it, as a length error.
bool ValueReader::fail_trailing_element() {
    const Frame& frame = open_.back();
    return fail(messages::invalid_length(frame.container->array.size(), messages::fewer_elements));
}

}  // namespace windlass::json
