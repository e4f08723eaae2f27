#pragma once
// Offline players: their UUID type, the cut of their name and their name-based UUID.
// Needs nothing but the standard library and a digest, so it builds everywhere.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace windlass::moj {

// A 16-byte UUID.
class Uuid {
  public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;  // nil
    constexpr explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // The hyphenated form or the 32 digits alone, either case; none otherwise.
    static std::optional<Uuid> parse(std::string_view text);

    const Bytes& bytes() const { return bytes_; }
    bool is_nil() const;
    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", lower case.
    std::string hyphenated() const;
    // The 32 lower-case digits alone.
    std::string simple() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;

  private:
    Bytes bytes_{};
};

// `name` cut to at most `max_bytes` without splitting a UTF-8 character.
std::string_view cut_utf8(std::string_view name, std::size_t max_bytes);

// The UUID of an offline player: MD5 of "OfflinePlayer:" + name, as version 3.
Uuid offline_player_uuid(std::string_view name);

}  // namespace windlass::moj
