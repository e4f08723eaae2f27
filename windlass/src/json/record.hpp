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
// - The same declaration writes the record (record_write.hpp): its fields in order, the
//   flattened member's at the end; `.or_null()` and `.omit_default()` say what becomes
//   of a field that holds nothing.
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
#include <variant>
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

// What the writer (record_write.hpp) does with a field that holds nothing: an optional
// field that is none, a defaulted one equal to its default. Required fields are always
// written.
enum class WhenAbsent : std::uint8_t { Omit, Null, Write };

template <Presence P>
inline constexpr WhenAbsent kAbsentByDefault =
    P == Presence::Optional ? WhenAbsent::Omit : WhenAbsent::Write;

template <class Owner, class Member, class Codec, Presence P, WhenAbsent A = kAbsentByDefault<P>>
struct Field {
    using codec = Codec;
    static constexpr Presence presence = P;
    static constexpr WhenAbsent absent = A;
    std::string_view key;
    Member Owner::*member;

    // An optional field that is none is written as null rather than left out.
    constexpr auto or_null() const requires(P == Presence::Optional) {
        return Field<Owner, Member, Codec, P, WhenAbsent::Null>{key, member};
    }
    // A defaulted field equal to its default is left out rather than written.
    constexpr auto omit_default() const requires(P == Presence::Defaulted) {
        return Field<Owner, Member, Codec, P, WhenAbsent::Omit>{key, member};
    }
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

template <class T>
bool has_field(std::string_view key) {
    return with_field<T>(key, [](const auto&, std::size_t) {});
}

// Reads a member that no field takes: validated and dropped, with its key in the path.
// A member that stands among kept ones (`counts_depth`) nests no deeper than they may.
template <class R>
bool skip_member(R& r, std::string_view key, bool counts_depth = false) {
    r.push_key(key);
    bool ok = r.skip_value(counts_depth);
    r.pop();
    return ok;
}

// Appends a member, key and value, to the members kept aside in `kept`.
template <class R>
bool keep_member(R& r, std::string_view key, Value& kept) {
    kept.put_key(key);
    // The reader's key view does not outlive the value's own keys.
    const std::string name(key);
    r.push_key(name);
    bool ok = r.buffer_value(kept);
    r.pop();
    return ok;
}

template <class T, class R>
bool read_object(R& r, T& out) {
    static_assert(field_count<T> <= 64);
    if (!r.begin_object()) return false;
    std::uint64_t seen = 0;
    bool first = true, has = false, ok = true;
    std::string_view key;
    [[maybe_unused]] Value kept;
    if constexpr (HasFlatten<T>) kept.open_object();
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
            // Only what the flattened record can read is kept; the rest is dropped at once.
            using Inner = std::remove_cvref_t<decltype(out.*(Record<T>::flatten))>;
            if (has_field<Inner>(key)) {
                if (!keep_member(r, key, kept)) return false;
                continue;
            }
        }
        if (!skip_member(r, key, HasFlatten<T>)) return false;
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
        kept.close_object();
        ValueReader inner(kept, r.position());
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
                // An integer too wide for 64 bits is out of range, not of another type.
                if (number.wide_integer) return r.fail_invalid_value(describe(number), expected());
                return r.fail_invalid_type(describe(number), expected());
        }
        return false;
    }
};

// An array into `out`, each element read by `read_element(r, element)` at its index's path.
template <class R, class T, class ReadElement>
bool read_elements(R& r, std::vector<T>& out, ReadElement read_element) {
    out.clear();
    if (!r.begin_array()) return false;
    bool first = true, has = false;
    for (std::size_t index = 0;; ++index) {
        if (!r.array_next(first, has)) return false;
        if (!has) return true;
        out.emplace_back();
        r.push_index(index);
        bool ok = read_element(r, out.back());
        r.pop();
        if (!ok) return false;
    }
}

