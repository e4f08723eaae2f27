#include "json/sha1_hex.hpp"

namespace windlass::json {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

std::optional<Sha1Digest> parse_sha1_hex(std::string_view text) {
    Sha1Digest digest;
    if (text.size() != 2 * digest.size()) return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        int high = hex_value(text[2 * i]);
        int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

void append_sha1_hex(std::string& out, const Sha1Digest& digest) {
    for (std::uint8_t byte : digest) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0f]);
    }
}

std::string sha1_hex(const Sha1Digest& digest) {
    std::string out;
    out.reserve(2 * digest.size());
    append_sha1_hex(out, digest);
    return out;
}

}  // namespace windlass::json
