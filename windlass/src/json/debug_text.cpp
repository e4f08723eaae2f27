#include "json/debug_text.hpp"

#include <fmt/format.h>

#include "platform/path_text.hpp"

namespace windlass::json {

std::string quoted_value(std::string_view text) {
    if (text.size() <= kQuotedValueLimit) return std::string(text);
    std::size_t end = kQuotedValueLimit;
    // Back to the first byte of the character that the limit falls in (at most three
    // continuation bytes; the reader's texts are valid UTF-8).
    for (int step = 0;
         step < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80; ++step) {
        --end;
    }
    std::string out(text.substr(0, end));
    out += kCutMark;
    return out;
}

void append_debug_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would compare below 0x20 and break UTF-8
        // characters into escapes.
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", u);
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void append_debug_path(std::string& out, const std::filesystem::path& path) {
    append_debug_string(out, platform::path_text(path));
}

}  // namespace windlass::json
