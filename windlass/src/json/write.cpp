/*
 * Appends JSON strings and unsigned integers to a caller's buffer, after whatever it already
 * holds, copying stretches without escapes in one piece.
 */
#include "json/write.hpp"

#include "digest/hex.hpp"

#include <charconv>

namespace windlass::json {

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t plain = 0;  // start of the run of bytes that need no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Compared as unsigned, so bytes of 0x80 and above, as in UTF-8 sequences, stay in the
        // plain run.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes the run before the escape and restarts it after this byte. For a"b, that appends
        // a, then the escaped quote, and b is left for the append after the loop.
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        out.push_back('\\');
        switch (c) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '\b':
                out.push_back('b');
                break;
            case '\f':
                out.push_back('f');
                break;
            case '\n':
                out.push_back('n');
                break;
            case '\r':
                out.push_back('r');
                break;
            case '\t':
                out.push_back('t');
                break;
            default:
                out.append("u00");
                digest::append_hex(out, std::span(&c, 1));
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out.push_back('"');
}

void append_u64(std::string& out, std::uint64_t value) {
    char buffer[24];
    // The longest value has 20 digits, so the buffer always suffices. No terminator is written;
    // result.ptr marks the end.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace windlass::json
