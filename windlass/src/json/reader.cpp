/*
 * Pulls JSON values one at a time out of a byte stream, checking their syntax as bytes pass
 * through one refillable buffer. A caller may peek at the next value's kind, then reads, skips or
 * buffers it; containers are walked by a begin call and then next calls until `has` is false.
 * Operations share the buffer, line count, depth and path, so calls must follow the order of the
 * document. The first failure is recorded by raise() and is never cleared; after it fill() takes
 * no more input, so a failed reader cannot be resumed.
 */
#include "json/reader.hpp"

#include "digest/hex.hpp"

#include "json/value_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace windlass::json {
namespace {

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Emits one to four bytes by the size of the code point: 0x20AC falls in the three-byte case and
// becomes E2 82 AC. Surrogates are not checked here; escape() rejects or combines them before
// calling.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Bytes that end the plain run of a string: quote, backslash, control, non-ASCII.
struct StopTable {
    bool stop[256];
    constexpr StopTable() : stop() {
        for (int c = 0; c < 256; ++c)
            stop[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
    }
};
// Built at compile time. It must be indexed by unsigned char, since a plain char of 0x80 or more
// may be negative.
constexpr StopTable kStop;

// A well-formed number that does not fit a double is either huge or tiny; tells
// which from its decimal magnitude (digits before the point, or leading zeros of
// the fraction, plus the exponent).
bool is_tiny(std::string_view text) {
    // For example, "1e-400" has magnitude 1 and gives 1 - 400 = -399, so it is tiny, while
    // "0.001e400" has magnitude -2 and gives 398, so it is huge. The sign of the number itself
    // plays no part and is stepped over.
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    std::int64_t magnitude = 0;
    if (i < text.size() && text[i] == '0') {
        ++i;
        if (i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && text[i] == '0') {
                ++i;
                --magnitude;
            }
        }
    } else {
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++magnitude;
        }
    }
    std::size_t e = text.find_first_of("eE", i);
    if (e == std::string_view::npos) return magnitude <= 0;
    std::size_t j = e + 1;
    bool negative = j < text.size() && text[j] == '-';
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    std::int64_t exponent = 0;
    constexpr std::int64_t kCap = std::int64_t{1} << 40;  // far beyond any double
    for (; j < text.size() && is_digit(text[j]); ++j) {
        // Digits beyond the cap are dropped, which keeps the sum below from overflowing however
        // long the exponent is. The dropped digits cannot change the sign of the result unless the
        // text has about as many digits as the cap.
        if (exponent < kCap) exponent = exponent * 10 + (text[j] - '0');
    }
    return magnitude + (negative ? -exponent : exponent) <= 0;
}

// The double of a valid number's text; false when it does not fit one.
bool parse_float(std::string_view text, double& value) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports overflow and underflow with the same error code and leaves `value`
    // unchanged, so the text has to be looked at again to tell them apart.
    if (result.ec == std::errc::result_out_of_range && is_tiny(text)) {
        value = !text.empty() && text[0] == '-' ? -0.0 : 0.0;  // underflow: valid, read as zero
        return true;
    }
    return result.ec == std::errc() && std::isfinite(value);
}

constexpr std::string_view kControlInString =
    "control character (\\u0000-\\u001F) found while parsing a string";

}  // namespace

Number float_number(std::string_view text) {
    Number out{Number::Kind::Float, 0, 0, 0};
    parse_float(text, out.float_value);
    // True for a number written without a point or exponent. number() sets the same flag for
    // integers that fit neither 64-bit form.
    out.wide_integer = text.find_first_of(".eE") == std::string_view::npos;
    return out;
}

StreamReader::StreamReader(ByteStream& in) : in_(in) {}

// Replaces the whole buffer, so it may only be called once cur_ has reached end_, and pointers
// into the buffer do not survive it. False means either the end of the stream or a failure;
// callers tell the two apart by failed_.
bool StreamReader::fill() {
    if (at_end_ || failed_) return false;
    // The old contents must be counted before end_ is reset, or every later position would be
    // short by one buffer.
    consumed_ += static_cast<std::uint64_t>(end_ - buffer_);
    cur_ = end_ = buffer_;
    auto n = in_.read(buffer_, kBufferSize);
    if (!n) {
        // A stream error has no place in the text, so it is recorded without a position.
        raise(std::move(n.error()), false);
        return false;
    }
    // A read of zero bytes is the end of the stream. It is remembered so that the stream is not
    // asked again.
    if (*n == 0) {
        at_end_ = true;
        return false;
    }
    end_ = buffer_ + *n;
    return true;
}

