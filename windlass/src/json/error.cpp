#include "json/error.hpp"

#include "json/debug_text.hpp"

#include <cmath>

namespace windlass::json {
namespace {

std::string float_text(double value) {
    // NaN and infinities leave early because the ".0" rule below would otherwise turn "inf" into
    // "inf.0".
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string text = fmt::format("{}", value);
    // fmt prints 1.0 as "1", so ".0" is added to keep it distinct from an integer; "1e+20" already
    // shows an exponent and stays.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string Error::text() const {
    if (!position_) return message_;
    return fmt::format("{} at line {} column {}", message_, position_->line, position_->column);
}

std::string JsonPathError::path_text() const {
    if (path.empty()) return ".";
    std::string out;
    bool first = true;
    for (const JsonPathSegment& segment : path) {
        if (segment.kind == JsonPathSegment::Kind::Index) {
            fmt::format_to(std::back_inserter(out), "[{}]", segment.index);
        } else {
            // Only keys, variants and unknown steps take a dot, and not at the start: key "a",
            // index 3, key "b" gives "a[3].b".
            if (!first) out.push_back('.');
            if (segment.kind == JsonPathSegment::Kind::Unknown) {
                out.push_back('?');
            } else {
                out += segment.text;
            }
        }
        first = false;
    }
    return out;
}

std::string JsonPathError::text() const {
    // Starts out true so that an empty path also yields the cause alone.
    bool all_unknown = true;
    for (const JsonPathSegment& segment : path) {
        if (segment.kind != JsonPathSegment::Kind::Unknown) {
            all_unknown = false;
            break;
        }
    }
    if (all_unknown) return cause.text();
    return path_text() + ": " + cause.text();
}

Unexpected Unexpected::of_string(std::string_view value) {
    Unexpected u;
    u.kind = Kind::String;
    u.text = quoted_value(value);
    return u;
}

// The string case reads borrowed text, so call this while the source text is still alive.
std::string Unexpected::describe() const {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return fmt::format("boolean `{}`", boolean);
        case Kind::Unsigned:
            return fmt::format("integer `{}`", unsigned_value);
        case Kind::Signed:
            return fmt::format("integer `{}`", signed_value);
        case Kind::Float:
            return fmt::format("floating point `{}`", float_text(float_value));
        case Kind::String: {
            std::string out = "string ";
            // Strings are quoted and escaped here, unlike the other values, which stand in
            // backticks.
            append_debug_string(out, text);
            return out;
        }
        case Kind::Sequence:
            return "sequence";
        case Kind::Map:
            return "map";
    }
    return "value";
}

namespace messages {

std::string invalid_type(const Unexpected& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found.describe(), expected);
}

std::string invalid_value(const Unexpected& found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found.describe(), expected);
}

std::string missing_field(std::string_view key) {
    return fmt::format("missing field `{}`", key);
}

std::string duplicate_field(std::string_view key) {
    return fmt::format("duplicate field `{}`", key);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string unknown_variant(std::string_view found, std::span<const std::string_view> expected) {
    std::string out = "unknown variant ";
    out += '`';
    out += quoted_value(found);
    out += "`, ";
    switch (expected.size()) {
        case 0:
            out += "there are no variants";
            break;
        case 1:
            out += fmt::format("expected `{}`", expected[0]);
            break;
        case 2:
            out += fmt::format("expected `{}` or `{}`", expected[0], expected[1]);
            break;
        default:
            out += "expected one of ";
            for (std::size_t i = 0; i < expected.size(); ++i) {
                if (i != 0) out += ", ";
                out += fmt::format("`{}`", expected[i]);
            }
    }
    return out;
}

}  // namespace messages
}  // namespace windlass::json
