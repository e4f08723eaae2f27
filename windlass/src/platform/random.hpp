#pragma once
// Random bytes from the operating system's cryptographic source.

#include <cstdint>
#include <span>
#include <system_error>

namespace windlass::platform {

// Fills `out` whole, or gives the system's error.
std::error_code random_bytes(std::span<std::uint8_t> out);

}  // namespace windlass::platform