Position StreamReader::position() const {
    // The column is the number of bytes, not characters, consumed since the line began. With
    // consumed_ 8192, three bytes taken from the buffer and line_start_ 8190, it is 5. An error
    // about a byte already consumed thus gets that byte's column counted from 1.
    std::uint64_t offset = consumed_ + static_cast<std::uint64_t>(cur_ - buffer_);
    return Position{line_, offset - line_start_};
}

bool StreamReader::raise(std::string message, bool with_position) {
    // Only the first failure counts. This lets callers raise a general error after a failed read
    // without hiding the stream's own error.
    if (failed_) return false;
    failed_ = true;
    error_.cause = Error(std::move(message));
    if (with_position) error_.cause.set_position(position());
    error_.path.clear();
    // The frames only view their texts, so the path is copied into owned strings here. The error
    // then stays valid after callers pop their segments and release their keys.
    error_.path.reserve(path_.size());
    for (const Frame& frame : path_) {
        switch (frame.kind) {
            case Frame::Key:
                error_.path.push_back(JsonPathSegment::Key(std::string(frame.text)));
                break;
            case Frame::Variant:
                error_.path.push_back(JsonPathSegment::Variant(std::string(frame.text)));
                break;
            case Frame::Index:
                error_.path.push_back(JsonPathSegment::Index(frame.index));
                break;
        }
    }
    return false;
}

// Leaves the byte it finds unconsumed, so calling it again gives the same answer. The end of the
// stream is a success with c = -1, and each caller decides whether that is an error.
bool StreamReader::skip_whitespace(int& c) {
    for (;;) {
        while (cur_ < end_) {
            char ch = *cur_;
            if (ch == ' ' || ch == '\t' || ch == '\r') {
                ++cur_;
            } else if (ch == '\n') {
                ++cur_;
                ++line_;
                // Taken after the newline is consumed, so that the first byte of the new line gets
                // column 1.
                line_start_ = consumed_ + static_cast<std::uint64_t>(cur_ - buffer_);
            } else {
                c = static_cast<unsigned char>(ch);
                return true;
            }
        }
        if (!fill()) {
            c = -1;
            return !failed_;
        }
    }
}

// Reaching the end of the stream raises nothing here. Callers check failed_ and, if it is not set,
// raise the end-of-input error that suits what they were parsing.
bool StreamReader::next_byte(int& c) {
    if (cur_ == end_ && !fill()) {
        c = -1;
        return false;
    }
    c = static_cast<unsigned char>(*cur_++);
    return true;
}

// Decides by the first byte alone and consumes nothing of the value, so "nope" is reported as Null
// and is rejected only when expect_literal() checks the rest. On success cur_ points at a byte in
// the buffer, which lets callers dereference or advance it at once.
bool StreamReader::peek(Kind& kind) {
    int c;
    if (!skip_whitespace(c)) return false;
    switch (c) {
        case -1:
            return eof("EOF while parsing a value");
        case 'n':
            kind = Kind::Null;
            return true;
        case 't':
        case 'f':
            kind = Kind::Bool;
            return true;
        case '"':
            kind = Kind::String;
            return true;
        case '[':
            kind = Kind::Array;
            return true;
        case '{':
            kind = Kind::Object;
            return true;
        default:
            if (c == '-' || is_digit(c)) {
                kind = Kind::Number;
                return true;
            }
            // Consuming the unfit byte makes the reported column its own.
            ++cur_;
            return raise("expected value");
    }
}

// Matches byte by byte because a literal may be split across two buffers. It does not look at what
// follows: in "nullx" the x is left for the next operation to reject.
bool StreamReader::expect_literal(std::string_view rest) {
    for (char expected : rest) {
        int c;
        if (!next_byte(c)) return failed_ ? false : eof("EOF while parsing a value");
        if (c != static_cast<unsigned char>(expected)) return raise("expected ident");
    }
    return true;
}

bool StreamReader::read_null() {
    Kind kind;
    if (!peek(kind)) return false;
    if (kind != Kind::Null) return fail_invalid_type("null");
    ++cur_;
    return expect_literal("ull");
}

bool StreamReader::read_bool(bool& out) {
    Kind kind;
    if (!peek(kind)) return false;
    if (kind != Kind::Bool) return fail_invalid_type("a boolean");
    out = *cur_++ == 't';
    return expect_literal(out ? "rue" : "alse");
}

