#pragma once
// PNG images decoded into 8-bit straight RGBA (libspng), with limits on what a file may
// declare so that a hostile image cannot exhaust memory.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvale {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // rows from the top, four bytes a pixel
};

// Widest and highest image decoded (4096 x 4096 RGBA is 64 MiB).
inline constexpr std::uint32_t kMaxImageSide = 4096;

// The decoder's message on failure.
std::expected<RgbaImage, std::string> decode_png(std::string_view bytes,
                                                 std::uint32_t max_side = kMaxImageSide);

// Whether the bytes begin with the PNG signature.
bool looks_like_png(std::string_view bytes);

}  // namespace quorvale
