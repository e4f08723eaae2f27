/*
 * Converts SHA-1 digests to and from hexadecimal text, two digits per byte with the high half
 * first; the digit work itself is left to the digest helpers.
 */
#include "json/sha1_hex.hpp"

#include "digest/hex.hpp"

namespace windlass::json {

using digest::hex_value;

std::optional<Sha1Digest> parse_sha1_hex(std::string_view text) {
    Sha1Digest digest;
    if (text.size() != 2 * digest.size()) return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        int high = hex_value(text[2 * i]);
        int low = hex_value(text[2 * i + 1]);
        // A negative half refuses the whole text, so both are tested before the shift. "a5" gives
        // 10 << 4 | 5 = 0xa5.
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

void append_sha1_hex(std::string& out, const Sha1Digest& digest) {
    digest::append_hex(out, digest);
}

std::string sha1_hex(const Sha1Digest& digest) {
    std::string out;
    out.reserve(2 * digest.size());
    append_sha1_hex(out, digest);
    return out;
}

}  // namespace windlass::json
