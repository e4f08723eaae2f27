/*
 * Decodes a PNG held in memory through one libspng context that lives for a single call: limits,
 * input, header, output size, then pixels. The first non-zero code ends the call and becomes the
 * message.
 */
#include "main/png.hpp"

#include <spng.h>

#include <memory>

#include <fmt/format.h>

namespace quorvale {

namespace {

// Lets unique_ptr free the context on every return path.
struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

std::string spng_message(int code) {
    return fmt::format("PNG decoder: {}", spng_strerror(code));
}

}  // namespace

bool looks_like_png(std::string_view bytes) {
    return bytes.starts_with("\x89PNG\r\n\x1a\n");
}

std::expected<RgbaImage, std::string> decode_png(std::string_view bytes, std::uint32_t max_side) {
    std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(0));
    if (!context) return std::unexpected(std::string("PNG decoder: out of memory"));
    spng_ctx* ctx = context.get();
    // Limits on the declared size and on chunks, so that neither the image nor its
    // metadata can make the decoder allocate without bound.
    int rc = spng_set_image_limits(ctx, max_side, max_side);
    // Each setter runs only if those before it gave 0, so rc keeps the first failure.
    if (rc == 0) rc = spng_set_chunk_limits(ctx, 8 * 1024 * 1024, 16 * 1024 * 1024);
    if (rc == 0) rc = spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    if (rc != 0) return std::unexpected(spng_message(rc));
    spng_ihdr header{};
    rc = spng_get_ihdr(ctx, &header);
    if (rc != 0) return std::unexpected(spng_message(rc));
    std::size_t size = 0;
    rc = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    if (rc != 0) return std::unexpected(spng_message(rc));
    RgbaImage image;
    image.width = header.width;
    image.height = header.height;
    // Sized from the decoder's own figure: a 64x32 image needs 64 * 32 * 4 = 8192 bytes.
    image.pixels.resize(size);
    // SPNG_DECODE_TRNS carries transparency from a tRNS chunk into the alpha bytes.
    rc = spng_decode_image(ctx, image.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (rc != 0) return std::unexpected(spng_message(rc));
    return image;
}

}  // namespace quorvale
