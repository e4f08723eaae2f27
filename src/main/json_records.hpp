#pragma once
// The one set of rules by which the launcher reads its own JSON records: one value
// with only whitespace around it, an object (never the array form the core's records
// also take), keys exact, unknown keys skipped, a record's key twice or missing an error.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "json/stream.hpp"

namespace quorvale::records {

// A record read from an object only.
struct ObjectOnly {
    template <class R, class T>
    static bool read(R& r, T& out) {
        windlass::json::Kind kind;
        if (!r.peek(kind)) return false;
        if (kind != windlass::json::Kind::Object) {
            return r.fail_invalid_type(windlass::json::detail::object_text<T>());
        }
        return windlass::json::detail::read_object(r, out);
    }
};

// An optional record member that may be absent but, when present, must be the object
// (null is an error, not "none").
struct PresentObject {
    template <class R, class T>
    static bool read(R& r, std::optional<T>& out) {
        out.emplace();
        return ObjectOnly::read(r, *out);
    }
};

// A list whose elements are records, each read from an object only.
struct ListOfObjects {
    template <class R, class T>
    static bool read(R& r, std::vector<T>& out) {
        return windlass::json::read_elements(
            r, out, [](R& reader, T& element) { return ObjectOnly::read(reader, element); });
    }
};

// Reads the whole text as one record.
template <class T>
std::expected<T, windlass::json::Error> read_record(std::string_view bytes) {
    windlass::json::MemoryStream stream(bytes);
    return windlass::json::read_whole<T, ObjectOnly>(stream);
}

}  // namespace quorvale::records
