/*
 * Reads and writes whole files as raw bytes and gives the SHA-1 of a byte string as hex text.
 */
#pragma once
// Whole files and their SHA-1 texts, for tests.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "digest/digest.hpp"
#include "json/sha1_hex.hpp"

namespace windlass::test_support {

inline std::string sha1_hex_of(std::string_view bytes) {
    return json::sha1_hex(digest::sha1_of(bytes));
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A missing or empty file adds nothing here, so the result is an empty string, not an error.
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    // An ofstream does not create missing folders, so they are made first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace windlass::test_support
