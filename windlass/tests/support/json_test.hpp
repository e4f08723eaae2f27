#pragma once
// Helpers shared by the tests of the document readers.

#include <expected>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "json/stream.hpp"

namespace windlass::test_support {

// A valid SHA-1 hex text for documents made up in tests.
inline constexpr const char* kHash = "0123456789abcdef0123456789abcdef01234567";

// Runs a document reader over `text` held in memory.
template <auto Reader>
auto read_text(std::string_view text) {
    json::MemoryStream stream(text);
    return Reader(stream);
}

// "<path>: <message>" without the position, or "ok".
template <class T>
std::string outcome(const std::expected<T, json::JsonPathError>& result) {
    if (result) return "ok";
    return result.error().path_text() + ": " + result.error().cause.message();
}

}  // namespace windlass::test_support