// Copies the text into number_ while working out the integer value in the same pass. The text is
// needed because a number may cross a refill, and buffer_value() passes it on along with the
// parsed value.
bool StreamReader::number(Number& out, bool needs_value) {
    Kind kind;
    if (!peek(kind)) return false;
    if (kind != Kind::Number) return fail_invalid_type("a number");
    number_.clear();
    int c = static_cast<unsigned char>(*cur_);
    bool negative = c == '-';
    // Stores the current byte and loads the next one into `c`, refilling if needed. A number has
    // no closing mark, so the byte after it must be seen; it stays unconsumed. At the end of the
    // stream or on a stream failure `c` is -1, which ends every digit loop.
    auto take = [&]() {
        number_.push_back(static_cast<char>(c));
        ++cur_;
        if (cur_ == end_ && !fill()) {
            c = -1;
        } else {
            c = static_cast<unsigned char>(*cur_);
        }
    };
    if (negative) {
        take();
        if (failed_) return false;
        if (!is_digit(c)) {
            return c == -1 ? eof("EOF while parsing a value") : consume_and_raise("invalid number");
        }
    }
    std::uint64_t integer = 0;
    bool overflow = false;
    if (c == '0') {
        take();
        // A leading zero must stand alone, so "01" is refused here, while "0", "0.5" and "0e1" go
        // on.
        if (is_digit(c)) return consume_and_raise("invalid number");
    } else {
        while (is_digit(c)) {
            unsigned digit = static_cast<unsigned>(c - '0');
            // Tests before multiplying. With 1844674407370955161 so far, a digit 5 still fits and
            // gives UINT64_MAX, but a digit 6 lowers the limit to 1844674407370955160 and sets the
            // flag. After that `integer` wraps, which does no harm as it is no longer used.
            if (integer > (UINT64_MAX - digit) / 10) overflow = true;
            integer = integer * 10 + digit;
            take();
        }
    }
    bool is_float = false;
    if (c == '.') {
        is_float = true;
        take();
        if (!is_digit(c))
            return c == -1 && !failed_ ? eof("EOF while parsing a value")
                                       : consume_and_raise("invalid number");
        while (is_digit(c))
            take();
    }
    if (c == 'e' || c == 'E') {
        is_float = true;
        take();
        if (c == '+' || c == '-') take();
        if (!is_digit(c))
            return c == -1 && !failed_ ? eof("EOF while parsing a value")
                                       : consume_and_raise("invalid number");
        while (is_digit(c))
            take();
    }
    // A stream failure also ends the digit loops with c = -1; without this check a number cut
    // short would be returned as complete.
    if (failed_) return false;
    if (!is_float && !overflow) {
        if (!negative) {
            out = Number{Number::Kind::Unsigned, integer, 0, 0};
            return true;
        }
        // The magnitude may be 9223372036854775808, one more than INT64_MAX. Negating it as
        // unsigned and then converting gives INT64_MIN without signed overflow. Anything larger
        // goes on to be read as a double.
        if (integer <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
            out = Number{Number::Kind::Signed, 0, static_cast<std::int64_t>(0 - integer), 0};
            return true;
        }
    }
    double value = 0;
    // Skipping passes needs_value = false, so no conversion takes place and a number too large for
    // a double is no error.
    if (needs_value && !parse_float(number_, value)) return raise("number out of range");
    out = Number{Number::Kind::Float, 0, 0, value};
    out.wide_integer = !is_float;
    return true;
}

bool StreamReader::hex4(std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        int c;
        if (!next_byte(c)) return failed_ ? false : eof("EOF while parsing a string");
        int digit = digest::hex_value(static_cast<char>(c));
        if (digit < 0) return raise("invalid escape");
        out = out << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
}

// Called with the backslash already consumed. A null `out` means the escape is checked in full but
// not stored, which is how skipping uses it.
bool StreamReader::escape(std::string* out) {
    int c;
    if (!next_byte(c)) return failed_ ? false : eof("EOF while parsing a string");
    char plain;
    switch (c) {
        case '"':
            plain = '"';
            break;
        case '\\':
            plain = '\\';
            break;
        case '/':
            plain = '/';
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u': {
            std::uint32_t code;
            if (!hex4(code)) return false;
            if (code >= 0xDC00 && code <= 0xDFFF) return raise("lone surrogate in hex escape");
            if (code >= 0xD800 && code <= 0xDBFF) {
                int backslash, u;
                if (!next_byte(backslash) || !next_byte(u)) {
                    return failed_ ? false : eof("EOF while parsing a string");
                }
                if (backslash != '\\' || u != 'u') return raise("lone surrogate in hex escape");
                std::uint32_t low;
                if (!hex4(low)) return false;
                if (low < 0xDC00 || low > 0xDFFF) return raise("lone surrogate in hex escape");
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out) append_utf8(*out, code);
            return true;
        }
        default:
            return raise("invalid escape");
    }
    if (out) out->push_back(plain);
    return true;
}

