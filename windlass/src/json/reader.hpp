#pragma once
// The streaming pull reader of JSON documents.
//
// It reads a byte stream through an 8 KiB buffer, validates strictly (RFC 8259:
// strings, escapes, surrogates, UTF-8, number syntax), tracks line, column and
// the JSON path, and never asks the stream for more bytes once the value it was
// asked for has ended.
//
// Every operation returns false on failure; the first failure is kept and handed
// out by take_error(). Record and field readers (record.hpp) are written against
// the operations below, which ValueReader (value_reader.hpp) offers as well, so
// that one declaration reads both from the stream and from a buffered value.
//
// Depth: arrays and objects nest at most 127 levels, counted from the root, in
// everything that is read or buffered; a value that is only skipped may nest
// without limit (skipping is iterative).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/stream.hpp"
#include "json/value.hpp"

namespace windlass::json {

inline constexpr unsigned kMaxDepth = 127;

class StreamReader {
  public:
    static constexpr bool kTracksPath = true;
    static constexpr std::size_t kBufferSize = 8192;

    explicit StreamReader(ByteStream& in);
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Skips whitespace and tells the kind of the next value (a syntax error otherwise).
    bool peek(Kind& kind);

    bool read_null();
    bool read_bool(bool& out);
    bool read_number(Number& out) { return number(out, true); }
    bool read_string(std::string& out);

    // Objects: begin_object() consumes "{"; object_next() gives each key in turn
    // (has = false after the closing "}"). `first` starts true and is kept by the caller.
    // The key view is valid until the next read of a key or value.
    bool begin_object();
    bool object_next(bool& first, bool& has, std::string_view& key);
    // Arrays: the same with "[", "]".
    bool begin_array();
    bool array_next(bool& first, bool& has);

    // Reads and discards one well-formed value of any depth; with `counts_depth`, one
    // that nests no deeper than a buffered value may.
    bool skip_value(bool counts_depth = false);
    // Reads one value whole into memory, appended to `out`. A syntax error inside names
    // its full path, or with `deep_paths` false only the path of the value.
    bool buffer_value(Value& out, bool deep_paths = true);

    // After the value: only whitespace may follow up to the end of the stream.
    bool expect_end();

    // Path of the value being read. The texts must outlive the segment
    // (field names are static; map keys are held by the caller while the value is read).
    void push_key(std::string_view key) { path_.push_back({Frame::Key, key, 0}); }
    void push_variant(std::string_view name) { path_.push_back({Frame::Variant, name, 0}); }
    void push_index(std::size_t index) { path_.push_back({Frame::Index, {}, index}); }
    void pop() { path_.pop_back(); }

    // Errors at the current path and position; each returns false.
    bool fail(std::string message);
    bool fail_invalid_type(std::string_view expected);  // describes (and reads) the next value
    bool fail_invalid_type(const Unexpected& found, std::string_view expected);
    bool fail_invalid_value(const Unexpected& found, std::string_view expected);
    bool fail_missing_field(std::string_view key);
    bool fail_duplicate_field(std::string_view key);
    bool fail_invalid_length(std::size_t length, std::string_view expected);
    bool fail_unknown_variant(std::string_view found, std::span<const std::string_view> expected);
    // An array form with more elements than its record has fields.
    bool fail_trailing_element();
    // An error of a buffered read: its message, with this reader's path and position.
    bool fail_with(const Error& error);

    Position position() const;
    JsonPathError take_error() { return std::move(error_); }

  private:
    struct Frame {
        enum Kind : std::uint8_t { Key, Variant, Index } kind;
        std::string_view text;
        std::size_t index;
    };

    bool fill();
    bool skip_whitespace(int& c);  // c = next byte, or -1 at the end of the stream
    bool next_byte(int& c);        // consumes one byte; false at the end (with an error)
    bool expect_literal(std::string_view rest);
    template <bool Store>
    bool string_body(std::string* out);
    bool escape(std::string* out);
    bool utf8_sequence(unsigned char lead, std::string* out);
    bool hex4(std::uint32_t& out);
    // A value that is skipped is only checked for its syntax: 1e400 is valid JSON.
    bool number(Number& out, bool needs_value);
    bool raise(std::string message, bool with_position = true);
    bool eof(std::string_view what) { return raise(std::string(what)); }
    bool consume_and_raise(std::string_view message);
    bool separator(char closer, bool& first, bool& has, int& c);
    bool next_element(char closer, bool& first, bool& has, int& c);
    template <bool Store>
    bool key_and_colon(int c);

    ByteStream& in_;
    char buffer_[kBufferSize];
    const char* cur_ = buffer_;
    const char* end_ = buffer_;
    std::uint64_t consumed_ = 0;  // bytes of the stream before buffer_
    std::uint64_t line_ = 1;
    std::uint64_t line_start_ = 0;  // stream offset of the current line's first byte
    bool at_end_ = false;
    unsigned depth_ = 0;
    std::vector<Frame> path_;
    std::string key_;
    std::string scratch_;
    std::string number_;
    bool failed_ = false;
    JsonPathError error_;
};

}  // namespace windlass::json
