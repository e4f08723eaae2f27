#pragma once
// SHA-1 digests as 40 hexadecimal characters: read in either case, written in lower case.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace windlass::json {

using Sha1Digest = std::array<std::uint8_t, 20>;

// Exactly 40 hexadecimal digits of either case, no blanks; none otherwise.
std::optional<Sha1Digest> parse_sha1_hex(std::string_view text);

// Appends the 40 lower-case digits (no quotes).
void append_sha1_hex(std::string& out, const Sha1Digest& digest);
std::string sha1_hex(const Sha1Digest& digest);

}  // namespace windlass::json
