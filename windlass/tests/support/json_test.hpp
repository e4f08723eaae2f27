#pragma once
// Helpers shared by the tests of the document readers.

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "json/error.hpp"
#include "json/stream.hpp"
#include "platform/file.hpp"

namespace windlass::test_support {

// A valid SHA-1 hex text for documents made up in tests.
inline constexpr const char* kHash = "0123456789abcdef0123456789abcdef01234567";

// Runs a document reader over `text` held in memory.
template <auto Reader>
auto read_text(std::string_view text) {
    json::MemoryStream stream(text);
    return Reader(stream);
}

// Reads the file `path` with `reader`, as the installers read files; a file that cannot
// be opened fails the test.
template <class Reader>
auto read_file_with(const std::filesystem::path& path, Reader reader)
    -> decltype(reader(std::declval<json::ByteStream&>())) {
    auto file = platform::File::open(path, platform::OpenMode::Read);
    if (!file) {
        ADD_FAILURE() << path.string() << ": " << file.error().message();
        return std::unexpected(json::JsonPathError{{}, json::Error(file.error().message())});
    }
    json::FileStream stream(*file);
    return reader(stream);
}

// "<path>: <message>" without the position, or "ok".
template <class T>
std::string outcome(const std::expected<T, json::JsonPathError>& result) {
    if (result) return "ok";
    return result.error().path_text() + ": " + result.error().cause.message();
}

}  // namespace windlass::test_support
