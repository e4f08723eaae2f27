#pragma once
// UUIDs: the 16-byte value, its text forms, and the name-based (versions 3 and 5) and
// random (version 4) kinds. Needs nothing but a digest and the platform, so it builds
// everywhere.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace windlass::uuid {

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

// Sets the version nibble and the RFC 4122 variant bits.
Uuid with_version(Uuid::Bytes bytes, unsigned version);

// Version 5: SHA-1 of the namespace's 16 bytes followed by `name`.
Uuid name_based_sha1(const Uuid& name_space, std::string_view name);

// Version 4 from the operating system's random source.
std::expected<Uuid, std::error_code> random_v4();

}  // namespace windlass::uuid
