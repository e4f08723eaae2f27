/*
 * Lets the JSON reader and writer treat a Gav as a plain string field, with Gav::parse deciding
 * which texts are accepted on the way in.
 */
#pragma once
// Maven coordinates as JSON string fields, read and written.

#include <string>

#include "json/record.hpp"
#include "json/record_write.hpp"
#include "maven/gav.hpp"

namespace windlass::json {

inline constexpr std::string_view kGavExpected =
    "a string gav (group:artifact:version[:classifier][@extension])";
inline constexpr std::string_view kGavInvalid =
    "invalid string gav (group:artifact:version[:classifier][@extension])";

template <>
struct ValueCodec<maven::Gav> {
    template <class R>
    static bool read(R& r, maven::Gav& out) {
        Kind kind;
        if (!r.peek(kind)) return false;
        // The kind is peeked first, so a number or an object is reported as a wrong type with
        // kGavExpected, while a string that parse refuses, such as "a:b", fails with kGavInvalid.
        if (kind != Kind::String) return r.fail_invalid_type(kGavExpected);
        std::string text;
        if (!r.read_string(text)) return false;
        auto gav = maven::Gav::parse(std::move(text));
        if (!gav) return r.fail(std::string(kGavInvalid));
        out = std::move(*gav);
        return true;
    }
};

template <>
struct ValueWriter<maven::Gav> {
    static void write(Writer& w, const maven::Gav& gav) { w.text(gav.as_str()); }
};

}  // namespace windlass::json