bool StreamReader::utf8_sequence(unsigned char lead, std::string* out) {
    int count;
    // The range for the second byte, narrowed below for certain leads. After E0 or F0 a lower byte
    // would be an overlong form, and after F4 a higher one would pass U+10FFFF. Leads C0 and C1
    // could only start overlong forms and match no case.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return raise("invalid unicode code point");
    }
    char bytes[4] = {static_cast<char>(lead)};
    for (int i = 1; i <= count; ++i) {
        int c;
        if (!next_byte(c)) return failed_ ? false : eof("EOF while parsing a string");
        if (c < low || c > high) return raise("invalid unicode code point");
        // Only the second byte has a special range; those after it take the full 0x80 to 0xBF.
        low = 0x80;
        high = 0xBF;
        bytes[i] = static_cast<char>(c);
    }
    if (out) out->append(bytes, static_cast<std::size_t>(count + 1));
    return true;
}

// Reads the rest of a string whose opening quote is consumed.
template <bool Store>
bool StreamReader::string_body(std::string* out) {
    for (;;) {
        const char* p = cur_;
        while (p < end_ && !kStop.stop[static_cast<unsigned char>(*p)])
            ++p;
        // The plain run is saved before fill() overwrites the buffer, so a string may span several
        // buffers. Empty runs append nothing.
        if constexpr (Store) out->append(cur_, p);
        cur_ = p;
        if (p == end_) {
            if (!fill()) return failed_ ? false : eof("EOF while parsing a string");
            continue;
        }
        unsigned char c = static_cast<unsigned char>(*cur_++);
        if (c == '"') return true;
        if (c == '\\') {
            if (!escape(Store ? out : nullptr)) return false;
        } else if (c < 0x20) {
            --cur_;
            return raise(std::string(kControlInString));
        } else if (!utf8_sequence(c, Store ? out : nullptr)) {
            return false;
        }
    }
}

bool StreamReader::read_string(std::string& out) {
    Kind kind;
    if (!peek(kind)) return false;
    if (kind != Kind::String) return fail_invalid_type("a string");
    ++cur_;
    out.clear();
    return string_body<true>(&out);
}

bool StreamReader::begin_object() {
    int c;
    if (!skip_whitespace(c)) return false;
    if (c != '{') return fail_invalid_type("a map");
    ++cur_;
    // The check follows the increment, so level 127 is accepted and level 128 fails.
    // next_element() takes the level back when the closer is read.
    if (++depth_ > kMaxDepth) return raise(std::string(messages::recursion_limit));
    return true;
}

// After "{" or "[" (`first`) or an element: the closer (consumed; has = false), or a
// comma and the next element's first byte in `c` (has = true). The one place that
// knows separators, for reading and skipping alike.
bool StreamReader::separator(char closer, bool& first, bool& has, int& c) {
    const char* eof_text =
        closer == '}' ? "EOF while parsing an object" : "EOF while parsing a list";
    if (!skip_whitespace(c)) return false;
    if (c == closer) {
        ++cur_;
        has = false;
        return true;
    }
    // Before the first element no comma is looked for, so "[,1]" gets past this point and fails
    // when the comma is read as a value.
    if (first) {
        first = false;
    } else {
        if (c == -1) return eof(eof_text);
        if (c != ',')
            return consume_and_raise(closer == '}' ? "expected `,` or `}`" : "expected `,` or `]`");
        ++cur_;
        if (!skip_whitespace(c)) return false;
        // The closer was already accepted above when no comma came before it, so here it can only
        // follow a comma, as in "[1,]".
        if (c == closer) return consume_and_raise("trailing comma");
    }
    if (c == -1) return eof(eof_text);
    has = true;
    return true;
}

bool StreamReader::next_element(char closer, bool& first, bool& has, int& c) {
    if (!separator(closer, first, has, c)) return false;
    // The closer matches the increment in begin_object() or begin_array(). skip_value() calls
    // separator() directly because it counts its open containers in its own stack and leaves
    // depth_ alone.
    if (!has) --depth_;
    return true;
}

