#pragma once
// Writing records as compact JSON from the same declarations that read them
// (record.hpp): one declaration per document type serves both directions.
//
// A record is an object of its fields in declaration order, the flattened member's
// fields at the end at the same level. An optional field that is none is left out
// (or written as null: `.or_null()`); a defaulted field is always written (or left out
// while it equals its default: `.omit_default()`). Field types are written by their
// ValueWriter<T>: strings, unsigned integers, bool, lists, maps, records, enumerations
// of fixed texts, and the types that specialize it elsewhere.
//
// The writer charges a refusal of the sink to the value whose bytes were refused: the
// path of each member and element, but nothing below an optional field's value.

#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/datetime.hpp"
#include "json/error.hpp"
#include "json/record.hpp"
#include "json/regex.hpp"
#include "json/sha1_hex.hpp"
#include "json/sink.hpp"
#include "json/write.hpp"

namespace windlass::json {

// Collects the bytes of the value being written and hands them to the sink
// whenever the path changes, so that a refusal is charged to the value whose
// bytes were refused. Below a "leaf" step the path no longer changes: the whole
// subtree is charged to that step.
class Writer {
  public:
    explicit Writer(ByteSink& sink) : sink_(sink) {}

    void raw(char c) { pending_.push_back(c); }
    void raw(std::string_view bytes) { pending_.append(bytes); }
    void text(std::string_view value) { append_json_string(pending_, value); }
    void u64(std::uint64_t value) { append_u64(pending_, value); }
    void null() { pending_.append("null"); }

    void enter(JsonPathSegment segment, bool leaf) {
        if (frozen_ > 0) {
            steps_.push_back(Step::Silent);
            return;
        }
        hand_over();
        path_.push_back(std::move(segment));
        if (leaf) ++frozen_;
        steps_.push_back(leaf ? Step::Leaf : Step::Tracked);
    }

    void leave() {
        Step step = steps_.back();
        steps_.pop_back();
        if (step == Step::Silent) return;
        hand_over();
        if (step == Step::Leaf) --frozen_;
        path_.pop_back();
    }

    // Keeps the bytes held back small inside a long untracked stretch.
    void spill() {
        if (pending_.size() >= kSpill) hand_over();
    }

    bool failed() const { return error_.has_value(); }

    std::expected<void, JsonPathError> finish() {
        hand_over();
        if (error_) return std::unexpected(std::move(*error_));
        return {};
    }

  private:
    enum class Step : std::uint8_t { Silent, Tracked, Leaf };
    static constexpr std::size_t kSpill = 4096;

    void hand_over() {
        if (!error_ && !pending_.empty()) {
            auto written = sink_.write(pending_);
            if (!written) error_ = JsonPathError{path_, Error(std::move(written.error()))};
        }
        pending_.clear();
    }

    ByteSink& sink_;
    std::string pending_;
    std::vector<JsonPathSegment> path_;
    std::vector<Step> steps_;
    unsigned frozen_ = 0;
    std::optional<JsonPathError> error_;
};

// The members of one object: separators, keys and the path step of each.
class Members {
  public:
    explicit Members(Writer& w) : w_(w) {}

    template <class F>
    void add(std::string_view key, F&& value, bool leaf = false) {
        if (w_.failed()) return;
        w_.enter(JsonPathSegment::Key(std::string(key)), leaf);
        if (!first_) w_.raw(',');
        first_ = false;
        w_.text(key);
        w_.raw(':');
        value();
        w_.leave();
    }

  private:
    Writer& w_;
    bool first_ = true;
};

template <class F>
void write_object(Writer& w, F&& members) {
    w.raw('{');
    Members m(w);
    members(m);
    w.raw('}');
}

template <class T>
struct ValueWriter;  // how one field type is written

template <class T>
void write_value(Writer& w, const T& value) {
    ValueWriter<T>::write(w, value);
}

namespace detail {

template <class F, class T>
void write_field(Writer& w, Members& m, const F& field, const T& record) {
    const auto& member = record.*(field.member);
    using M = std::remove_cvref_t<decltype(member)>;
    if constexpr (F::presence == Presence::Optional) {
        if (!member) {
            if constexpr (F::absent == WhenAbsent::Null)
                m.add(
                    field.key, [&] { w.null(); }, true);
            return;
        }
        m.add(
            field.key, [&] { write_value(w, *member); }, true);
    } else {
        if constexpr (F::absent == WhenAbsent::Omit) {
            if (member == M{}) return;
        }
        m.add(field.key, [&] { write_value(w, member); });
    }
}

template <class T>
void write_members(Writer& w, Members& m, const T& record) {
    std::apply([&](const auto&... field) { (write_field(w, m, field, record), ...); },
               Record<T>::fields);
    if constexpr (HasFlatten<T>) write_members(w, m, record.*(Record<T>::flatten));
}

}  // namespace detail

template <class T>
requires IsRecord<T>
struct ValueWriter<T> {
    static void write(Writer& w, const T& record) {
        write_object(w, [&](Members& m) { detail::write_members(w, m, record); });
    }
};

template <class T>
requires IsEnum<T>
struct ValueWriter<T> {
    static void write(Writer& w, const T& value) {
        constexpr auto& values = EnumTexts<T>::values;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i] == value) {
                w.text(EnumTexts<T>::names[i]);
                return;
            }
        }
        // Not one of the declared values: there is no text to write for it.
        w.null();
    }
};

template <>
struct ValueWriter<std::string> {
    static void write(Writer& w, const std::string& value) { w.text(value); }
};

template <>
struct ValueWriter<bool> {
    static void write(Writer& w, bool value) { w.raw(value ? "true" : "false"); }
};

template <class T>
requires std::unsigned_integral<T> &&(!std::same_as<T, bool>)struct ValueWriter<T> {
    static void write(Writer& w, T value) { w.u64(value); }
};

template <>
struct ValueWriter<Sha1Digest> {
    static void write(Writer& w, const Sha1Digest& value) {
        std::string text = "\"";
        append_sha1_hex(text, value);
        text.push_back('"');
        w.raw(text);
    }
};

template <>
struct ValueWriter<DateTime> {
    static void write(Writer& w, const DateTime& value) {
        std::string text = "\"";
        append_rfc3339(text, value);
        text.push_back('"');
        w.raw(text);
    }
};

template <>
struct ValueWriter<Regex> {
    static void write(Writer& w, const Regex& value) { w.text(value.source()); }
};

template <class T>
struct ValueWriter<std::vector<T>> {
    static void write(Writer& w, const std::vector<T>& elements) {
        w.raw('[');
        for (std::size_t i = 0; i < elements.size() && !w.failed(); ++i) {
            w.enter(JsonPathSegment::Index(i), false);
            if (i != 0) w.raw(',');
            write_value(w, elements[i]);
            w.leave();
            w.spill();
        }
        w.raw(']');
    }
};

template <class V>
struct ValueWriter<StringMap<V>> {
    static void write(Writer& w, const StringMap<V>& entries) {
        write_object(w, [&](Members& m) {
            for (const auto& [key, entry] : entries)
                m.add(key, [&] { write_value(w, entry); });
        });
    }
};

// One document into the sink, value by value; nothing before or after it, and no flush.
template <class T>
std::expected<void, JsonPathError> write_document(const T& document, ByteSink& sink) {
    Writer w(sink);
    write_value(w, document);
    return w.finish();
}

}  // namespace windlass::json