template <class T>
struct ValueCodec<std::vector<T>> {
    template <class R>
    static bool read(R& r, std::vector<T>& out) {
        return read_elements(
            r, out, [](R& reader, T& element) { return ValueCodec<T>::read(reader, element); });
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

// Internally tagged values, declared by specializing json::Tagged<T>:
//
//   template <> struct json::Tagged<Entry> {
//       static constexpr std::string_view name = "Entry";      // for the type error
//       static constexpr std::string_view tag = "type";        // the tag's key
//       static constexpr std::array<std::string_view, 2> tags{"dir", "file"};
//       static constexpr auto value = &Entry::value;           // std::variant<Dir, File>
//   };
//
// Each alternative is a record; tags[i] names alternative i. An object may hold the
// tag among its members anywhere: the members that some alternative can read are kept
// aside until the tag is known, every other one is skipped. An array holds the tag
// first, then the alternative's fields by position. A failure of the alternative is
// reported at the tagged value, one of the tag at the tag. An alternative without
// fields takes any members, and no element after the tag.
template <class T>
struct Tagged;

template <class T>
concept IsTagged = requires {
    Tagged<T>::tag;
    Tagged<T>::tags;
    Tagged<T>::value;
};

template <class T>
requires IsTagged<T>
struct ValueCodec<T> {
    using Variant = std::remove_cvref_t<decltype(std::declval<T&>().*(Tagged<T>::value))>;
    static constexpr std::size_t kCount = std::variant_size_v<Variant>;
    static_assert(Tagged<T>::tags.size() == kCount);

    static bool any_reads(std::string_view key) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (detail::has_field<std::variant_alternative_t<I, Variant>>(key) || ...);
        }
        (std::make_index_sequence<kCount>{});
    }

    template <class R>
    static bool read_tag(R& r, std::size_t& tag) {
        Kind kind;
        if (!r.peek(kind)) return false;
        if (kind != Kind::String) return r.fail_invalid_type("variant identifier");
        std::string text;
        if (!r.read_string(text)) return false;
        constexpr auto& tags = Tagged<T>::tags;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (tags[i] == text) {
                tag = i;
                return true;
            }
        }
        return r.fail_unknown_variant(text, tags);
    }

    template <class V>
    static bool read_alternative(ValueReader& inner, bool from_array, std::size_t elements,
                                 V& out) {
        if constexpr (detail::field_count<V> == 0) {
            return !from_array || elements == 0 ||
                   inner.fail_invalid_length(elements, "0 elements in sequence");
        } else {
            return read_record(inner, out);
        }
    }

    template <class R>
    static bool read(R& r, T& out) {
        constexpr std::string_view tag_key = Tagged<T>::tag;
        Kind kind;
        if (!r.peek(kind)) return false;
        std::optional<std::size_t> tag;
        Value rest;
        std::size_t elements = 0;
        bool first = true, has = false;
        if (kind == Kind::Object) {
            rest.open_object();
            if (!r.begin_object()) return false;
            std::string_view key;
            for (;;) {
                if (!r.object_next(first, has, key)) return false;
                if (!has) break;
                if (key == tag_key) {
                    if (tag) return r.fail_duplicate_field(tag_key);
                    tag.emplace();
                    r.push_key(tag_key);
                    bool ok = read_tag(r, *tag);
                    r.pop();
                    if (!ok) return false;
                } else if (any_reads(key)) {
                    if (!detail::keep_member(r, key, rest)) return false;
                } else if (!detail::skip_member(r, key, true)) {
                    return false;
                }
            }
            if (!tag) return r.fail_missing_field(tag_key);
            rest.close_object();
        } else if (kind == Kind::Array) {
            rest.open_array();
            if (!r.begin_array()) return false;
            if (!r.array_next(first, has)) return false;
            if (!has) return r.fail_missing_field(tag_key);
            tag.emplace();
            r.push_index(0);
            bool ok = read_tag(r, *tag);
            r.pop();
            if (!ok) return false;
            for (std::size_t index = 1;; ++index) {
                if (!r.array_next(first, has)) return false;
                if (!has) break;
                r.push_index(index);
                ok = r.buffer_value(rest);
                r.pop();
                if (!ok) return false;
                ++elements;
            }
            rest.close_array();
        } else {
            return r.fail_invalid_type(fmt::format("internally tagged enum {}", Tagged<T>::name));
        }

        ValueReader inner(rest, r.position());
        auto& value = out.*(Tagged<T>::value);
        bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return ((*tag == I &&
                     [&] {
                         std::variant_alternative_t<I, Variant> alternative{};
                         bool read =
                             read_alternative(inner, kind == Kind::Array, elements, alternative);
                         value = std::move(alternative);
                         return read;
                     }()) ||
                    ...);
        }
        (std::make_index_sequence<kCount>{});
        return ok || r.fail_with(inner.error());
    }
};

// Reads the next value whole and lets `interpret(ValueReader&)` read it (untagged
// shapes). Malformed JSON inside is the reader's own error and any failure of
// `interpret` is `message` alone, both at the path of the value.
template <class R, class F>
bool read_untagged(R& r, std::string_view message, F&& interpret) {
    Value storage;
    std::string_view value;
    if constexpr (R::kTracksPath) {
        if (!r.buffer_value(storage, false)) return false;
        value = storage.bytes();
    } else {
        Kind kind;
        if (!r.peek(kind)) return false;
        value = r.take_value();
    }
    ValueReader inner(value, r.position());
    return interpret(inner) || r.fail(std::string(message));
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
