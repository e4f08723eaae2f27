#include "moj/offline_user.hpp"

#include <algorithm>

#include "digest/digest.hpp"
#include "digest/hex.hpp"

namespace windlass::moj {

namespace {

using digest::hex_value;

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
        if (hyphenated && (at == 8 || at == 13 || at == 18 || at == 23)) {
            if (text[at] != '-') return std::nullopt;
            ++at;
        }
        const int high = hex_value(text[at]);
        const int low = hex_value(text[at + 1]);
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

std::string_view cut_utf8(std::string_view name, std::size_t max_bytes) {
    if (name.size() <= max_bytes) return name;
    std::size_t end = max_bytes;
    // Back off continuation bytes (10xxxxxx) to the start of the character they belong to.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

Uuid offline_player_uuid(std::string_view name) {
    digest::Md5 md5;
    md5.update(std::string_view("OfflinePlayer:"));
    md5.update(name);
    Uuid::Bytes bytes = md5.finish();
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x30);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

}  // namespace windlass::moj
