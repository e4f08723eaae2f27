/*
 * Converts UUIDs between text and their 16 bytes, and makes name-based and random ones. Both
 * makers fill a byte array, from a SHA-1 digest or the system's random source, and pass it through
 * with_version, which overwrites the version and variant bits last.
 */
#include "uuid/uuid.hpp"

#include <algorithm>
#include <span>

#include "digest/digest.hpp"
#include "digest/hex.hpp"
#include "platform/random.hpp"

namespace windlass::uuid {

namespace {

void append_hex(std::string& out, const Uuid::Bytes& bytes, std::size_t from, std::size_t to) {
    digest::append_hex(out, std::span(bytes).subspan(from, to - from));
}

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    const bool hyphenated = text.size() == 36;
    if (!hyphenated && text.size() != 32) return std::nullopt;
    Bytes bytes{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        // `at` is a position in the text, `i` one in the bytes. Groups hold whole digit pairs, so
        // a hyphen can only fall between two pairs, and the length check above keeps text[at + 1]
        // in range: 32 digits and 4 hyphens end at 36.
        if (hyphenated && (at == 8 || at == 13 || at == 18 || at == 23)) {
            if (text[at] != '-') return std::nullopt;
            ++at;
        }
        const int high = digest::hex_value(text[at]);
        const int low = digest::hex_value(text[at + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
        at += 2;
    }
    return Uuid(bytes);
}

bool Uuid::is_nil() const {
    return std::all_of(bytes_.begin(), bytes_.end(), [](std::uint8_t b) { return b == 0; });
}

std::string Uuid::hyphenated() const {
    std::string out;
    out.reserve(36);
    append_hex(out, bytes_, 0, 4);
    out += '-';
    append_hex(out, bytes_, 4, 6);
    out += '-';
    append_hex(out, bytes_, 6, 8);
    out += '-';
    append_hex(out, bytes_, 8, 10);
    out += '-';
    append_hex(out, bytes_, 10, 16);
    return out;
}

std::string Uuid::simple() const {
    std::string out;
    out.reserve(32);
    append_hex(out, bytes_, 0, 16);
    return out;
}

Uuid with_version(Uuid::Bytes bytes, unsigned version) {
    // For version 5 a byte 6 of 0xAB becomes 0x5B, and a byte 8 of 0xFF becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | ((version & 0x0F) << 4));
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

Uuid name_based_sha1(const Uuid& name_space, std::string_view name) {
    digest::Sha1 sha1;
    sha1.update(name_space.bytes().data(), name_space.bytes().size());
    sha1.update(name);
    const auto digest = sha1.finish();
    Uuid::Bytes bytes{};
    // SHA-1 yields 20 bytes; the last four are dropped.
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    return with_version(bytes, 5);
}

std::expected<Uuid, std::error_code> random_v4() {
    Uuid::Bytes bytes{};
    if (auto error = platform::random_bytes(bytes)) return std::unexpected(error);
    return with_version(bytes, 4);
}

}  // namespace windlass::uuid
