#pragma once
// Declarative reading of JSON documents into records.
//
// A record is declared once, by specializing json::Record<T>:
//
//   template <> struct json::Record<Download> {
//       static constexpr std::string_view name = "Download";
//       static constexpr auto fields = std::make_tuple(
//           json::required("url", &Download::url),
//           json::optional("size", &Download::size),     // member is std::optional<...>
//           json::optional("sha1", &Download::sha1));
//   };
//
// and one reader runs that declaration over either source, the stream
// (StreamReader) or a buffered value (ValueReader):
//
// - Object form: keys matched exactly; unknown keys skipped (fully validated);
//   a field given twice is "duplicate field", also after a null; at the end the
//   first absent required field, in declaration order, is "missing field".
//   Optional fields take null as none; required and defaulted fields refuse
//   null; defaulted fields keep the record's default when absent.
// - Array form: the fields by position, in declaration order. An array that
//   ends early gives defaulted fields their default and fails with "invalid
//   length" at the first field without one; a longer array fails too.
// - A record may flatten one member (`static constexpr auto flatten = &T::m;`):
//   every member that is not a field of its own is kept aside and, at the end of
//   the object, read as that member's record; it then has no array form.
// - The texts of the messages: "struct <name>" and "struct <name> with N elements".
//
// Field types are read by their ValueCodec<T>: strings, unsigned integers, bool,
// std::vector (lists), StringMap (maps, later key wins), records, enumerations
// of fixed texts (json::EnumTexts<T>), and the types that specialize it elsewhere
// (SHA-1 digests, regexes, dates, coordinates). A field may name its own codec:
// json::optional("time", &V::time, json::LenientDate{}).
//
// The documents' readers: read_document<T>(stream) stops at the end of the
// root value and reports the path of a failure; read_whole<T>(stream) wants only
// whitespace after the value and gives the plain error.

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "json/error.hpp"
#include "json/key_hash.hpp"
#include "json/reader.hpp"
#include "json/value_reader.hpp"

