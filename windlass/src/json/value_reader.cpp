#include "json/value_reader.hpp"

#include <utility>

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

// Writes seven bits per byte, lowest first, with the top bit set on every byte but the last. 300
// becomes AC 02: 44 with the top bit set, then 300 >> 7 = 2.
void Value::put_varint(std::uint64_t value) {
    while (value >= 0x80) {
        bytes_.push_back(static_cast<char>(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    bytes_.push_back(static_cast<char>(value));
}

void Value::put_number(const Number& number, std::string_view text) {
    switch (number.kind) {
        case Number::Kind::Unsigned:
            bytes_.push_back(tape::kUnsigned);
            put_varint(number.unsigned_value);
            return;
        case Number::Kind::Signed:
            bytes_.push_back(tape::kSigned);
            // Negated as unsigned, so that the smallest 64-bit integer, whose magnitude 2^63 does
            // not fit a signed one, is still encoded without overflow. -5 is stored as 5.
            put_varint(0 - static_cast<std::uint64_t>(number.signed_value));
            return;
        case Number::Kind::Float:
            // The text is shorter than a double for the short numbers that cost most.
            bytes_.push_back(tape::kFloat);
            put_text(text);
            return;
    }
}

namespace {

Kind kind_of(char tag) {
    switch (tag) {
        case tape::kNull:
            return Kind::Null;
        case tape::kTrue:
        case tape::kFalse:
            return Kind::Bool;
        case tape::kUnsigned:
        case tape::kSigned:
        case tape::kFloat:
            return Kind::Number;
        case tape::kString:
            return Kind::String;
        case tape::kArray:
            return Kind::Array;
        // An object's tag comes here: callers pass the tag at the start of a value, not a closing
        // tag or a key's.
        default:
            return Kind::Object;
    }
}

}  // namespace

// Undoes put_varint: AC 02 gives 44 | 2 << 7 = 300. There is no bounds check; the cursor must
// stand on a complete varint.
std::uint64_t ValueReader::varint() {
    std::uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        auto byte = static_cast<unsigned char>(tape_[at_++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) return value;
    }
}

// Returns a view into the encoded bytes, not a copy, and leaves the cursor just after it.
std::string_view ValueReader::text() {
    const auto size = static_cast<std::size_t>(varint());
    std::string_view out = tape_.substr(at_, size);
    at_ += size;
    return out;
}

// Finds the end by walking the tags with a second reader, so this reader's cursor stays put.
// Lengths and texts are stepped over as units, because a payload byte may equal a bracket's tag.
std::size_t ValueReader::end_of(std::size_t at) const {
    ValueReader scan(tape_, {});
    scan.at_ = at;
    std::size_t depth = 0;
    // The body runs before the depth is tested, so a scalar ends after one round. An array raises
    // the depth to 1 and ends at the closer that brings it back to 0.
    do {
        switch (scan.tape_[scan.at_++]) {
            case tape::kArray:
            case tape::kObject:
                ++depth;
                break;
            case tape::kArrayEnd:
            case tape::kObjectEnd:
                --depth;
                break;
            case tape::kUnsigned:
            case tape::kSigned:
                scan.varint();
                break;
            case tape::kFloat:
            case tape::kString:
            case tape::kKey:
                scan.text();
                break;
            default:
                break;
        }
    } while (depth > 0);
    return scan.at_;
}

// On a mismatch nothing changes, so a caller can try another tag and fail_invalid_type can still
// look at the value. On success the cursor stands on the payload, which the caller must read
// before anything else.
bool ValueReader::take(char tag) {
    if (!has_next_ || tape_[at_] != tag) return false;
    ++at_;
    has_next_ = false;
    return true;
}

// Looks at the tag without consuming it; the value still has to be read or skipped.
bool ValueReader::peek(Kind& kind) {
    if (!has_next_) return fail("EOF while parsing a value");
    kind = kind_of(tape_[at_]);
    return true;
}

std::string_view ValueReader::take_value() {
    if (!has_next_) return {};
    const std::size_t start = at_;
    // A container is passed over whole, with all it holds, and without touching the stack of open
    // containers.
    at_ = end_of(at_);
    has_next_ = false;
    return tape_.substr(start, at_ - start);
}

bool ValueReader::read_null() {
    return take(tape::kNull) || fail_invalid_type("null");
}

bool ValueReader::read_bool(bool& out) {
    if (take(tape::kTrue)) {
        out = true;
    } else if (take(tape::kFalse)) {
        out = false;
    } else {
        return fail_invalid_type("a boolean");
    }
    return true;
}

bool ValueReader::read_number(Number& out) {
    if (take(tape::kUnsigned)) {
        out = Number{Number::Kind::Unsigned, varint(), 0, 0};
    } else if (take(tape::kSigned)) {
        // The subtraction is done unsigned and then converted: a stored 5 becomes 2^64 - 5, which
        // is -5 as a signed integer.
        out = Number{Number::Kind::Signed, 0, static_cast<std::int64_t>(0 - varint()), 0};
    } else if (take(tape::kFloat)) {
        out = float_number(text());
    } else {
        return fail_invalid_type("a number");
    }
    return true;
}

bool ValueReader::read_string(std::string& out) {
    if (!take(tape::kString)) return fail_invalid_type("a string");
    out = text();
    return true;
}

bool ValueReader::begin_object() {
    if (!take(tape::kObject)) return fail_invalid_type("a map");
    // From here no value is waiting until object_next has stepped to a member.
    open_.push_back({tape::kObjectEnd, 0});
    return true;
}

// Needs an open container and a cursor at an element, a key or the closer, so an unread value must
// be passed over first. At the closer the container is popped, and the parent can go on from
// there.
bool ValueReader::next(char closer, bool& has) {
    Frame& frame = open_.back();
    if (tape_[at_] == closer) {
        ++at_;
        open_.pop_back();
        has = false;
        return true;
    }
    ++frame.taken;
    has = true;
    return true;
}

// The returned key points into the encoded bytes. It returns true at the end of the object as
// well; `has` tells the two apart.
bool ValueReader::object_next(bool& first, bool& has, std::string_view& key) {
    first = false;
    // What the last member left unread is passed over.
    if (has_next_) take_value();
    if (!next(tape::kObjectEnd, has) || !has) return true;
    ++at_;  // the key's tag
    key = text();
    has_next_ = true;
    return true;
}

bool ValueReader::begin_array() {
    if (!take(tape::kArray)) return fail_invalid_type("a sequence");
    open_.push_back({tape::kArrayEnd, 0});
    return true;
}

bool ValueReader::array_next(bool& first, bool& has) {
    first = false;
    // An element the caller did not read would otherwise be taken for the next one.
    if (has_next_) take_value();
    if (!next(tape::kArrayEnd, has) || !has) return true;
    has_next_ = true;
    return true;
}

bool ValueReader::skip_value(bool) {
    if (!has_next_) return fail("EOF while parsing a value");
    take_value();
    return true;
}

bool ValueReader::buffer_value(Value& out, bool) {
    if (!has_next_) return fail("EOF while parsing a value");
    // The encoding is the same on both sides, so the bytes are copied without being decoded.
    out.put_encoded(take_value());
    return true;
}

// Later failures leave the first error in place, since it is the closest to the cause. The result
// is false in either case, so callers can return it directly.
bool ValueReader::fail(std::string message) {
    if (failed_) return false;
    failed_ = true;
    error_ = Error(std::move(message), position_);
    return false;
}

bool ValueReader::fail_invalid_type(std::string_view expected) {
    if (!has_next_) return fail("EOF while parsing a value");
    Unexpected found;
    ValueReader value(tape_, {});
    value.at_ = at_;
    value.has_next_ = true;
    switch (tape_[at_]) {
        case tape::kNull:
            found = Unexpected::null();
            break;
        case tape::kTrue:
        case tape::kFalse:
            found = Unexpected::of_bool(tape_[at_] == tape::kTrue);
            break;
        case tape::kString:
            value.take(tape::kString);
            found = Unexpected::of_string(value.text());
            break;
        case tape::kArray:
            found = Unexpected::sequence();
            break;
        case tape::kObject:
            found = Unexpected::map();
            break;
        default: {
            Number number;
            value.read_number(number);
            found = describe(number);
        }
    }
    return fail(messages::invalid_type(found, expected));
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
    // Counts the whole array for the message. `taken` already includes an element that was handed
    // out but not read. If two were wanted and a third was just handed out of four, the count
    // starts at 3 and the loop adds 1.
    std::size_t length = open_.back().taken;
    ValueReader rest(tape_, {});
    rest.at_ = at_;
    rest.has_next_ = has_next_;
    // The copied frame lets the scan pop its own stack at the closer, while this reader's stays
    // open.
    rest.open_.push_back(open_.back());
    for (bool first = false, has = true; has;) {
        rest.array_next(first, has);
        if (has) ++length;
    }
    return fail(messages::invalid_length(length, messages::fewer_elements));
}

}  // namespace windlass::json
