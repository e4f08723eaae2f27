#pragma once
// PNG files made for tests with zlib: plain RGBA images of a size, and decompression
// bombs that declare a large image whose data compresses to almost nothing.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvale::testing {

inline void append_u32(std::string& out, std::uint32_t value) {
    for (int shift : {24, 16, 8, 0})
        out += static_cast<char>(value >> shift & 0xff);
}

inline void append_chunk(std::string& out, std::string_view type, std::string_view data) {
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type) + std::string(data);
    out += body;
    append_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                     static_cast<uInt>(body.size()))));
}

// An RGBA PNG whose pixel (x, y) is (x, y, 7, 255); rows are deflated as they are made,
// so a large image of zeros (`zeros`) costs little memory.
inline std::string make_png(std::uint32_t width, std::uint32_t height, bool zeros = false) {
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    append_u32(header, width);
    append_u32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    append_chunk(out, "IHDR", header);

    z_stream stream{};
    deflateInit(&stream, zeros ? 9 : 6);
    std::string compressed;
    std::string row(1 + std::size_t{width} * 4, '\0');
    char buffer[65536];
    for (std::uint32_t y = 0; y < height; ++y) {
        if (!zeros) {
            for (std::uint32_t x = 0; x < width; ++x) {
                row[1 + x * 4] = static_cast<char>(x);
                row[2 + x * 4] = static_cast<char>(y);
                row[3 + x * 4] = 7;
                row[4 + x * 4] = static_cast<char>(255);
            }
        }
        stream.next_in = reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = static_cast<uInt>(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            compressed.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    append_chunk(out, "IDAT", compressed);
    append_chunk(out, "IEND", "");
    return out;
}

// A small JPEG header and some bytes: not a PNG, whatever its name says.
inline std::string make_jpeg_like() {
    return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
           std::string(100, 'x') + "\xFF\xD9";
}

}  // namespace quorvale::testing