namespace windlass::json {

template <class T>
struct Record;  // specialized once per record

template <class T>
struct EnumTexts;  // specialized per enumeration: `static constexpr std::array names, values`

template <class T>
struct ValueCodec;  // how one field type is read

// Maps read from JSON objects: keyed hashing with a per-process random key, so
// hostile documents cannot choose colliding keys.
template <class V>
using StringMap = std::unordered_map<std::string, V, KeyHash, std::equal_to<>>;

struct DefaultCodec {
    template <class R, class T>
    static bool read(R& r, T& out) {
        return ValueCodec<T>::read(r, out);
    }
};

enum class Presence { Required, Optional, Defaulted };

template <class Owner, class Member, class Codec, Presence P>
struct Field {
    using owner = Owner;
    using member_type = Member;
    using codec = Codec;
    static constexpr Presence presence = P;
    std::string_view key;
    Member Owner::*member;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class Owner, class M, class C = DefaultCodec>
constexpr auto required(std::string_view key, M Owner::*member, C = {}) {
    return Field<Owner, M, C, Presence::Required>{key, member};
}

template <class Owner, class M, class C = DefaultCodec>
requires IsOptional<M>::value constexpr auto optional(std::string_view key, M Owner::*member,
                                                      C = {}) {
    return Field<Owner, M, C, Presence::Optional>{key, member};
}

// Absent keeps the value the record was constructed with.
template <class Owner, class M, class C = DefaultCodec>
constexpr auto defaulted(std::string_view key, M Owner::*member, C = {}) {
    return Field<Owner, M, C, Presence::Defaulted>{key, member};
}

template <class T>
concept IsRecord = requires {
    Record<T>::fields;
    Record<T>::name;
};

template <class T>
concept IsEnum = requires {
    EnumTexts<T>::names;
    EnumTexts<T>::values;
};

template <class T>
concept HasFlatten = requires {
    Record<T>::flatten;
};

namespace detail {

template <class T>
constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

template <class T>
std::string object_text() {
    return fmt::format("struct {}", Record<T>::name);
}

template <class T>
std::string array_text() {
    constexpr std::size_t n = field_count<T>;
    return fmt::format("struct {} with {} element{}", Record<T>::name, n, n == 1 ? "" : "s");
}

template <class F, class R, class T>
bool read_field(const F& field, R& r, T& out) {
    auto& member = out.*(field.member);
    if constexpr (F::presence == Presence::Optional) {
        Kind kind;
        if (!r.peek(kind)) return false;
        if (kind == Kind::Null) {
            member.reset();
            return r.read_null();
        }
        member.emplace();
        return F::codec::read(r, *member);
    } else {
        return F::codec::read(r, member);
    }
}

// Calls `f(field, index)` for the field whose key is `key`; false when none is.
template <class T, class F>
bool with_field(std::string_view key, F&& f) {
    constexpr auto& fields = Record<T>::fields;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return ((std::get<I>(fields).key == key ? (f(std::get<I>(fields), I), true) : false) ||
                ...);
    }
    (std::make_index_sequence<field_count<T>>{});
}

template <class T, class R>
bool read_object(R& r, T& out) {
    static_assert(field_count<T> <= 64);
    if (!r.begin_object()) return false;
    std::uint64_t seen = 0;
    bool first = true, has = false, ok = true;
    std::string_view key;
    [[maybe_unused]] std::vector<std::pair<std::string, Value>> kept;
    for (;;) {
        if (!r.object_next(first, has, key)) return false;
        if (!has) break;
        bool known = with_field<T>(key, [&](const auto& field, std::size_t index) {
            std::uint64_t bit = std::uint64_t{1} << index;
            if (seen & bit) {
                ok = r.fail_duplicate_field(field.key);
                return;
            }
            seen |= bit;
            r.push_key(field.key);
            ok = read_field(field, r, out);
            r.pop();
        });
        if (!ok) return false;
        if (known) continue;
        if constexpr (HasFlatten<T>) {
            // A malformed kept value is reported at its own key, like any member.
            auto& member = kept.emplace_back(std::string(key), Value{});
            r.push_key(member.first);
            bool buffered = r.buffer_value(member.second);
            r.pop();
            if (!buffered) return false;
        } else {
            if (!r.skip_value()) return false;
        }
    }
    constexpr auto& fields = Record<T>::fields;
    bool complete = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (
            (std::remove_cvref_t<decltype(std::get<I>(fields))>::presence != Presence::Required ||
             (seen & (std::uint64_t{1} << I)) || r.fail_missing_field(std::get<I>(fields).key)) &&
            ...);
    }
    (std::make_index_sequence<field_count<T>>{});
    if (!complete) return false;
    if constexpr (HasFlatten<T>) {
        using Inner = std::remove_cvref_t<decltype(out.*(Record<T>::flatten))>;
        Value rest;
        rest.kind = Kind::Object;
        rest.object = std::move(kept);
        ValueReader inner(rest, r.position());
        if (!ValueCodec<Inner>::read(inner, out.*(Record<T>::flatten))) {
            return r.fail_with(inner.error());
        }
    }
    return true;
}

template <class T, class R>
bool read_array(R& r, T& out) {
    if (!r.begin_array()) return false;
    constexpr auto& fields = Record<T>::fields;
    bool first = true, has = true, ended = false;
    bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
        auto one = [&](const auto& field, std::size_t index) {
            if (!ended) {
                if (!r.array_next(first, has)) return false;
                ended = !has;
            }
            if (ended) {
                if constexpr (std::remove_cvref_t<decltype(field)>::presence ==
                              Presence::Defaulted) {
                    return true;
                } else {
                    return r.fail_invalid_length(index, array_text<T>());
                }
            }
            r.push_index(index);
            bool read = read_field(field, r, out);
            r.pop();
            return read;
        };
        return (one(std::get<I>(fields), I) && ...);
    }
    (std::make_index_sequence<field_count<T>>{});
    if (!ok) return false;
    if (!ended) {
        if (!r.array_next(first, has)) return false;
        if (has) return r.fail_trailing_element();
    }
    return true;
}

}  // namespace detail

template <class T, class R>
bool read_record(R& r, T& out) {
    Kind kind;
    if (!r.peek(kind)) return false;
    if (kind == Kind::Object) return detail::read_object(r, out);
    if constexpr (!HasFlatten<T>) {
        if (kind == Kind::Array) return detail::read_array(r, out);
    }
    return r.fail_invalid_type(detail::object_text<T>());
}

template <class T>
requires IsRecord<T>
struct ValueCodec<T> {
    template <class R>
    static bool read(R& r, T& out) {
        return read_record(r, out);
    }
};

// Enumerations of fixed texts: a string, or an object whose single key is the
// text and whose value is null ({"release": null}).
template <class T>
requires IsEnum<T>
struct ValueCodec<T> {
    static bool find(std::string_view text, T& out) {
        constexpr auto& names = EnumTexts<T>::names;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == text) {
                out = EnumTexts<T>::values[i];
                return true;
            }
        }
        return false;
    }

    template <class R>
    static bool read(R& r, T& out) {
        constexpr auto& names = EnumTexts<T>::names;
        Kind kind;
        if (!r.peek(kind)) return false;
        if (kind == Kind::String) {
            std::string text;
            if (!r.read_string(text)) return false;
            return find(text, out) || r.fail_unknown_variant(text, names);
        }
        if (kind != Kind::Object) return r.fail_invalid_type("variant identifier");
        if (!r.begin_object()) return false;
        bool first = true, has = false;
        std::string_view key;
        if (!r.object_next(first, has, key)) return false;
        if (!has) return r.fail_invalid_length(0, "map with a single key");
        std::string name(key);
        if (!find(name, out)) return r.fail_unknown_variant(name, names);
        r.push_variant(name);
        Kind inner;
        bool ok = r.peek(inner) &&
                  (inner == Kind::Null ? r.read_null() : r.fail_invalid_type("unit variant"));
        r.pop();
        if (!ok) return false;
        if (!r.object_next(first, has, key)) return false;
        if (has) return r.fail_invalid_length(2, "map with a single key");
        return true;
    }
};

