#pragma once
// Readers of the field types that several documents share: SHA-1 hex text,
// regular expressions and the two readings of RFC 3339 date-times.

#include <string>

#include "json/datetime.hpp"
#include "json/record.hpp"
#include "json/regex.hpp"
#include "json/sha1_hex.hpp"

namespace windlass::json {

inline constexpr std::string_view kSha1Expected = "a bytes string (40 hex characters)";
inline constexpr std::string_view kSha1Invalid = "invalid bytes string (40 hex characters)";
inline constexpr std::string_view kDateExpected = "an RFC 3339 formatted date and time string";
inline constexpr std::string_view kRegexExpected = "a string regex";

template <>
struct ValueCodec<Sha1Digest> {
    template <class R>
    static bool read(R& r, Sha1Digest& out) {
        Kind kind;
        if (!r.peek(kind)) return false;
        if (kind != Kind::String) return r.fail_invalid_type(kSha1Expected);
        std::string text;
        if (!r.read_string(text)) return false;
        auto digest = parse_sha1_hex(text);
        if (!digest) return r.fail(std::string(kSha1Invalid));
        out = *digest;
        return true;
    }
};

template <>
struct ValueCodec<Regex> {
    template <class R>
    static bool read(R& r, Regex& out) {
        Kind kind;
        if (!r.peek(kind)) return false;
        if (kind != Kind::String) return r.fail_invalid_type(kRegexExpected);
        std::string source;
        if (!r.read_string(source)) return false;
        auto compiled = Regex::compile(std::move(source));
        if (!compiled) return r.fail(std::move(compiled.error()));
        out = std::move(*compiled);
        return true;
    }
};

namespace detail {
template <auto Parse, class R>
bool read_date(R& r, DateTime& out) {
    Kind kind;
    if (!r.peek(kind)) return false;
    if (kind != Kind::String) return r.fail_invalid_type(kDateExpected);
    std::string text;
    if (!r.read_string(text)) return false;
    auto date = Parse(text);
    if (!date) return r.fail(std::string(message(date.error())));
    out = *date;
    return true;
}
}  // namespace detail

// "time" and "releaseTime" of version documents: RFC 3339 with two repairs.
struct LenientDate {
    template <class R>
    static bool read(R& r, DateTime& out) {
        return detail::read_date<parse_rfc3339_lenient>(r, out);
    }
};

// The version manifest's and the runtime index's dates: offset required, no repair.
struct RelaxedDate {
    template <class R>
    static bool read(R& r, DateTime& out) {
        return detail::read_date<parse_rfc3339_relaxed>(r, out);
    }
};

}  // namespace windlass::json