// A member's key and its colon; `c` is the key's first byte.
template <bool Store>
bool StreamReader::key_and_colon(int c) {
    if (c != '"') return consume_and_raise("key must be a string");
    ++cur_;
    // Skipped keys are checked but not stored, so key_ keeps the last key handed out by
    // object_next().
    if constexpr (Store) key_.clear();
    if (!string_body<Store>(Store ? &key_ : nullptr)) return false;
    if (!skip_whitespace(c)) return false;
    if (c == -1) return eof("EOF while parsing an object");
    if (c != ':') return consume_and_raise("expected `:`");
    ++cur_;
    return true;
}

// The returned view points into key_, which the next stored key overwrites, including one inside
// this member's value. Keys are handed out as they come; repeated ones are not detected here.
bool StreamReader::object_next(bool& first, bool& has, std::string_view& key) {
    int c;
    // The two outcomes share one return: a closed object is a success with has = false, and a
    // failed read has set failed_.
    if (!next_element('}', first, has, c) || !has) return !failed_;
    if (!key_and_colon<true>(c)) return false;
    key = key_;
    return true;
}

bool StreamReader::begin_array() {
    int c;
    if (!skip_whitespace(c)) return false;
    if (c != '[') return fail_invalid_type("a sequence");
    ++cur_;
    if (++depth_ > kMaxDepth) return raise(std::string(messages::recursion_limit));
    return true;
}

bool StreamReader::array_next(bool& first, bool& has) {
    int c;
    return next_element(']', first, has, c);
}

bool StreamReader::skip_value(bool counts_depth) {
    // The closer of each open container. Iterative, so any depth is fine, unless the
    // value stands for one that would have been buffered.
    std::vector<char> open;
    int c;
    for (;;) {
        // A value is expected here.
        if (!skip_whitespace(c)) return false;
        bool opened = false;
        switch (c) {
            case -1:
                return eof("EOF while parsing a value");
            case '[':
            case '{':
                ++cur_;
                open.push_back(c == '[' ? ']' : '}');
                // Containers already open around this value count too: with depth_ at 125, two
                // more levels pass and a third fails.
                if (counts_depth && depth_ + open.size() > kMaxDepth) {
                    return raise(std::string(messages::recursion_limit));
                }
                opened = true;
                break;
            case '"':
                ++cur_;
                if (!string_body<false>(nullptr)) return false;
                break;
            case 'n':
                ++cur_;
                if (!expect_literal("ull")) return false;
                break;
            case 't':
                ++cur_;
                if (!expect_literal("rue")) return false;
                break;
            case 'f':
                ++cur_;
                if (!expect_literal("alse")) return false;
                break;
            default: {
                Number ignored;
                if (c != '-' && !is_digit(c)) {
                    ++cur_;
                    return raise("expected value");
                }
                if (!number(ignored, false)) return false;
            }
        }
        // The next value: the first element of what just opened, or the element after
        // the value that ended, closing every container that ends here.
        bool first = opened;
        // One closer may end several containers' worth of waiting: after the 1 in "[[1]]" this
        // loop runs twice, popping a level each time, and returns once the stack is empty. It must
        // return before any further look at the input, so that nothing after the value is read.
        for (;;) {
            if (open.empty()) return true;
            bool has;
            if (!separator(open.back(), first, has, c)) return false;
            if (has) break;
            open.pop_back();
            // The container just closed was itself an element of the one around it, so a comma or
            // closer must come next.
            first = false;
        }
        // In an object a key and colon come before the value that the outer loop expects.
        if (open.back() == '}' && !key_and_colon<false>(c)) return false;
    }
}