template <>
struct ValueCodec<std::string> {
    template <class R>
    static bool read(R& r, std::string& out) {
        return r.read_string(out);
    }
};

template <>
struct ValueCodec<bool> {
    template <class R>
    static bool read(R& r, bool& out) {
        return r.read_bool(out);
    }
};

template <class T>
requires std::unsigned_integral<T> &&(!std::same_as<T, bool>)struct ValueCodec<T> {
    static constexpr std::string_view expected() {
        if constexpr (sizeof(T) == 1) return "u8";
        if constexpr (sizeof(T) == 2) return "u16";
        if constexpr (sizeof(T) == 4) return "u32";
        return "u64";
    }

    template <class R>
    static bool read(R& r, T& out) {
        Kind kind;
        if (!r.peek(kind)) return false;
        if (kind != Kind::Number) return r.fail_invalid_type(expected());
        Number number;
        if (!r.read_number(number)) return false;
        switch (number.kind) {
            case Number::Kind::Unsigned:
                if (number.unsigned_value > std::numeric_limits<T>::max()) {
                    return r.fail_invalid_value(describe(number), expected());
                }
                out = static_cast<T>(number.unsigned_value);
                return true;
            case Number::Kind::Signed:
                if (number.signed_value == 0) {  // "-0"
                    out = 0;
                    return true;
                }
                return r.fail_invalid_value(describe(number), expected());
            case Number::Kind::Float:
                return r.fail_invalid_type(describe(number), expected());
        }
        return false;
    }
};

template <class T>
struct ValueCodec<std::vector<T>> {
    template <class R>
    static bool read(R& r, std::vector<T>& out) {
        out.clear();
        if (!r.begin_array()) return false;
        bool first = true, has = false;
        for (std::size_t index = 0;; ++index) {
            if (!r.array_next(first, has)) return false;
            if (!has) return true;
            out.emplace_back();
            r.push_index(index);
            bool ok = ValueCodec<T>::read(r, out.back());
            r.pop();
            if (!ok) return false;
        }
    }
};

template <class V>
struct ValueCodec<StringMap<V>> {
    template <class R>
    static bool read(R& r, StringMap<V>& out) {
        out.clear();
        if (!r.begin_object()) return false;
        bool first = true, has = false;
        std::string_view key;
        for (;;) {
            if (!r.object_next(first, has, key)) return false;
            if (!has) return true;
            std::string name(key);
            V value{};
            r.push_key(name);
            bool ok = ValueCodec<V>::read(r, value);
            r.pop();
            if (!ok) return false;
            out.insert_or_assign(std::move(name), std::move(value));
        }
    }
};

namespace detail {
// Runs `interpret` over the next value, buffered once from the stream (or taken as it
// is from a buffered value); `on_failure` reports what failed.
template <class R, class F, class Failure>
bool with_buffered(R& r, F&& interpret, Failure&& on_failure) {
    Value storage;
    const Value* value;
    if constexpr (R::kTracksPath) {
        if (!r.buffer_value(storage)) return false;
        value = &storage;
    } else {
        Kind kind;
        if (!r.peek(kind)) return false;
        value = r.take_value();
    }
    ValueReader inner(*value, r.position());
    if (interpret(inner)) return true;
    return on_failure(inner);
}
}  // namespace detail

// Reads the next value whole and lets `interpret(ValueReader&)` read it; on
// failure only `message` is reported, at the path of the value (untagged shapes).
template <class R, class F>
bool read_untagged(R& r, std::string_view message, F&& interpret) {
    return detail::with_buffered(r, interpret,
                                 [&](ValueReader&) { return r.fail(std::string(message)); });
}

// The same, but a failure inside keeps its own message (tagged values, kept members).
template <class R, class F>
bool read_buffered(R& r, F&& interpret) {
    return detail::with_buffered(r, interpret,
                                 [&](ValueReader& inner) { return r.fail_with(inner.error()); });
}

// One document from the stream, stopping at the end of its root value.
template <class T, class Codec = DefaultCodec>
std::expected<T, JsonPathError> read_document(ByteStream& in) {
    StreamReader reader(in);
    T out{};
    if (!Codec::read(reader, out)) return std::unexpected(reader.take_error());
    return out;
}

// One value that must fill the whole stream but for whitespace.
template <class T, class Codec = DefaultCodec>
std::expected<T, Error> read_whole(ByteStream& in) {
    StreamReader reader(in);
    T out{};
    if (!Codec::read(reader, out) || !reader.expect_end()) {
        return std::unexpected(reader.take_error().cause);
    }
    return out;
}

}  // namespace windlass::json