// Recurses once for each level of nesting; the depth checks in begin_array() and begin_object()
// keep that within kMaxDepth. On failure `out` is left partly filled, with its containers still
// open.
bool StreamReader::buffer_value(Value& out, bool deep_paths) {
    Kind kind;
    if (!peek(kind)) return false;
    switch (kind) {
        case Kind::Null:
            if (!read_null()) return false;
            out.put_null();
            return true;
        case Kind::Bool: {
            bool value;
            if (!read_bool(value)) return false;
            out.put_bool(value);
            return true;
        }
        case Kind::Number: {
            Number number;
            if (!read_number(number)) return false;
            // number_ still holds the literal text of the number just read, and the next number
            // overwrites it.
            out.put_number(number, number_);
            return true;
        }
        case Kind::String:
            if (!read_string(scratch_)) return false;
            out.put_string(scratch_);
            return true;
        case Kind::Array: {
            if (!begin_array()) return false;
            out.open_array();
            bool first = true, has;
            for (std::size_t index = 0;; ++index) {
                if (!array_next(first, has)) return false;
                if (!has) break;
                // A syntax error deep inside keeps its full path.
                if (deep_paths) push_index(index);
                bool ok = buffer_value(out, deep_paths);
                if (deep_paths) pop();
                if (!ok) return false;
            }
            out.close_array();
            return true;
        }
        case Kind::Object: {
            if (!begin_object()) return false;
            out.open_object();
            bool first = true, has;
            std::string_view key;
            for (;;) {
                if (!object_next(first, has, key)) return false;
                if (!has) break;
                // The key must be handed over before the value is read, because a nested object
                // reuses the storage behind the view.
                out.put_key(key);
                if (!deep_paths) {
                    if (!buffer_value(out, false)) return false;
                    continue;
                }
                // The reader's key is overwritten by the members inside.
                const std::string name(key);
                push_key(name);
                bool ok = buffer_value(out, true);
                // Popped on failure too, which keeps pushes and pops paired. The recorded error is
                // not affected, since raise() has already copied the path.
                pop();
                if (!ok) return false;
            }
            out.close_object();
            return true;
        }
    }
    return true;
}

// Has to read on to the end of the stream, so on a connection that stays open it waits for as long
// as the read does.
bool StreamReader::expect_end() {
    int c;
    if (!skip_whitespace(c)) return false;
    if (c != -1) return raise(std::string(messages::trailing_characters));
    return true;
}

bool StreamReader::fail(std::string message) {
    return raise(std::move(message));
}

// Syntax errors point at the byte that does not fit.
bool StreamReader::consume_and_raise(std::string_view message) {
    // At the end of the input there is no byte to consume, and the position stays where it is.
    if (cur_ < end_) ++cur_;
    return raise(std::string(message));
}

// Reads scalars whole so that the message can describe what was found. If the value is itself
// malformed, that syntax error is reported instead of the type mismatch. Calling read_number()
// here cannot loop back, because the kind is already known to be Number.
bool StreamReader::fail_invalid_type(std::string_view expected) {
    Kind kind;
    if (!peek(kind)) return false;
    Unexpected found;
    switch (kind) {
        case Kind::Null:
            ++cur_;
            if (!expect_literal("ull")) return false;
            break;
        case Kind::Bool: {
            bool value = *cur_++ == 't';
            if (!expect_literal(value ? "rue" : "alse")) return false;
            found = Unexpected::of_bool(value);
            break;
        }
        case Kind::Number: {
            Number number;
            if (!read_number(number)) return false;
            found = describe(number);
            break;
        }
        case Kind::String:
            ++cur_;
            scratch_.clear();
            if (!string_body<true>(&scratch_)) return false;
            found = Unexpected::of_string(scratch_);
            break;
        case Kind::Array:
        case Kind::Object:
            // Point at the bracket that opens the value.
            ++cur_;
            found = kind == Kind::Array ? Unexpected::sequence() : Unexpected::map();
            break;
    }
    return raise(messages::invalid_type(found, expected));
}

bool StreamReader::fail_invalid_type(const Unexpected& found, std::string_view expected) {
    return raise(messages::invalid_type(found, expected));
}

bool StreamReader::fail_invalid_value(const Unexpected& found, std::string_view expected) {
    return raise(messages::invalid_value(found, expected));
}

bool StreamReader::fail_missing_field(std::string_view key) {
    return raise(messages::missing_field(key));
}

bool StreamReader::fail_duplicate_field(std::string_view key) {
    return raise(messages::duplicate_field(key));
}

bool StreamReader::fail_invalid_length(std::size_t length, std::string_view expected) {
    return raise(messages::invalid_length(length, expected));
}

bool StreamReader::fail_unknown_variant(std::string_view found,
                                        std::span<const std::string_view> expected) {
    return raise(messages::unknown_variant(found, expected));
}

bool StreamReader::fail_trailing_element() {
    return raise(std::string(messages::trailing_characters));
}

// Takes over only the message; raise() adds the position and path of this reader, so those held by
// `error` are not used.
bool StreamReader::fail_with(const Error& error) {
    return raise(error.message());
}

}  // namespace windlass::json
